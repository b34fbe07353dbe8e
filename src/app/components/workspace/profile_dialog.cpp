// The profile dialog: the sign-in and registration form while signed out, the account and Logout
// while signed in, and the last account error below either.
#include <string>

#include "app/assets/tip_box.h"
#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

// Builds the dialog's element tree from a WorkspaceSnapshot and the view. profile_dialog picks
// account_view or sign_in_form by signed_in, sets it in one card, adds account_message_box when
// the snapshot carries a message, and hands the whole to modal_frame. Texts, mode and flags come
// from the snapshot, while the text inputs and the hover flag belong to the view and so outlast a
// rebuild of the tree. Clicks go through listeners to WorkspaceView's handlers; the hover flag is
// the one piece of state written here.
Div muted(const ThemePalette& p, std::string_view label) {
  return div().text_color(rgb(p.text_secondary)).child(text(std::string(label)));
}

// Wraps an input the view owns in a bordered box. The typed text stays in that entity, where
// submit_auth_form reads it, so drawing the form again loses nothing.
Div field(const ThemePalette& p, const Entity<TextInput>& input, std::string id) {
  return div().p_t(px(4)).flex_col().child(div()
                                               .id(std::move(id))
                                               .flex_col()
                                               .border()
                                               .border_color(rgb(p.border))
                                               .rounded(8)
                                               .bg(rgb(p.bg))
                                               .child(input));
}

// Only draws the tab; the caller attaches the press listener. The active tab takes the accent as
// its fill and the dialog's background colour for its text.
Div form_tab(const ThemePalette& p, std::string_view label, bool active) {
  return div()
      .p_y(px(4))
      .p_x(px(12))
      .rounded(6)
      .border()
      .border_color(rgb(p.border))
      .cursor_pointer()
      .bg(rgb(active ? p.accent : p.bg_surface))
      .text_color(rgb(active ? p.bg : p.text_secondary))
      .child(text(std::string(label)));
}

// Signed in does not mean the profile is loaded: s.user may still be empty. The email line then
// shows the validating text and the role a dash, so both rows keep their place until the user
// arrives.
Div account_view(const WorkspaceSnapshot& s, Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  return div()
      .flex_col()
      .child(muted(p, tx::kEmailCaption))
      .child(div()
                 .p_t(px(4))
                 .text_color(rgb(p.text))
                 .child(text(s.user ? s.user->email : std::string(tx::kValidatingProfile.in(ru)))))
      .child(muted(p, tx::kRoleCaption.in(ru)).p_t(px(12)))
      .child(div()
                 .p_t(px(4))
                 .text_color(rgb(p.text))
                 .child(text(s.user ? s.user->role : std::string("-"))))
      .child(div().p_t(px(16)).flex().gap(px(8)).child(
          workspace_button(p, cx, std::string(tx::kLogout.in(ru)), false,
                           [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) {
                             v.logout_and_close_profile(cx);
                           })));
}

// The mode may be neither login nor register, as with kDialogProfile: then no tab is lit and the
// footer stays without a button. Both modes share the same email and password inputs.
Div sign_in_form(const WorkspaceSnapshot& s, WorkspaceView& view, Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  const bool login = s.account_mode == kDialogLogin;
  const bool registering = s.account_mode == kDialogRegister;
  Div form =
      div()
          .flex_col()
          .child(div()
                     .flex()
                     .gap(px(8))
                     .child(form_tab(p, tx::kLoginMode.in(ru), login)
                                .on_mouse_down(MouseButton::Left,
                                               cx.listener<MouseDownEvent>(
                                                   [](WorkspaceView& v, const MouseDownEvent&,
                                                      Window&, Context<WorkspaceView>& cx) {
                                                     v.on_login_tab_click(cx);
                                                   })))
                     .child(form_tab(p, tx::kRegisterMode.in(ru), registering)
                                .on_mouse_down(MouseButton::Left,
                                               cx.listener<MouseDownEvent>(
                                                   [](WorkspaceView& v, const MouseDownEvent&,
                                                      Window&, Context<WorkspaceView>& cx) {
                                                     v.on_register_tab_click(cx);
                                                   }))))
          .child(muted(p, tx::kEmailLabel).p_t(px(16)))
          .child(field(p, view.email_input, "email-field"))
          .child(muted(p, tx::kPasswordLabel.in(ru)).p_t(px(12)))
          .child(field(p, view.password_input, "password-field"));
  // submit_auth_form refuses a registration with an empty invite code, so this field has to appear
  // in that mode; a login sends an empty code instead. The calls on form add to it in place, which
  // is why their result is not kept.
  if (registering) {
    form.child(muted(p, tx::kInviteCodeLabel).p_t(px(12)))
        .child(field(p, view.invite_code_input, "invite-code-field"));
  }
  Div footer = div().id("profile-form-footer").p_t(px(16)).flex().justify_end().gap(px(8));
  if (login || registering) {
    // Busy wins over the mode: while account_busy is set the label is kWorking for login and
    // registration alike.
    std::string_view action = s.account_busy ? tx::kWorking.in(ru)
                              : registering  ? tx::kRegisterAction.in(ru)
                                             : tx::kLoginAction.in(ru);
    // The handler captures nothing from the snapshot. submit_auth_form reads the mode and the
    // inputs again at the click, so it acts on the state of that moment, not of the last drawing.
    footer.child(workspace_button(
        p, cx, std::string(action), true,
        [](WorkspaceView& v, Window&, Context<WorkspaceView>& cx) { v.submit_auth_form(cx); }));
  }
  form.child(std::move(footer));
  return form;
}

