/*
 * Builds the Interface tab from a settings snapshot: theme and language cards in one row, with the
 * updates card beneath. Colours, texts, the chosen theme, the auto-check flag and the version line
 * come from the snapshot, while the highlighted language, the update button's label and the update
 * status are taken from the live AppState during the same drawing. Nothing here changes state.
 * Each press goes through settings_press to a SettingsView method, and the controls show the
 * result once the view is drawn again with a fresh snapshot.
 */
#include "app/components/settings/interface_tab.h"

#include "app/components/settings/settings_elements.h"
#include "app/components/settings/settings_texts.h"
#include "app/state/update_ops.h"

namespace vy::app {

using namespace ui;

namespace {

using Action = std::function<void(SettingsView&, Context<SettingsView>&)>;

// The controls' shared box: padding, radius, border, pointer.
Div control(std::string id) {
  // Returned as an unfinished Div so that each caller adds its own colours, hover style, press
  // action and label.
  return div()
      .id(std::move(id))
      .p_x(rems(0.75f))
      .p_y(rems(0.25f))
      .rounded(8)
      .border(1)
      .cursor_pointer();
}

// A theme or language option; the auto-check switch differs only in its "off" label colour.
AnyElement toggle_chip(const ThemePalette& p, Context<SettingsView>& cx, std::string id,
                       std::string label, bool on, std::uint32_t off_text, Action action) {
  // A chip that is on keeps accent_soft under the pointer, so hovering changes the background only
  // of chips that are off. The state is shown by colour alone; a caller that wants words for it
  // must pass them in the label.
  return control(std::move(id))
      .border_color(rgb(on ? p.accent : p.border))
      .bg(rgb(on ? p.accent_soft : p.bg_raised))
      .text_color(rgb(on ? p.accent : off_text))
      .hover([&](HoverStyle& h) { h.background = rgb(on ? p.accent_soft : p.bg_selected); })
      .on_mouse_down(MouseButton::Left, settings_press(cx, std::move(action)))
      .child(std::move(label));
}

// Compares the stored mode with "light" and "dark" exactly, so any other stored value leaves both
// chips unhighlighted. Pressing the chip that is already on still runs choose_theme.
AnyElement theme_card(const SettingsSnapshot& s, Context<SettingsView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.russian;
  // The press lambda keeps the bare pointer, not a copy of the text, and runs long after this
  // function has returned. That works because the callers below pass string literals, which live
  // as long as the program; a pointer into a local std::string would dangle.
  auto option = [&](const char* mode, SettingsText label) {
    return toggle_chip(
        p, cx, std::string("settings-theme-") + mode, std::string(settings_text(label, ru)),
        s.theme_mode == mode, p.text_secondary,
        [mode](SettingsView& view, Context<SettingsView>& cx) { view.choose_theme(mode, cx); });
  };
  return settings_section(p, settings_text(SettingsText::AppearanceTag, ru),
                          std::string(settings_text(SettingsText::ThemeTitle, ru)),
                          std::string(settings_text(SettingsText::ThemeDescription, ru)),
                          div()
                              .flex()
                              .gap(rems(0.5f))
                              .child(option("light", SettingsText::ThemeLight))
                              .child(option("dark", SettingsText::ThemeDark)));
}

// Two language flags are at work: s.russian picks the language of the texts, and russian_option
// picks the highlighted chip. Since the second chip takes the negation, exactly one is
// highlighted. A stored "ru" highlights the Russian chip although pressing it passes "ru-RU", and
// a stored "de" highlights the English one.
AnyElement language_card(const SettingsSnapshot& s, bool russian_option,
                         Context<SettingsView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.russian;
  auto option = [&](const char* locale, SettingsText label, bool selected) {
    return toggle_chip(p, cx, std::string("settings-language-") + locale,
                       std::string(settings_text(label, ru)), selected, p.text_secondary,
                       [locale](SettingsView& view, Context<SettingsView>& cx) {
                         view.choose_language(locale, cx);
                       });
  };
  return settings_section(p, settings_text(SettingsText::LanguageTag, ru),
                          std::string(settings_text(SettingsText::LanguageTitle, ru)),
                          std::string(settings_text(SettingsText::LanguageDescription, ru)),
                          div()
                              .flex()
                              .gap(rems(0.5f))
                              .child(option("ru-RU", SettingsText::LanguageRussian, russian_option))
                              .child(option("en", SettingsText::LanguageEnglish, !russian_option)));
}

AnyElement updates_card(const SettingsSnapshot& s, const AppState& state,
                        Context<SettingsView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.russian;
  // The label itself changes with the flag, and the off colour is the stronger p.text that this
  // switch uses in place of the chips' p.text_secondary.
  AnyElement auto_check = toggle_chip(
      p, cx, "settings-auto-check",
      std::string(
          settings_text(s.auto_check ? SettingsText::AutoCheckOn : SettingsText::AutoCheckOff, ru)),
      s.auto_check, p.text,
      [](SettingsView& view, Context<SettingsView>& cx) { view.toggle_auto_update(cx); });
  // Built on control rather than toggle_chip because the button has no on state; its label comes
  // from the update state.
  AnyElement update_button =
      control("settings-update-button")
          .border_color(rgb(p.border))
          .bg(rgb(p.bg_raised))
          .text_color(rgb(p.text_secondary))
          .hover([&](HoverStyle& h) {
            h.background = rgb(p.bg_selected);
            h.border_color = rgb(p.border_strong);
          })
          .on_mouse_down(MouseButton::Left,
                         settings_press(cx,
                                        [](SettingsView& view, Context<SettingsView>& cx) {
                                          // The choice between checking and installing is made
                                          // from the update state at the moment of the press, not
                                          // from the label that was drawn.
                                          view.check_or_install_update(cx);
                                        }))
          .child(update_button_label(state));
  return settings_section(p, settings_text(SettingsText::UpdatesTag, ru),
                          std::string(settings_text(SettingsText::UpdatesTitle, ru)),
                          std::string(settings_text(SettingsText::UpdatesDescription, ru)),
                          div()
                              .flex_col()
                              .gap(rems(0.5f))
                              .child(div()
                                         .flex()
                                         .p_t(rems(0.25f))
                                         .gap(rems(0.5f))
                                         .child(std::move(auto_check))
                                         .child(std::move(update_button)))
                              .child(div()
                                         .id("settings-version-line")
                                         .p_t(rems(0.5f))
                                         .text_size(px(11))
                                         .text_color(rgb(p.text_secondary))
                                         .child(settings_version_line(s)))
                              .child(div()
                                         .id("settings-update-status")
                                         .text_size(px(11))
                                         .text_color(rgb(p.text_secondary))
                                         .child(update_status_text(state))));
}

}  // namespace

// The extra arguments select the formatting overload, which fills the two "{}" of VersionLine in
// order. With current version 1.4.0 and no latest version known, the English line reads "Current:
// 1.4.0  |  Latest: -".
std::string settings_version_line(const SettingsSnapshot& s) {
  return settings_text(SettingsText::VersionLine, s.russian, s.current_version,
                       s.latest_version.value_or("-"));
}

AnyElement interface_tab_body(const SettingsSnapshot& s, const AppState& state,
                              Context<SettingsView>& cx) {
  // Only the bool outlives this statement; the read lock is a temporary that ends here, before the
  // cards are built and updates_card reads the state again.
  const bool russian_option = settings_russian(state.provider_settings.read()->locale);
  return div()
      .flex_col()
      .gap(rems(1))
      .child(div()
                 .flex()
                 .gap(rems(1))
                 .child(div().flex_col().flex_1().child(theme_card(s, cx)))
                 .child(div().flex_col().flex_1().child(language_card(s, russian_option, cx))))
      .child(updates_card(s, state, cx));
}

}  // namespace vy::app
