#pragma once
// The code editor panel of the workspace window: file tabs over a code input, the language-server
// action bar with its rename row and info panel, and the review of proposed hunks of the active
// file (which replaces the editable text while the proposal holds that file).
//
//   ui::Entity<EditorView> editor = EditorView::create(window, app, state);
//   editor.update(app, [&](EditorView& e, auto&) { e.chat_view = proposal_actions; });
//   div().child(editor)
//
// Document data (open documents, active file, cursor, review, status line) lives in the state;
// the view keeps only its two inputs, the active and collapsed hunks, the rename row flag and the
// hover hint, which the window draws above every panel (12 px right and 36 px up of the point).
// Every drawing copies the members it shows, one lock at a time, before building any element.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "app/components/code_input/code_input.h"
#include "app/components/editor/active_review_cache.h"
#include "app/components/editor/proposal_actions.h"
#include "app/components/text_input/text_input.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

// A hunk of a review file: the file's path and the hunk's index in its hunk list.
struct ReviewHunkRef {
  std::string path;
  std::uint64_t index = 0;
  friend bool operator==(const ReviewHunkRef&, const ReviewHunkRef&) = default;
};

// What save_active_file is handed: where to write, what, and for which document.
struct EditorSaveJob {
  std::filesystem::path target;  // the workspace root joined with the document's path
  // The buffer, written byte for byte: the editor's own snapshot of it, shared, not copied.
  std::shared_ptr<const GapText> text;
  std::uint64_t revision = 0;  // the document's buffer revision `text` is of
  std::string path;            // the document's path as stored (also the status text's)
  bool russian = false;
  WriteTurns::Turn turn;  // the file's write turn, taken when the save was asked
};

// In its turn, writes the buffer's bytes unchanged (the parent folder is not created;
// save_document_text): on success the document is saved as of that text (still dirty when edited
// meanwhile) and "Saved {}" is shown; a file changed on disk is left alone and said so (the next
// save overwrites it); on failure "Save failed: {}" with the system's reason, the document
// untouched. Runs on a worker, and lets go of the snapshot once it has the bytes, so typing during
// a long write edits the buffer in place.
void save_active_file(const std::shared_ptr<AppState>& state, EditorSaveJob job);

class EditorView {
 public:
  static ui::Entity<EditorView> create(ui::Window& window, ui::App& app,
                                       std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<EditorView>& cx);

  // ---- Input events ----
  void on_code_input_event(const CodeInputEvent& event, ui::Context<EditorView>& cx);
  void on_rename_input_event(const TextInputEvent& event, ui::Context<EditorView>& cx);

  // ---- Hover hint ----
  // The same text at exactly the same point changes nothing and requests no redraw.
  void show_hover_hint(std::string text, float x, float y, ui::Context<EditorView>& cx);
  // Redraws only when a hint was set.
  void hide_hover_hint(ui::Context<EditorView>& cx);

  // ---- File tabs and file actions ----
  // The neighbouring open document becomes active (+1 next, -1 previous, cyclic).
  void activate_editor_tab(int step, ui::Context<EditorView>& cx);
  void select_editor_tab(const std::string& path, ui::Context<EditorView>& cx);
  // Closing a dirty document is refused by the state with a status text.
  void close_editor_tab(const std::string& path, ui::Context<EditorView>& cx);
  void close_active_tab(ui::Context<EditorView>& cx);
  // Starts save_active_file on a worker; without an active file, workspace or document: nothing.
  void request_save_active_file(ui::Context<EditorView>& cx);
  void reload_active_file(ui::Context<EditorView>& cx);
  void on_editor_text_changed(const CodeInputEvent::Changed& change, ui::Context<EditorView>& cx);
  // The caret's byte offset becomes the line and column (Unicode scalar values) of editor_cursor.
  void update_cursor_position(std::size_t offset, ui::Context<EditorView>& cx);

  // ---- Language-server actions and the rename row ----
  void request_hover(ui::Context<EditorView>& cx);
  void request_definition(ui::Context<EditorView>& cx);
  void request_references(ui::Context<EditorView>& cx);
  void request_code_actions(ui::Context<EditorView>& cx);
  void apply_code_action(std::size_t index, ui::Context<EditorView>& cx);
  // A reference row: the location (0-based, as stored) is opened and the caret lands there.
  void open_location(const std::string& path, std::uint32_t line, std::uint32_t column,
                     ui::Context<EditorView>& cx);
  // Opens the rename row, or submits it when it is already open.
  void start_rename(ui::Context<EditorView>& cx);
  void submit_rename(ui::Context<EditorView>& cx);
  void apply_rename(ui::Context<EditorView>& cx);
  void close_rename_row(ui::Context<EditorView>& cx);

