#pragma once
// The editor's own drawing regions, placed by EditorView::render: the preparation of a frame, the
// chrome (tab strip, header bar with the action bar and rename row, status line, empty state), the
// info panel and the code area.

#include "app/components/editor/editor_frame.h"
#include "ui/ui.h"

namespace vy::app {

class EditorView;

// Every code row (and gutter cell) is this tall, so the gutter lines up with the code input.
inline constexpr float kCodeRowHeight = 21;
// The gutter's top padding: the code input's own, so its rows and the cells line up.
inline constexpr float kCodeTopPadding = 4;
// Where the code input's text starts right of the code viewport's left edge (its own padding).
inline constexpr float kCodeTextInset = 8;

// Copies what the frame shows and brings the view's state in line with it: prunes the collapsed
// hunks of files that left the proposal, settles the active hunk on the active file, puts the
// active document's text into the code input (reporting nothing back) and lands the caret on a
// cursor placed for the active file from outside (a location that was opened).
EditorFrame prepare_editor_frame(EditorView& view, ui::Window& window, ui::Context<EditorView>& cx);

// The tabs keep their width (a long name is cut with "…" at 220 px) and scroll across in
// `scroll` where they do not fit; the wheel scrolls them too.
ui::AnyElement editor_tab_strip(const EditorFrame& frame, const ui::ScrollHandle& scroll,
                                ui::Context<EditorView>& cx);
ui::AnyElement editor_header_bar(EditorView& view, const EditorFrame& frame,
                                 ui::Context<EditorView>& cx);
ui::AnyElement editor_status_line(const EditorFrame& frame, ui::Context<EditorView>& cx);
ui::AnyElement editor_empty_state(const EditorFrame& frame, ui::Context<EditorView>& cx);

// The hover container, then the results container (last action, references, code actions), in
// one region that scrolls.
ui::AnyElement editor_info_cards(const EditorFrame& frame, ui::Context<EditorView>& cx);

// The review header wrapper (empty in editing mode) and the scroll body.
ui::AnyElement editor_review_header(EditorView& view, const EditorFrame& frame,
                                    ui::Context<EditorView>& cx);
ui::AnyElement editor_scroll_body(EditorView& view, const EditorFrame& frame, ui::Window& window,
                                  ui::Context<EditorView>& cx);

}  // namespace vy::app
