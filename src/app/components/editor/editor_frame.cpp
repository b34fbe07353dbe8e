// The preparation of every drawing of the editor: copies of the members it shows, one read lock
// at a time, and the view's own state brought in line with them.

#include "app/components/editor/editor_frame.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/components/editor/caret_view.h"
#include "app/components/editor/editor_labels.h"
#include "app/components/editor/editor_regions.h"
#include "app/components/editor/editor_texts.h"
#include "app/components/editor/editor_view.h"
#include "app/state/review_diffs.h"
#include "core/support/text_difference.h"

namespace vy::app {

using namespace ui;

float EditorFrame::code_area_height() const {
  return std::max(kCodeRowHeight * static_cast<float>(line_count) + 28.0f, 420.0f);
}

namespace {

void prune_collapsed_hunks(EditorView& view, const Proposal& proposal) {
  std::erase_if(view.collapsed_hunks, [&](const auto& entry) {
    return find_proposal_file(proposal, entry.first) == nullptr;
  });
}

void settle_active_hunk(EditorView& view, const std::string& active_path,
                        const ActiveFileReview* review) {
  if (active_path.empty()) {
    view.active_hunk.reset();
    return;
  }
  if (!review) {
    if (view.active_hunk && view.active_hunk->path == active_path) view.active_hunk.reset();
    return;
  }
  // While its diff is being made the hunks are not known yet: the active one stays as it was.
  if (review->comparing()) return;
  const ProposalFile* file = &review->file;
  const std::vector<DiffHunk>& hunks = review->hunks();
  if (hunks.empty()) {
    view.active_hunk.reset();
    return;
  }
  if (view.active_hunk && view.active_hunk->path == active_path &&
      std::ranges::any_of(hunks,
                          [&](const DiffHunk& h) { return h.index == view.active_hunk->index; })) {
    return;
  }
  const auto pending = std::ranges::find_if(
      hunks, [&](const DiffHunk& h) { return !file->reviewed_hunks.contains(h.index); });
  view.active_hunk =
      ReviewHunkRef{active_path, (pending != hunks.end() ? *pending : hunks.front()).index};
}

// The caret placed from outside goes into view now, or, before the code area's first layout, in a
// frame drawn once that layout is known.
void reveal_caret_row(EditorView& view, Context<EditorView>& cx) {
  if (!view.pending_reveal_line) return;
  if (reveal_caret(view, *view.pending_reveal_line, cx.app()) != CaretReveal::NoViewport) {
    view.pending_reveal_line.reset();
    view.reveal_redraw_posted = false;
    return;
  }
  if (view.reveal_redraw_posted) return;
  view.reveal_redraw_posted = true;
  cx.app().executor().post([weak = cx.weak_entity()](App& app) {
    weak.update(app, [](EditorView&, Context<EditorView>& vcx) { vcx.notify(); });
  });
}

}  // namespace

EditorFrame prepare_editor_frame(EditorView& view, Window&, Context<EditorView>& cx) {
  AppState& state = *view.state;
  EditorFrame frame;
  frame.palette = theme_palette(*state.theme_mode.read());
  frame.russian = ui_locale_is_russian(state);
  frame.active_path = state.active_file.read()->value_or(std::string());

  // Only the active document's text is looked at, and only the bytes where it differs from the
  // code input's text are copied: a document reloaded after a change of a few lines (an apply, a
  // change on disk) costs one read of both texts. A document revision and input text known to
  // match are not compared again.
  struct Replacement {
    std::size_t start = 0, end = 0;
    std::string text;
  };
  std::optional<Replacement> replacement;
  std::uint64_t shown_revision = 0;
  const CodeInput& input = view.code_input.read(cx.app());
  const GapText& shown = input.model().text();
  const std::uint64_t shown_input_revision = input.model().content_revision();
  {
    auto documents = state.open_documents.read();
    frame.tabs.reserve(documents->size());
    bool found = false;
    for (const OpenDocument& document : *documents) {
      frame.tabs.push_back(EditorTab{document.path, document.dirty});
      if (found || frame.active_path.empty() || document.path != frame.active_path) continue;
      found = true;
      frame.has_active_document = true;
      frame.dirty = document.dirty;
      const auto& known = view.shown_document;
      const bool matches = document.revision != 0 && known && known->path == document.path &&
                           known->revision == document.revision &&
                           known->input_revision == shown_input_revision;
      if (!matches) {
        if (const std::optional<TextDifference> differs =
                difference_between(shown, document.text)) {
          replacement =
              Replacement{differs->start, differs->old_end,
                          document.text.substr(differs->start, differs->new_end - differs->start)};
        }
      }
      shown_revision = document.revision;
    }
    if (!found && !shown.empty()) replacement = Replacement{0, shown.size(), std::string()};
  }
  ActiveReviewSnapshot snapshot =
      view.review_cache.take(state.review, frame.active_path, review_diffs_when_ready(view.state));
  frame.proposal = std::move(snapshot.proposal);
  frame.review = std::move(snapshot.review);
  if (std::vector<ActiveReviewSnapshot> replaced = view.review_cache.take_replaced();
      !replaced.empty()) {
    (void)state.runtime->spawn_blocking(
        [replaced = std::move(replaced)](std::stop_token) mutable { replaced.clear(); });
  }

  prune_collapsed_hunks(view, *frame.proposal);
  settle_active_hunk(view, frame.active_path, frame.review.get());
  if (replacement) {
    view.code_input.update(cx.app(), [&](CodeInput& input, Context<CodeInput>& icx) {
      input.set_text_changing(replacement->start, replacement->end, std::move(replacement->text),
                              icx);
    });
  }
  if (frame.has_active_document && shown_revision != 0) {
    view.shown_document =
        EditorView::ShownDocument{frame.active_path, shown_revision,
                                  view.code_input.read(cx.app()).model().content_revision()};
  } else {
    view.shown_document.reset();
  }

  // The code input now holds the document's text and keeps its line starts: no count per frame.
  if (frame.has_active_document) {
    frame.document_line_count = view.code_input.read(cx.app()).model().line_starts().size();
  }
  frame.cursor = *state.editor_cursor.read();
  const bool cursor_is_active =
      frame.cursor && !frame.active_path.empty() && frame.cursor->path == frame.active_path;
  frame.position_label = cursor_is_active
                             ? fill_text(editor_text(EditorText::Position, frame.russian),
                                         {std::to_string(frame.cursor->line + 1),
                                          std::to_string(frame.cursor->column + 1)})
                             : std::string(editor_text(EditorText::NoPosition, frame.russian));
  if (cursor_is_active) frame.caret_line = frame.cursor->line + 1;
  // A cursor the caret did not produce (an opened location) moves the caret there, once.
  if (cursor_is_active && frame.has_active_document && !frame.review &&
      view.caret_cursor != frame.cursor) {
    view.caret_cursor = frame.cursor;
    const EditorCursor target = *frame.cursor;
    view.code_input.update(cx.app(), [&](CodeInput& input, Context<CodeInput>& icx) {
      input.set_caret(offset_of_position(input.content(), target.line, target.column), icx);
    });
    view.pending_reveal_line = target.line;
  }
  reveal_caret_row(view, cx);

  frame.lsp = *state.lsp_results.read();
  frame.lsp_texts_of_active_file =
      !frame.active_path.empty() && view.lsp_request_file == frame.active_path;
  frame.language_label = std::string(language_label(frame.active_path));
  frame.line_count = frame.review ? frame.review->line_count : frame.document_line_count;
  return frame;
}

}  // namespace vy::app
