/*
 * Creates the settings view and draws it as a fixed header with the tab buttons, a scrolling body
 * and a fixed footer with the Apply button. Creation loads the saved system instruction into a
 * text input and listens for its submission. Each drawing takes one snapshot of the state, lets
 * the active tab build the body from it, and wraps the frame around the result. Submitting the
 * input and pressing Apply both end in apply_assistant_settings. The AppState is shared with the
 * rest of the program, while the active tab, the input and the scroll handle belong to the view.
 */
#include "app/components/settings/settings_view.h"

#include "app/components/settings/assistant_tab.h"
#include "app/components/settings/interface_tab.h"
#include "app/components/settings/settings_elements.h"
#include "app/components/settings/settings_snapshot.h"
#include "app/components/settings/settings_texts.h"
#include "app/state/account_ops.h"

namespace vy::app {

using namespace ui;

namespace {

Entity<TextInput> new_instruction_input(bool russian, Window& window, App& app) {
  return TextInput::create(
      window, app, std::string(settings_text(SettingsText::InstructionPlaceholder, russian)));
}

// The callback moves the text out of this function's parameter, so it is good for a single run.
void set_input_text(const Entity<TextInput>& input, App& app, std::string text) {
  input.update(app,
               [&](TextInput& in, Context<TextInput>& cx) { in.set_text(std::move(text), cx); });
}

}  // namespace

Entity<SettingsView> SettingsView::create(Window& window, App& app,
                                          std::shared_ptr<AppState> state) {
  return app.new_entity<SettingsView>([&](Context<SettingsView>& cx) {
    // Copies the whole settings record, so the read lock is gone before the input is created and
    // filled.
    const ProviderSettings saved = *state->provider_settings.read();
    // The placeholder's language is fixed here, for the view's whole life.
    Entity<TextInput> input = new_instruction_input(settings_russian(saved.locale), window, app);
    // Filled before the subscription below exists, so nothing this first fill may emit reaches
    // on_instruction_input_event.
    set_input_text(input, app, saved.system_prompt);
    SettingsView view;
    // The view stores this subscription, so the callback holds only a weak handle to the view; a
    // strong one could make the view keep itself alive.
    view.instruction_subscription = app.subscribe<TextInputEvent>(
        input.id(), [weak = cx.weak_entity()](const TextInputEvent& event, App& app) {
          weak.update(app, [&](SettingsView& self, Context<SettingsView>& cx) {
            self.on_instruction_input_event(event, cx);
          });
        });
    // Must come before the next statement, which moves the shared pointer away and leaves `state`
    // empty. Signed out, no catalogue is requested at creation.
    if (account_signed_in(*state)) refresh_allowed_models(state);
    view.state = std::move(state);
    view.instruction_input = std::move(input);
    return view;
  });
}

// Replaces whatever is in the input, including text not yet applied, with the stored instruction.
// The prompt is copied first so that the read lock ends before the input is updated.
void SettingsView::sync_instruction_input(App& app) {
  std::string prompt = state->provider_settings.read()->system_prompt;
  set_input_text(instruction_input, app, std::move(prompt));
}

void SettingsView::on_instruction_input_event(const TextInputEvent& event,
                                              Context<SettingsView>& cx) {
  // The lookup gives null for other kinds of event, so editing alone applies nothing.
  if (event.get<TextInputEvent::Submitted>() != nullptr) apply_assistant_settings(cx);
}

AnyElement SettingsView::render(Window&, Context<SettingsView>& cx) {
  // Taken once at the top so that header, body and footer share one palette and language. The
  // Interface tab also receives the live state, and what it reads there may be newer than the
  // snapshot.
  const SettingsSnapshot s = take_settings_snapshot(*state);
  const ThemePalette& p = *s.palette;
  const bool ru = s.russian;
  const bool assistant = active_tab == SettingsTab::Assistant;

  AnyElement body =
      assistant ? assistant_tab_body(s, instruction_input, cx) : interface_tab_body(s, *state, cx);

  Div header = div()
                   .flex_col()
                   .p_x(rems(1))
                   .p_t(rems(1))
                   .p_b(rems(0.5f))
                   .border_b(1)
                   .border_color(rgb(p.border))
                   .bg(rgb(p.bg_panel))
                   .child(div()
                              .text_size(px(10))
                              .text_color(rgb(p.text_muted))
                              .child(std::string(settings_text(SettingsText::ProductLine, ru))))
                   .child(div()
                              .p_t(rems(0.25f))
                              .text_size(px(18))
                              .font_weight(600)
                              .text_color(rgb(p.text))
                              .child(std::string(settings_text(SettingsText::PanelTitle, ru))))
                   .child(div()
                              .flex()
                              .p_t(rems(0.75f))
                              .gap(rems(0.5f))
                              .child(settings_option_button(
                                  p, cx, settings_text(SettingsText::TabAssistant, ru),
                                  SettingsTab::Assistant, assistant))
                              .child(settings_option_button(
                                  p, cx, settings_text(SettingsText::TabInterface, ru),
                                  SettingsTab::Interface, !assistant)));

  // The footer is drawn on both tabs, so Apply runs the assistant's settings action from the
  // Interface tab too.
  Div footer = div()
                   .flex()
                   .items_center()
                   .justify_end()
                   .p_x(rems(1))
                   .p_y(rems(0.5f))
                   .border_t(1)
                   .border_color(rgb(p.border))
                   .bg(rgb(p.bg_panel))
                   .gap(rems(0.5f))
                   .child(div()
                              .id("settings-apply")
                              .p_x(rems(0.75f))
                              .p_y(rems(0.25f))
                              .rounded(8)
                              .border(1)
                              .border_color(rgb(p.accent))
                              .bg(rgb(p.accent))
                              .text_color(rgb(p.bg))
                              .cursor_pointer()
                              .hover([&](HoverStyle& h) {
                                h.background = rgb(p.accent_strong);
                                h.border_color = rgb(p.accent_strong);
                              })
                              .on_mouse_down(
                                  MouseButton::Left,
                                  settings_press(cx,
                                                 [](SettingsView& view, Context<SettingsView>& cx) {
                                                   view.apply_assistant_settings(cx);
                                                 }))
                              .child(std::string(settings_text(SettingsText::Apply, ru))));

  // Header and footer sit outside the scrolling element and stay in view. The body takes the
  // remaining height, and its zero minimum lets it become smaller than its content, so long
  // content scrolls instead of pushing the footer out. The scroll handle is a member because the
  // elements are rebuilt on each drawing; both tabs share it.
  return div()
      .id("settings-root")
      .flex_col()
      .size_full()
      .bg(rgb(p.bg_sidebar))
      .child(std::move(header))
      .child(div()
                 .id("settings-scroll-body")
                 .flex_col()
                 .flex_1()
                 .min_h(px(0))
                 .overflow_y_scroll()
                 .track_scroll(scroll_handle)
                 .p_x(rems(1))
                 .p_y(rems(0.75f))
                 .bg(rgb(p.bg_sidebar))
                 .child(std::move(body)))
      .child(std::move(footer));
}

}  // namespace vy::app
