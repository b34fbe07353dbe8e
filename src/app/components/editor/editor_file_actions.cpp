// File tabs and file actions: switching and closing tabs, saving and reloading the active
// document, handing edits to the state and turning the caret offset into editor_cursor.

#include <utility>

#include "app/components/editor/caret_view.h"
#include "app/components/editor/editor_labels.h"
#include "app/components/editor/editor_texts.h"
#include "app/components/editor/editor_view.h"
#include "app/state/document_ops.h"
#include "app/state/document_saves.h"
#include "app/state/lsp_sync.h"

namespace vy::app {

using namespace ui;

namespace {

std::optional<std::string> active_path_of(const AppState& state) {
  return *state.active_file.read();
}

}  // namespace

void save_active_file(const std::shared_ptr<AppState>& state, EditorSaveJob job) {
  std::string bytes;
  if (job.text) {
    bytes.reserve(job.text->size());
    for (const std::string_view piece : job.text->pieces()) bytes.append(piece);
    job.text.reset();
  }
  const DocumentSave save =
      save_document_text(*state, job.turn, job.path, job.target, std::move(bytes), job.revision);
  // Shown while the turn is held, so a later save of the file is the one whose outcome stays.
  switch (save.outcome) {
    case SaveOutcome::Saved:
      set_status_string(*state, fill_text(editor_text(EditorText::Saved, job.russian), {job.path}));
      break;
    case SaveOutcome::ChangedOnDisk:
      set_status_string(*state,
                        fill_text(editor_text(EditorText::ChangedOnDisk, job.russian), {job.path}));
      break;
    case SaveOutcome::Failed:
      set_status_string(*state, fill_text(editor_text(EditorText::SaveFailed, job.russian),
                                          {save_failure_reason(save.reason, job.russian)}));
      break;
  }
}

void EditorView::activate_editor_tab(int step, Context<EditorView>& cx) {
  std::string target;
  {
    auto documents = state->open_documents.read();
    if (documents->empty()) return;
    const std::optional<std::string> active = active_path_of(*state);
    const auto n = static_cast<long>(documents->size());
    long current = 0;
    for (long i = 0; active && i < n; ++i) {
      if ((*documents)[static_cast<std::size_t>(i)].path == *active) {
        current = i;
        break;
      }
    }
    const long next = ((current + step) % n + n) % n;
    target = (*documents)[static_cast<std::size_t>(next)].path;
  }
  set_active_file(state, target);
  cx.notify();
}

void EditorView::select_editor_tab(const std::string& path, Context<EditorView>& cx) {
  set_active_file(state, path);
  cx.notify();
}

void EditorView::close_editor_tab(const std::string& path, Context<EditorView>&) {
  close_file(state, path);
}

void EditorView::close_active_tab(Context<EditorView>& cx) {
  const std::optional<std::string> active = active_path_of(*state);
  if (!active) return;
  close_editor_tab(*active, cx);
  cx.notify();
}

void EditorView::request_save_active_file(Context<EditorView>& cx) {
  const std::optional<std::string> active = active_path_of(*state);
  if (!active) return;
  std::optional<std::filesystem::path> target = resolve_workspace_path(*state, *active);
  if (!target) return;
  // The input's own snapshot when it shows the document as it is (no copy of the text here, on
  // the UI thread); else, rarely (the frame has not taken in a change yet), a copy of the buffer.
  const std::shared_ptr<const GapText> shown = code_input.read(cx.app()).shared_content();
  const std::uint64_t shown_revision = code_input.read(cx.app()).model().content_revision();
  std::shared_ptr<const GapText> text;
  std::uint64_t revision = 0;
  {
    auto documents = state->open_documents.read();
    for (const OpenDocument& document : *documents) {
      if (document.path == *active) {
        const bool in_step = document.revision != 0 && shown_document &&
                             shown_document->path == document.path &&
                             shown_document->revision == document.revision &&
                             shown_document->input_revision == shown_revision;
        text = in_step ? shown : std::make_shared<const GapText>(document.text);
        revision = document.revision;
        break;
      }
    }
  }
  if (!text) return;
  WriteTurns::Turn turn = take_document_write_turn(*state, *target);
  EditorSaveJob job{.target = std::move(*target),
                    .text = std::move(text),
                    .revision = revision,
                    .path = *active,
                    .russian = ui_locale_is_russian(*state),
                    .turn = std::move(turn)};
  state->runtime->spawn("editor-save",
                        [state = state, job = std::move(job)](std::stop_token) mutable {
                          save_active_file(state, std::move(job));
                        });
}

void EditorView::reload_active_file(Context<EditorView>& cx) {
  const std::optional<std::string> active = active_path_of(*state);
  if (!active) return;
  start_file_reload(state, *active);
  cx.notify();
}

void EditorView::on_editor_text_changed(const CodeInputEvent::Changed& change,
                                        Context<EditorView>&) {
  const std::optional<std::string> active = active_path_of(*state);
  if (!active) return;
  // The edit, not only the text: the state applies it in place and a server that takes ranges is
  // sent just the edit.
  const EditedRevisions revisions =
      sync_active_document(state, *active, *change.text,
                           BufferEdit{change.edit.start, change.edit.end, change.edit.text});
  // Applied to the buffer the input was known to show, the edit leaves both holding the new text;
  // any other buffer is compared in the next frame.
  const bool followed = shown_document && shown_document->path == *active &&
                        revisions.before != 0 && shown_document->revision == revisions.before;
  if (followed) {
    shown_document = ShownDocument{*active, revisions.after, change.revision};
  } else {
    shown_document.reset();
  }
}

void EditorView::update_cursor_position(std::size_t offset, Context<EditorView>& cx) {
  const std::optional<std::string> active = active_path_of(*state);
  if (!active) return;
  const TextEditingModel& model = code_input.read(cx.app()).model();
  // Counted over the caret's row only, read where the text lies; a long row's column comes from
  // the counts the input keeps.
  const std::size_t row = row_of_offset(model.line_starts(), offset);
  const std::size_t start = model.line_starts()[row];
  const std::optional<std::size_t> long_row_column = code_input.update(
      cx.app(),
      [&](CodeInput& input, Context<CodeInput>&) { return input.long_row_column(offset); });
  TextPosition position;
  if (long_row_column) {
    position.column = static_cast<std::uint32_t>(*long_row_column);
  } else {
    std::string scratch;
    const std::string_view before =
        model.text().view(start, offset - std::min(offset, start), scratch);
    position = position_of_offset(before, before.size());
  }
  position.line += static_cast<std::uint32_t>(row);
  EditorCursor cursor{.path = *active, .line = position.line, .column = position.column};
  caret_cursor = cursor;
  *state->editor_cursor.write() = std::move(cursor);
  // Typing, arrows, End, a click: the caret stays in view on both axes.
  if (reveal_caret(*this, position.line, cx.app()) == CaretReveal::Scrolled) {
    window->invalidate_layout(cx.entity_id());
  }
}

}  // namespace vy::app
