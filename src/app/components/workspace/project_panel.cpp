// The floating project panel: the open project, its actions and the five newest recent workspaces.
// It has no backdrop; every action closes it.
#include <filesystem>
#include <string>

#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

// Builds the panel from two sources: the open root comes from the live workspace state, the recent
// list and palette from the snapshot. Each clickable row is a panel_row with an on_press listener
// that calls a WorkspaceView handler. The panel does not close itself; those handlers clear
// project_menu_open before they do their work.
inline constexpr std::size_t kPanelRecentRows = 5;

// The last component of the path, or nullopt when it has none (the file-system root).
std::optional<std::string> last_component(const std::filesystem::path& path) {
  // A trailing separator leaves filename() empty, so the parent is tried next: "/home/demo/" gives
  // "" and then "demo". For "/" both are empty and the result is nullopt.
  std::filesystem::path name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  if (name.empty()) return std::nullopt;
  return path_text(name);
}

Div caption(const ThemePalette& p, std::string_view label) {
  return div().text_size(px(10)).text_color(rgb(p.text_muted)).child(text(std::string(label)));
}

// The border has the panel's own background colour, so it is unseen until hover recolours it, and
// the row does not change size. The enabled flag affects looks only; a caller must leave the
// listener off a disabled row itself.
Div panel_row(const ThemePalette& p, std::string label, bool enabled) {
  Div row = div()
                .p_y(px(6))
                .p_x(px(8))
                .rounded(8)
                .border()
                .border_color(rgb(p.bg_surface))
                .text_color(rgb(enabled ? p.text : p.text_muted))
                .child(text(std::move(label)));
  if (!enabled) return row;
  return std::move(row).cursor_pointer().hover([&](HoverStyle& h) {
    h.background = rgb(p.bg_selected);
    h.border_color = rgb(p.border_strong);
  });
}

// Adapts a callable taking the view and its context to a mouse-down listener, dropping the event
// and window. f is copied into the listener and runs after this call has returned, so it must own
// what it captures.
template <class F>
Listener<MouseDownEvent> on_press(Context<WorkspaceView>& cx, F f) {
  return cx.listener<MouseDownEvent>([f](WorkspaceView& v, const MouseDownEvent&, Window&,
                                         Context<WorkspaceView>& cx) { f(v, cx); });
}

}  // namespace

AnyElement project_panel(const WorkspaceSnapshot& s, WorkspaceView& view,
                         Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  // A copy of the root, so nothing below depends on the result of read() staying alive.
  std::optional<std::filesystem::path> root = view.state->workspace.read()->workspace_root;
  std::string name(tx::kNoProjectOpen.in(ru));
  std::string path(tx::kNoProjectOpen.in(ru));
  // For "/home/demo" the name becomes "demo" and the path line shows the whole text. With no root
  // both keep the kNoProjectOpen text.
  if (root) {
    if (auto last = last_component(*root)) name = *last;
    path = path_text(*root);
  }

  Div actions = div().flex_col().gap(px(4));
  actions.child(panel_row(p, std::string(tx::kOpenExistingProject.in(ru)), true)
                    .on_mouse_down(MouseButton::Left,
                                   on_press(cx, [](WorkspaceView& v, Context<WorkspaceView>& cx) {
                                     v.spawn_open_folder_picker(cx);
                                   })));
  actions.child(panel_row(p, std::string(tx::kCreateEmptyProject.in(ru)), true)
                    .on_mouse_down(MouseButton::Left,
                                   on_press(cx, [](WorkspaceView& v, Context<WorkspaceView>& cx) {
                                     v.show_create_project_dialog(cx);
                                   })));
  Div close_row = panel_row(p, std::string(tx::kCloseCurrentProject.in(ru)), root.has_value());
  // The same condition that enables the row's look attaches its listener; the two must change
  // together.
  if (root) {
    close_row.on_mouse_down(MouseButton::Left,
                            on_press(cx, [](WorkspaceView& v, Context<WorkspaceView>& cx) {
                              v.close_current_project(cx);
                            }));
  }
  actions.child(std::move(close_row));

  Div recent = div().flex_col().gap(px(4));
  if (s.recent.empty()) {
    recent.child(div()
                     .p_y(px(4))
                     .p_x(px(8))
                     .text_size(px(12))
                     .text_color(rgb(p.text_secondary))
                     .child(text(std::string(tx::kNoRecentProjects.in(ru)))));
  }
  // Takes entries from the front of the list: with seven, indexes 0 to 4 are drawn; with two, the
  // size check ends the loop first.
  for (std::size_t i = 0; i < s.recent.size() && i < kPanelRecentRows; ++i) {
    const std::string& entry = s.recent[i];
    // An entry without a last component, such as "/", is shown in full.
    std::string label = last_component(std::filesystem::path(entry)).value_or(entry);
    // The listener captures its own copy of entry, since the reference into the snapshot may be
    // gone by the click. The disk is not checked here; open_recent_workspace tests the folder when
    // pressed.
    recent.child(
        panel_row(p, std::move(label), true)
            .on_mouse_down(MouseButton::Left,
                           on_press(cx, [entry](WorkspaceView& v, Context<WorkspaceView>& cx) {
                             v.open_recent_workspace(entry, cx);
                           })));
  }

  // Absolute placement keeps the panel out of the layout around it, so opening it moves nothing.
  // The width is fixed at 320 px, and whatever does not fit is clipped at the rounded edge.
  return div()
      .id("project-panel")
      .occlude()
      .absolute()
      .top(px(52))
      .right(px(88))
      .w(px(320))
      .p(px(12))
      .rounded(12)
      .border()
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .shadow(large_drop_shadow())
      .overflow_hidden()
      .flex_col()
      .child(caption(p, tx::kCurrentProject.in(ru)).p_b(px(8)))
      .child(div()
                 .flex_col()
                 .p(px(8))
                 .rounded(8)
                 .bg(rgb(p.bg_raised))
                 .child(div().text_color(rgb(p.text)).child(text(std::move(name))))
                 .child(div()
                            .text_size(px(11))
                            .text_color(rgb(p.text_secondary))
                            .child(text(std::move(path)))))
      .child(caption(p, tx::kActions.in(ru)).p_t(px(12)).p_b(px(4)))
      .child(std::move(actions))
      .child(caption(p, tx::kRecentProjects.in(ru)).p_t(px(12)).p_b(px(4)))
      .child(std::move(recent));
}

}  // namespace vy::app
