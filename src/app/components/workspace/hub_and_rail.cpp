// The project hub (centre column without a workspace) and the activity rail.
#include <string>

#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

// The radius is far larger than half the badge's height, so the ends come out fully round whatever
// the label's length.
Div badge(const ThemePalette& p, std::string label) {
  return div()
      .p_y(px(4))
      .p_x(px(12))
      .rounded(9999)
      .border()
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .text_size(px(10))
      .text_color(rgb(p.text_secondary))
      .child(text(std::move(label)));
}

}  // namespace

// Draws from the snapshot alone, while the buttons act on the live view they are handed at click
// time. Neither of the two badges is ever hidden: with no recent projects the first one shows its
// prefix followed by 0, and the second switches between two texts on session_available.
AnyElement project_hub(const WorkspaceSnapshot& s, Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  // The outer box fills the centre column and centres the card both ways. Its minimum sizes of 0
  // let it shrink with the column, which the card's own narrowing depends on: a 480 px column
  // gives a 480 px card, a 1000 px one stops at 760. Badges and buttons sit in wrapping rows, so a
  // narrow card stacks them instead of cutting them off.
  return div()
      .id("project-hub")
      .flex_1()
      .min_w(px(0))
      .min_h(px(0))
      .flex()
      .items_center()
      .justify_center()
      .bg(rgb(p.bg_deep))
      .child(div()
                 .id("project-hub-card")
                 .w(px(760))
                 .max_w(px(760))
                 // A fixed width is also the least our layout shrinks a box to: in a centre column
                 // narrower than the card (480 px at 1024 × 700) it would run under the explorer.
                 // It narrows with the column instead, its text and rows wrapping.
                 .min_w(px(0))
                 .p(px(20))
                 .rounded(8)
                 .border()
                 .border_color(rgb(p.border))
                 .bg(rgb(p.bg_inset))
                 .flex_col()
                 .child(div()
                            .text_size(px(10))
                            .text_color(rgb(p.accent))
                            .child(text(std::string(tx::kHubCaption.in(ru)))))
                 .child(div()
                            .p_t(px(8))
                            .text_size(px(20))
                            .font_weight(600)
                            .text_color(rgb(p.text))
                            .child(text(std::string(tx::kHubTitle.in(ru)))))
                 .child(div()
                            .p_t(px(8))
                            .text_color(rgb(p.text_secondary))
                            .child(text(std::string(tx::kHubDescription.in(ru)))))
                 .child(div()
                            .p_t(px(12))
                            .flex()
                            .flex_wrap()
                            .gap(px(8))
                            .child(badge(p, std::string(tx::kRecentPrefix.in(ru)) +
                                                std::to_string(s.recent.size())))
                            .child(badge(
                                p, std::string(s.session_available ? tx::kSessionAvailable.in(ru)
                                                                   : tx::kNoSession.in(ru)))))
                 .child(div()
                            .p_t(px(16))
                            .flex()
                            .flex_wrap()
                            .gap(px(8))
                            .child(workspace_button(
                                p, cx, std::string(tx::kOpenProject.in(ru)), true,
                                [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) {
                                  // This picks a folder to open as the workspace, unlike the
                                  // create dialog's picker, which only fills in the parent folder.
                                  v.spawn_open_folder_picker(cx);
                                }))
                            .child(workspace_button(
                                p, cx, std::string(tx::kCreateProject.in(ru)), false,
                                [](WorkspaceView& v, Window&, Context<WorkspaceView>&) {
                                  *v.state->create_project_modal.write() = true;
                                }))
                            .child(workspace_button(
                                p, cx, std::string(tx::kRestoreSession.in(ru)), false,
                                [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) {
                                  // The button is present whether or not the snapshot has a
                                  // session; only the badge above depends on it, so the method has
                                  // to cope with there being none.
                                  v.restore_last_session(cx);
                                }))));
}

// Two groups in a column, pushed to the top and the bottom by justify_between: the panels above,
// the account and the settings below. The flag passed to each button comes from the snapshot, so a
// button shows what is open and not what was last clicked.
AnyElement activity_rail(const WorkspaceSnapshot& s, Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  // Adapts the plain functions that toggle a flag of AppState to the handler type the rail's
  // buttons take, so four of the five buttons need no lambda of their own. A new panel button
  // needs only such a function and a flag in the snapshot.
  auto state_toggle = [](void (*toggle)(AppState&)) -> ElementHandler {
    // The pointer is captured by value, because the handler is called long after state_toggle has
    // returned. The state is reached through the view given at the click, so the handler holds no
    // reference to it.
    return [toggle](WorkspaceView& v, Context<WorkspaceView>&) { toggle(*v.state); };
  };
  // Basis and minimum are both 44 px and shrinking is off, so the rail keeps its width however
  // narrow the window gets and the other columns give way instead.
  return div()
      .id("activity-rail")
      .flex_basis(px(44))
      .min_w(px(44))
      .flex_shrink_0()
      .flex_col()
      .justify_between()
      .items_center()
      .p_y(px(6))
      .border_r()
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_rail))
      .child(div()
                 .flex_col()
                 .gap(px(4))
                 .child(activity_rail_button(p, cx, "icons/folder.svg", s.explorer_visible,
                                             state_toggle(&toggle_explorer))
                            .id("activity-rail-button-0"))
                 .child(activity_rail_button(p, cx, "icons/message-square.svg", s.assistant_visible,
                                             state_toggle(&toggle_assistant_panel))
                            .id("activity-rail-button-1"))
                 .child(activity_rail_button(p, cx, "icons/terminal.svg", s.execution_visible,
                                             state_toggle(&toggle_execution_panel))
                            .id("activity-rail-button-2")))
      .child(div()
                 .flex_col()
                 .gap(px(4))
                 .child(activity_rail_button(p, cx, "icons/user.svg",
                                             s.signed_in || s.profile_dialog_open,
                                             [](WorkspaceView& v, Context<WorkspaceView>& cx) {
                                               // The account button goes through the view instead
                                               // of a state toggle, since what a click does is
                                               // decided there. Its flag is also set for a
                                               // signed-in user with the dialog closed, so here it
                                               // does not mean that something is open.
                                               v.on_user_rail_click(cx);
                                             })
                            .id("activity-rail-button-3"))
                 .child(activity_rail_button(p, cx, "icons/settings.svg", s.settings_open,
                                             state_toggle(&toggle_settings_panel))
                            .id("activity-rail-button-4")));
}

}  // namespace vy::app
