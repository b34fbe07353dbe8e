// The action bar's language-server requests, the info panel's rows and the rename row.

#include <string>

#include "app/components/editor/editor_texts.h"
#include "app/components/editor/editor_view.h"
#include "app/state/document_ops.h"
#include "app/state/lsp_requests.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;

// Sends the editor's language-server requests and runs the rename row. Each request first copies
// the active file into lsp_request_file and then calls the app-level function with the shared
// state, so the record is set before the request starts; open_location makes no such record. A
// rename goes from start_rename, which opens the row or submits it when already open, through
// submit_rename to apply_rename and close_rename_row.
void EditorView::note_lsp_request() {
  lsp_request_file = *state->active_file.read();
}

// The `app::` prefix is needed here and in the methods below: a bare request_hover would find this
// member and not the free function.
void EditorView::request_hover(Context<EditorView>&) {
  note_lsp_request();
  app::request_hover(state);
}

void EditorView::request_definition(Context<EditorView>&) {
  note_lsp_request();
  app::request_definition(state);
}

void EditorView::request_references(Context<EditorView>&) {
  note_lsp_request();
  app::request_references(state);
}

void EditorView::request_code_actions(Context<EditorView>&) {
  note_lsp_request();
  app::request_code_actions(state);
}

void EditorView::apply_code_action(std::size_t index, Context<EditorView>&) {
  note_lsp_request();
  app::apply_code_action(state, index);
}

void EditorView::open_location(const std::string& path, std::uint32_t line, std::uint32_t column,
                               Context<EditorView>& cx) {
  // A reference is the server's location: its column counts UTF-16 units.
  open_lsp_location(state, path, line, column);
  cx.notify();
}

void EditorView::start_rename(Context<EditorView>& cx) {
  if (rename_open) {
    submit_rename(cx);
    return;
  }
  // Without an active file the row stays closed and only the status line tells why.
  if (!state->active_file.read()->has_value()) {
    set_status(*state, editor_text(EditorText::OpenFileFirst, ui_locale_is_russian(*state)));
    return;
  }
  rename_open = true;
  // The first keys after opening the row go into its field.
  rename_input.read(cx.app()).focus_handle().focus(*window);
  cx.notify();
}

void EditorView::submit_rename(Context<EditorView>& cx) {
  // A blank name leaves the row open for another try. apply_rename checks again, as it can also be
  // called without this step.
  if (trim_white_space(rename_input.read(cx.app()).content()).empty()) {
    set_status(*state, editor_text(EditorText::EnterNewName, ui_locale_is_russian(*state)));
    return;
  }
  apply_rename(cx);
  // Closing clears the field, so it must come after apply_rename has read the name.
  close_rename_row(cx);
}

void EditorView::apply_rename(Context<EditorView>& cx) {
  const std::string name(trim_white_space(rename_input.read(cx.app()).content()));
  if (name.empty()) {
    set_status(*state, editor_text(EditorText::EnterNewName, ui_locale_is_russian(*state)));
    return;
  }
  note_lsp_request();
  request_rename(state, name);
}

void EditorView::close_rename_row(Context<EditorView>& cx) {
  rename_open = false;
  rename_input.update(cx.app(),
                      [](TextInput& input, Context<TextInput>& icx) { input.clear(icx); });
  // The field goes away: its keys go back to the code.
  if (rename_input.read(cx.app()).focus_handle().is_focused(*window)) {
    code_input.read(cx.app()).focus_handle().focus(*window);
  }
  cx.notify();
}

}  // namespace vy::app
