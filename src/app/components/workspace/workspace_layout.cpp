// The window's root: toolbar, main row, status bar, then the floating layers, later ones on top.
#include <string>

#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_keys.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

inline constexpr float kHandleSize = 5;
// Less than the 580 px the editor and the diff panel need side by side (320 + 260), so a centre
// near this minimum stacks them.
inline constexpr float kCentreMinWidth = 480;
// The editor keeps this much beside the diff panel, which narrows from its basis to its minimum
// first; a centre too narrow for both lays the panel below the editor, over none of its bars.
inline constexpr float kEditorBesideDiffMinWidth = 320;
// In a 600 px row the editor holds its 320 and the panel shrinks from this basis to 280; at 580 it
// reaches its minimum.
inline constexpr float kDiffPanelBasis = 320;
inline constexpr float kDiffPanelMinWidth = 260;
inline constexpr float kDiffPanelStackedShare = 35;  // % of the editor row's height

// With rows set, the handle parts two stacked rows: a full-width strip 5 px high. Otherwise it
// parts two columns and is 5 px wide. It carries only the look and the cursor; the caller adds the
// press that starts a drag.
Div resize_handle(const ThemePalette& p, std::string id, bool rows) {
  Div handle = div().id(std::move(id)).flex_shrink_0().bg(rgb(p.bg_rail)).hover([&](HoverStyle& h) {
    h.background = rgb(p.accent_soft);
  });
  if (rows) return std::move(handle).h(px(kHandleSize)).w_full().cursor(Cursor::ResizeRow);
  return std::move(handle).w(px(kHandleSize)).h_full().cursor(Cursor::ResizeColumn);
}

// Only the look of a tab; the caller attaches the press. The inactive border has the colour of its
// background, so switching tabs changes no sizes and the labels do not shift.
Div header_tab(const ThemePalette& p, std::string_view label, bool active, std::string id) {
  return div()
      .id(std::move(id))
      .p_y(px(4))
      .p_x(px(8))
      .rounded(6)
      .border()
      .border_color(rgb(active ? p.border_strong : p.bg_surface))
      .bg(rgb(active ? p.bg_highlight : p.bg_surface))
      .text_color(rgb(active ? p.accent : p.text_secondary))
      .cursor_pointer()
      .child(text(std::string(label)));
}

std::string forward_slashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

Div centre_header(const WorkspaceSnapshot& s, Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  std::string branch = s.branch.empty() ? std::string(tx::kNoBranch.in(s.is_ru))
                                        : std::string(tx::kBranchPrefix.in(s.is_ru)) + s.branch;
  std::string context;
  // The active file is named only in the architecture view. The editor view shows the fixed graph
  // text even when a file is open, and the architecture view without a file asks for one.
  if (!s.architecture_visible) {
    context = tx::kGraphScoped.in(s.is_ru);
  } else if (s.active_file) {
    context = std::string(tx::kContextPrefix.in(s.is_ru)) + forward_slashes(*s.active_file);
  } else {
    context = tx::kSelectFileForArchitecture.in(s.is_ru);
  }
  return div()
      .id("centre-header")
      .flex()
      .flex_shrink_0()
      .items_center()
      .justify_between()
      .p_y(px(4))
      .p_x(px(8))
      .border_b()
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .gap(px(8))
      .child(div()
                 .flex()
                 .flex_shrink_0()
                 .gap(px(4))
                 .child(header_tab(p, tx::kEditorTab.in(s.is_ru), !s.architecture_visible,
                                   "editor-tab")
                            .on_mouse_down(
                                MouseButton::Left,
                                cx.listener<MouseDownEvent>(
                                    [](WorkspaceView& v, const MouseDownEvent&, Window&,
                                       Context<WorkspaceView>& cx) { v.show_editor_view(cx); })))
                 .child(header_tab(p, tx::kArchitectureTab.in(s.is_ru), s.architecture_visible,
                                   "architecture-tab")
                            .on_mouse_down(MouseButton::Left,
                                           cx.listener<MouseDownEvent>(
                                               [](WorkspaceView& v, const MouseDownEvent&, Window&,
                                                  Context<WorkspaceView>& cx) {
                                                 v.show_architecture_view(cx);
                                               }))))
      // One line always: a narrow centre cuts the branch and the context with "…".
      .child(div()
                 .id("centre-header-context")
                 .flex()
                 .truncate()
                 .gap(px(8))
                 .text_size(px(10))
                 .text_color(rgb(p.text_secondary))
                 .child(div().truncate().child(text(std::move(branch))))
                 .child(div().truncate().child(text(std::move(context)))));
}

