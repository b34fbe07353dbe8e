/*
 * Builds the body of the Assistant tab from a settings snapshot and changes no setting itself.
 * assistant_tab_body chooses between an access notice, an empty-catalogue notice and the two
 * working cards. A press on a provider or model chip calls back into SettingsView, which writes
 * and saves the choice and asks for a redraw. The highlight is read from the snapshot, so it moves
 * only when the tab is built again from a newer one.
 */
#include "app/components/settings/assistant_tab.h"

#include "app/components/settings/provider_choice.h"
#include "app/components/settings/settings_elements.h"
#include "app/components/settings/settings_texts.h"

namespace vy::app {

using namespace ui;

namespace {

// The element id is made from the display name, so two providers need different names to keep
// their ids apart. The press handler captures the kind by value, as it runs after this function
// has returned.
AnyElement provider_chip(const ThemePalette& p, Context<SettingsView>& cx, ProviderKind kind,
                         bool selected) {
  return div()
      .id("settings-provider-" + std::string(provider_display_name(kind)))
      .p_x(rems(0.75f))
      .p_y(rems(0.25f))
      .rounded(8)
      .border(1)
      .cursor_pointer()
      .border_color(rgb(selected ? p.accent : p.border))
      .bg(rgb(selected ? p.accent_soft : p.bg_raised))
      .text_color(rgb(selected ? p.accent : p.text))
      .hover([&](HoverStyle& h) {
        // These are the resting colours of a selected chip, so only an unselected one changes
        // colour under the pointer.
        h.background = rgb(selected ? p.accent_soft : p.bg_selected);
        h.border_color = rgb(selected ? p.accent : p.border_strong);
      })
      .on_mouse_down(
          MouseButton::Left,
          settings_press(cx, [kind](SettingsView& view,
                                    Context<SettingsView>& cx) { view.select_provider(kind, cx); }))
      .child(std::string(provider_display_name(kind)));
}

// The id comes from the position in the list, so the first chip is "settings-model-0" whichever
// provider is shown; it does not identify the model.
AnyElement model_chip(const ThemePalette& p, Context<SettingsView>& cx, std::size_t index,
                      const AllowedModel& entry, bool selected) {
  return div()
      .id("settings-model-" + std::to_string(index))
      .p_x(rems(0.5f))
      .p_y(rems(0.375f))
      .rounded(6)
      .border(1)
      .cursor_pointer()
      .border_color(rgb(selected ? p.accent : p.border))
      .bg(rgb(selected ? p.bg_raised : p.bg))
      .text_color(rgb(selected ? p.accent : p.text))
      .hover([&](HoverStyle& h) { h.background = rgb(p.bg_raised); })
      .on_mouse_down(MouseButton::Left,
                     settings_press(cx,
                                    [entry](SettingsView& view, Context<SettingsView>& cx) {
                                      // The handler holds its own copy of the entry, because the
                                      // vector behind the reference is local to providers_card and
                                      // gone by the time of a press. Provider and model are passed
                                      // together, and select_model sets both under one write lock.
                                      view.select_model(entry.provider, entry.model, cx);
                                    }))
      .child(entry.model);
}

AnyElement providers_card(const SettingsSnapshot& s, Context<SettingsView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.russian;
  Div provider_row = div().flex().flex_wrap().gap(rems(0.25f));
  // If the current provider is not among these kinds, no chip is highlighted.
  for (ProviderKind kind : catalogue_provider_kinds(s.catalogue)) {
    provider_row.child(provider_chip(p, cx, kind, kind == s.provider.kind));
  }
  Div model_column =
      div().flex_col().child(div()
                                 .p_b(rems(0.25f))
                                 .text_size(px(11))
                                 .text_color(rgb(p.text_secondary))
                                 .child(std::string(settings_text(SettingsText::ModelsLabel, ru))));
  const std::vector<AllowedModel> models = catalogue_models_of(s.catalogue, s.provider.kind);
  // A catalogue that has entries can still hold none for the current provider; a line of text then
  // stands in for the list.
  if (models.empty()) {
    model_column.child(
        div()
            .text_size(px(12))
            .text_color(rgb(p.text_secondary))
            .child(std::string(settings_text(SettingsText::NoModelsForProvider, ru))));
  } else {
    Div list = div().flex_col().gap(rems(0.25f));
    for (std::size_t i = 0; i < models.size(); ++i) {
      // Comparing the name alone is enough because the list was requested for one provider. A
      // saved model missing from the list leaves every chip unselected.
      list.child(model_chip(p, cx, i, models[i], models[i].model == s.provider.model));
    }
    model_column.child(std::move(list));
  }
  return settings_section(p, settings_text(SettingsText::ProvidersTag, ru),
                          std::string(settings_text(SettingsText::ProvidersTitle, ru)),
                          std::string(settings_text(SettingsText::ProvidersDescription, ru)),
                          div()
                              .flex_col()
                              .gap(rems(0.75f))
                              .child(std::move(provider_row))
                              .child(std::move(model_column)));
}

// The card attaches no save handler of its own: the text reaches the provider settings through
// SettingsView::apply_assistant_settings, which trims it first.
AnyElement instruction_card(const SettingsSnapshot& s, const Entity<TextInput>& input) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.russian;
  return settings_section(p, settings_text(SettingsText::InstructionTag, ru),
                          std::string(settings_text(SettingsText::InstructionTitle, ru)),
                          std::string(settings_text(SettingsText::InstructionDescription, ru)),
                          div()
                              .id("settings-instruction-box")
                              .flex_col()
                              .h(px(120))
                              .border(1)
                              .border_color(rgb(p.border))
                              .rounded(8)
                              .bg(rgb(p.bg_raised))
                              .child(input));
}

}  // namespace

AnyElement assistant_tab_body(const SettingsSnapshot& s, const Entity<TextInput>& instruction_input,
                              Context<SettingsView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.russian;
  // Tested before the catalogue, so a signed-out user whose catalogue is also empty is told about
  // access.
  if (!s.signed_in) {
    return div().child(
        settings_section(p, settings_text(SettingsText::AccessTag, ru),
                         std::string(settings_text(SettingsText::AccessTitle, ru)),
                         settings_text(SettingsText::AccessDescription, ru, s.store_file),
                         settings_notice(p, settings_text(SettingsText::AccessNotice, ru))));
  }
  // Returning here withholds the instruction card too, so the tab offers no prompt editing while
  // the catalogue is empty.
  if (s.catalogue.empty()) {
    return div().child(
        settings_section(p, settings_text(SettingsText::CatalogTag, ru),
                         std::string(settings_text(SettingsText::CatalogTitle, ru)),
                         std::string(settings_text(SettingsText::CatalogDescription, ru)),
                         settings_notice(p, settings_text(SettingsText::CatalogEmpty, ru))));
  }
  return div()
      .flex_col()
      .gap(rems(1))
      .child(providers_card(s, cx))
      .child(instruction_card(s, instruction_input));
}

}  // namespace vy::app