  // ---- Review of proposed hunks ----
  void move_active_hunk(int step, ui::Context<EditorView>& cx);
  void jump_to_next_pending_hunk(ui::Context<EditorView>& cx);
  void set_hunk_decision(const std::string& path, std::uint64_t index, bool reject,
                         ui::Context<EditorView>& cx);
  void accept_active_hunk(ui::Context<EditorView>& cx);
  void reject_active_hunk(ui::Context<EditorView>& cx);
  void click_accept_hunk(ui::Context<EditorView>& cx);
  void click_reject_hunk(ui::Context<EditorView>& cx);
  void toggle_hunk_collapse(ui::Context<EditorView>& cx);
  void select_hunk(const std::string& path, std::uint64_t index, ui::Context<EditorView>& cx);
  // A diff line's press: nothing (no redraw) for a line outside every hunk.
  void select_optional_hunk(const std::string& path, std::optional<std::uint64_t> index,
                            ui::Context<EditorView>& cx);
  // Whole-file decisions act on the review's selected file, not the active one.
  void accept_all_hunks_of_file(ui::Context<EditorView>& cx);
  void reject_all_hunks_of_file(ui::Context<EditorView>& cx);
  void reset_hunk_decisions_of_file(ui::Context<EditorView>& cx);
  void open_review_file(const std::string& path, ui::Context<EditorView>& cx);
  void apply_proposal_from_editor(ui::Context<EditorView>& cx);
  void apply_proposal_with_autofix_from_editor(ui::Context<EditorView>& cx);
  void discard_proposal_from_editor(ui::Context<EditorView>& cx);
  // A press inside the panel that lands on none of its inputs focuses the panel root, so the
  // review keys reach it also in review mode, where no code input is drawn.
  void on_panel_press(const ui::MouseDownEvent& event, ui::Window& window,
                      ui::Context<EditorView>& cx);

  // ---- Fields ----
  std::shared_ptr<AppState> state;
  ui::Window* window = nullptr;  // the window the editor is drawn in
  ui::Entity<CodeInput> code_input;
  ui::Entity<TextInput> rename_input;
  ui::ScrollHandle code_scroll;   // the code area's rows (the gutter scrolls with them)
  ui::ScrollHandle code_hscroll;  // the code beside the gutter, across
  ui::ScrollHandle tab_scroll;    // the tabs, across
  std::string tab_scrolled_to;    // the active tab the strip last brought into view
  // The gutter's shaped line numbers, kept while they stay in view.
  ShapedRowCache gutter_rows;
  // The proposal and the active file's review of the last frame, until the review member is
  // written or another file becomes active.
  ActiveReviewCache review_cache;
  // Hunks drawn collapsed, by file path; a path never maps to an empty set.
  std::unordered_map<std::string, std::set<std::uint64_t>> collapsed_hunks;
  // The assistant panel; set by the window once the panel exists, never cleared by the editor.
  std::shared_ptr<ProposalActions> chat_view;
  // The hunk the review keys and hunk buttons act on.
  std::optional<ReviewHunkRef> active_hunk;
  // The active file when the last language-server request of the action bar (hover, definition,
  // references, code actions, a code action, rename) was made: its hover and last-action texts
  // are shown over that file only.
  std::optional<std::string> lsp_request_file;
  std::optional<std::string> hover_hint;
  std::optional<ui::Point> hover_hint_at;  // window pixels
  bool rename_open = false;
  // The panel root's own focus, for the review keys while nothing else in the editor has focus.
  ui::FocusHandle focus_handle;
  // The cursor the code input's caret was last placed for (by the caret's own moves or by landing
  // a location): a different cursor for the active file moves the caret there.
  std::optional<EditorCursor> caret_cursor;
  // The document text the code input was last known to show: the open document's revision then
  // and the input's content revision. While both stay the same, a frame need not compare the two
  // texts.
  struct ShownDocument {
    std::string path;
    std::uint64_t revision = 0;
    std::uint64_t input_revision = 0;
  };
  std::optional<ShownDocument> shown_document;
  // The row of a caret placed from outside, until the scroll body's viewport is known to show it.
  std::optional<std::uint32_t> pending_reveal_line;
  bool reveal_redraw_posted = false;

 private:
  EditorView(std::shared_ptr<AppState> state, ui::Window& window, ui::Context<EditorView>& cx);
  // Remembers the active file as the one the next language-server results belong to.
  void note_lsp_request();
};

}  // namespace vy::app