// A slot that takes the space left over. The zero minimums let it become smaller than its content,
// which is then clipped instead of pushing its neighbours out of the window.
Div filling(std::string id) {
  return div().id(std::move(id)).flex_1().min_w(px(0)).min_h(px(0)).overflow_hidden();
}

}  // namespace

// Builds the whole element tree anew from one snapshot of the shared state, so the regions of a
// frame agree on what is visible. Panel sizes, running drags, the child views and the
// unsaved-changes prompt come from the view's own fields instead. The layout reads those sizes and
// never writes them; the resize handlers do that.
AnyElement WorkspaceView::render(Window& window, Context<WorkspaceView>& cx) {
  const WorkspaceSnapshot s = take_workspace_snapshot(*state);
  const ThemePalette& p = *s.palette;

  // The resize cursor stays while a drag runs, wherever the pointer goes.
  if (explorer_drag || assistant_drag || execution_drag) {
    window.set_cursor_override(execution_drag ? Cursor::ResizeRow : Cursor::ResizeColumn);
  } else {
    // Without this the override set during a drag would stay on the window after the drag had
    // ended.
    window.set_cursor_override(std::nullopt);
  }

  Div main_row = div().id("main-row").flex().flex_1().min_h(px(0)).overflow_hidden();
  main_row.child(activity_rail(s, cx));
  if (s.explorer_visible) {
    main_row.child(div()
                       .id("explorer-column")
                       .flex_basis(px(explorer_width))
                       .min_w(px(160))
                       .max_w(px(600))
                       .min_h(px(0))
                       .overflow_hidden()
                       .border_r()
                       .border_color(rgb(p.border))
                       .bg(rgb(p.bg_sidebar))
                       .child(file_tree));
    // The handle only starts the drag. Moves and the release are handled on the root, because the
    // pointer soon leaves a strip 5 px wide.
    main_row.child(
        resize_handle(p, "explorer-handle", false)
            .on_mouse_down(MouseButton::Left,
                           cx.listener<MouseDownEvent>([](WorkspaceView& v, const MouseDownEvent& e,
                                                          Window&, Context<WorkspaceView>& cx) {
                             v.begin_explorer_resize(e.position.x, cx);
                           })));
  } else {
    // Two empty children stand in for the column and its handle, so the centre is the row's fourth
    // child whether the explorer is shown or not.
    main_row.child(div().w(px(0))).child(div().w(px(0)));
  }

  // The side columns give way before the centre goes below its minimum: they shrink (by their
  // widths, as flex items do) down to their own minimums, while the stored widths stay as they are.
  Div centre = div()
                   .id("centre-column")
                   .flex_1()
                   .min_w(px(kCentreMinWidth))
                   .min_h(px(0))
                   .flex_col()
                   .overflow_hidden();
  // The order decides which view wins: the architecture map hides the hub and the editor even when
  // shows_hub() holds, and the editor row is built only when neither of the others applies.
  if (s.architecture_visible) {
    centre.child(centre_header(s, cx)).child(filling("arch-map-slot").child(arch_map));
  } else if (s.shows_hub()) {
    centre.child(project_hub(s, cx));
  } else {
    // Without a workspace the editor fills the centre with no tabs above it.
    if (s.has_workspace) centre.child(centre_header(s, cx));
    // Below the editor the 1 px gap, in the border's colour, parts the two.
    Div editor_row = filling("editor-row")
                         .flex()
                         .column_below(kEditorBesideDiffMinWidth + kDiffPanelMinWidth)
                         .gap_y(px(1))
                         .bg(rgb(p.border));
    // The later min_w replaces the zero minimum set by filling. The slot paints its own background
    // because the row behind it has the border's colour, which should show only in the gap.
    editor_row.child(filling("editor-slot")
                         .min_w(px(kEditorBesideDiffMinWidth))
                         .bg(rgb(p.bg_deep))
                         .child(editor));
    // The basis has two forms, one for each direction of the row: 320 px of width beside the
    // editor, or 35 % of the height once stacked, which is 140 px in a row 400 px high.
    if (s.show_diff_panel) {
      editor_row.child(div()
                           .id("diff-panel")
                           .flex_basis(px(kDiffPanelBasis))
                           .stacked_basis(pct(kDiffPanelStackedShare))
                           .min_w(px(kDiffPanelMinWidth))
                           .min_h(px(0))
                           .overflow_hidden()
                           .border_l()
                           .border_color(rgb(p.border))
                           .bg(rgb(p.bg_surface))
                           .child(diff));
    }
    centre.child(std::move(editor_row));
  }
  // Added after the branches above, so the execution panel can sit below the map, the hub or the
  // editor alike.
  if (s.execution_visible) {
    centre.child(
        resize_handle(p, "execution-handle", true)
            .on_mouse_down(MouseButton::Left,
                           cx.listener<MouseDownEvent>([](WorkspaceView& v, const MouseDownEvent& e,
                                                          Window&, Context<WorkspaceView>& cx) {
                             v.begin_execution_resize(e.position.y, cx);
                           })));
    // The stored height is only a basis: the slot is capped at 520 px and, with a minimum of zero,
    // may shrink away when the window is low.
    centre.child(div()
                     .id("execution-slot")
                     .flex_basis(px(execution_height))
                     .max_h(px(520))
                     .min_h(px(0))
                     .border_t()
                     .border_color(rgb(p.border))
                     .child(execution));
  }
  main_row.child(std::move(centre));

  // The handle comes before its column here, since it lies on the assistant's left edge. With both
  // side columns at their minimums, the row needs 160 + 480 + 320 px and two 5 px handles, 970 px
  // in all, besides the activity rail.
  if (s.assistant_visible) {
    main_row.child(
        resize_handle(p, "assistant-handle", false)
            .on_mouse_down(MouseButton::Left,
                           cx.listener<MouseDownEvent>([](WorkspaceView& v, const MouseDownEvent& e,
                                                          Window&, Context<WorkspaceView>& cx) {
                             v.begin_assistant_resize(e.position.x, cx);
                           })));
    main_row.child(div()
                       .id("assistant")
                       .flex_basis(px(assistant_width))
                       .min_w(px(320))
                       .max_w(px(700))
                       .min_h(px(0))
                       .flex_col()
                       .overflow_hidden()
                       .border_l()
                       .border_color(rgb(p.border))
                       .bg(rgb(p.bg_surface))
                       .child(filling("chat-slot").child(chat)));
  } else {
    // Placeholders as for the explorer, which keep the row at six children.
    main_row.child(div().w(px(0))).child(div().w(px(0)));
  }

  // The root is the positioned box that the absolute layers below are laid out against, so they
  // cover the toolbar and the status bar as well. It also holds the handlers that must work
  // wherever the pointer is: a drag ends on a release over the root and, through on_mouse_up_out,
  // on one outside it.
  Div root =
      div()
          .id("workspace-root")
          .size_full()
          .min_h(px(0))
          .relative()
          .overflow_hidden()
          .flex_col()
          .bg(rgb(p.bg_deep))
          .text_color(rgb(p.text))
          .on_action<vy_workspace::TogglePalette>(cx.listener<vy_workspace::TogglePalette>(
              [](WorkspaceView& v, const vy_workspace::TogglePalette&, Window&,
                 Context<WorkspaceView>& cx) { v.toggle_palette(cx); }))
          // Escape closes the top-most layer: a dialog, the settings, then the palette.
          .on_action<vy_workspace::ClosePalette>(cx.listener<vy_workspace::ClosePalette>(
              [](WorkspaceView& v, const vy_workspace::ClosePalette&, Window&,
                 Context<WorkspaceView>& cx) { v.dismiss_top_modal(cx); }))
          .on_mouse_move(cx.listener<MouseMoveEvent>(
              [](WorkspaceView& v, const MouseMoveEvent& e, Window&, Context<WorkspaceView>& cx) {
                // Runs on every move over the root, whether or not a handle is held, so
                // on_panel_resize_drag has to cope with no drag being active.
                v.on_panel_resize_drag(e.position, cx);
              }))
          .on_mouse_up(
              MouseButton::Left,
              cx.listener<MouseUpEvent>([](WorkspaceView& v, const MouseUpEvent&, Window&,
                                           Context<WorkspaceView>& cx) { v.end_panel_resize(cx); }))
          .on_mouse_up_out(
              MouseButton::Left,
              cx.listener<MouseUpEvent>([](WorkspaceView& v, const MouseUpEvent&, Window&,
                                           Context<WorkspaceView>& cx) { v.end_panel_resize(cx); }))
          .child(toolbar)
          .child(std::move(main_row))
          .child(status_bar);

  // The hint belongs to the editor but is drawn from the root, because the editor's slot clips its
  // content. It needs both a text and a position: with the position at (200, 100) the box starts
  // at (212, 64), to the right and above.
  const EditorView& editor_view = editor.read(cx.app());
  if (editor_view.hover_hint && editor_view.hover_hint_at) {
    root.child(div()
                   .id("hover-hint")
                   .absolute()
                   .left(px(editor_view.hover_hint_at->x + 12))
                   .top(px(editor_view.hover_hint_at->y - 36))
                   .max_w(px(240))
                   .p_y(px(4))
                   .p_x(px(8))
                   .rounded(6)
                   .border()
                   .border_color(rgb(p.border_strong))
                   .bg(rgb(p.bg_raised))
                   .text_size(px(11))
                   .text_color(rgb(p.text))
                   .shadow(large_drop_shadow())
                   .child(text(*editor_view.hover_hint)));
  }
  // The first of the modal layers, so any dialog opened together with the palette covers it. The
  // frame gets a width of 980, hence a minimum of 803.6.
  if (s.palette_open) {
    root.child(modal_frame(cx, p, 980, 620, div().id("palette-slot").size_full().child(palette)));
  }
  // The order of these calls is the stacking order. dismiss_top_modal keeps its own sequence of
  // tests, so a layer added or moved here needs the matching change there; otherwise Escape or a
  // backdrop press could close something underneath the dialog on top.
  if (s.project_panel_open) root.child(project_panel(s, *this, cx));
  if (s.settings_open) root.child(settings_modal(s, *this, cx));
  if (s.create_project_dialog_open) root.child(create_project_dialog(s, *this, cx));
  if (s.profile_dialog_open) root.child(profile_dialog(s, *this, cx));
  if (s.chat_history_dialog_open) root.child(chat_history_dialog(s, *this, cx));
  if (s.model_picker_open) root.child(model_selection_dialog(s, *this, cx));
  if (own_folder_dialog) root.child(*own_folder_dialog);
  // Stays last: dismiss_top_modal tests this prompt first, and toggle_palette does nothing while
  // it is set, so it must not be covered by another layer.
  if (unsaved_prompt) root.child(unsaved_changes_dialog(s, *this, cx));
  return root;
}

}  // namespace vy::app