// The last account error, most often the server's own text: one line inside its red box, cut with
// "…", the whole text in a tip while the pointer rests on it.
Div account_message_box(const ThemePalette& p, const std::string& message, WorkspaceView& view,
                        Context<WorkspaceView>& cx) {
  // The zero minimum width lets the box become narrower than its unbroken line; without it a long
  // message could push the card wider instead of being cut.
  Div box = div()
                .id("profile-message")
                .m_t(px(16))
                .rounded(6)
                .border()
                .border_color(rgb(p.danger))
                .bg(rgb(p.danger_soft))
                .p_y(px(8))
                .p_x(px(12))
                .min_w(px(0))
                .overflow_hidden()
                .text_color(rgb(p.danger))
                .truncate()
                .on_hover(cx.listener<bool>(
                    [](WorkspaceView& v, const bool& inside, Window&, Context<WorkspaceView>& cx) {
                      // Only a change of the flag asks for a redraw. Going from false to true
                      // stores it and notifies; a second true returns here.
                      if (v.profile_message_hovered == inside) return;
                      v.profile_message_hovered = inside;
                      cx.notify();
                    }))
                .child(text(message));
  // The tip exists only in a tree built while the flag is set, so it appears with the redraw that
  // the hover listener asked for. Unlike the box it wraps, at up to 480 px, and sits 6 px below
  // the box's lower left corner.
  if (view.profile_message_hovered) {
    box.child(overlay(tip_box(p, "profile-message-tip")
                          .max_w(px(480))
                          .wrap()
                          .text_color(rgb(p.danger))
                          .child(text(message)))
                  .attach(Corner::BottomLeft)
                  .offset({0, 6}));
  }
  return box;
}

}  // namespace

AnyElement profile_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                          Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  // signed_in is tested first, so a login or register mode left in the snapshot cannot show in the
  // subtitle of a signed-in user. Signed out with kDialogRegister, the subtitle joins kGuest and
  // kRegisterMode; a mode that is neither form falls back to kAccountMode.
  std::string_view mode = s.signed_in                         ? tx::kAccountMode.in(ru)
                          : s.account_mode == kDialogRegister ? tx::kRegisterMode.in(ru)
                          : s.account_mode == kDialogLogin    ? tx::kLoginMode.in(ru)
                                                              : tx::kAccountMode.in(ru);
  std::string subtitle = std::string(s.signed_in ? tx::kAuthenticated.in(ru) : tx::kGuest.in(ru)) +
                         " · " + std::string(mode);
  Div card = div()
                 .id("profile-card")
                 .m_t(px(16))
                 .rounded(8)
                 .border()
                 .border_color(rgb(p.border))
                 .bg(rgb(p.bg_raised))
                 .p(px(16))
                 .flex_col()
                 .child(s.signed_in ? account_view(s, cx) : sign_in_form(s, view, cx));
  // The message goes into the card after the form or account rows, so it shows in both states and
  // takes no room when there is none.
  if (s.account_message) card.child(account_message_box(p, *s.account_message, view, cx));
  Div content =
      div()
          .size_full()
          .flex_col()
          .child(dialog_header(
              p, cx, tx::kProfileCaption, tx::kProfileTitle.in(ru), subtitle, 18,
              [](WorkspaceView& v, Context<WorkspaceView>& cx) { v.close_account_dialog(cx); }))
          .child(dialog_body("profile-modal-body", view).child(std::move(card)));
  return modal_frame(cx, p, 820, 620, std::move(content));
}

}  // namespace vy::app
