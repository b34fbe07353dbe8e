/*
 * Draws the card for a conversation without messages: title, description, scope, a wrapping row of
 * preset buttons and a closing line. The presets come from a constant table; empty_thread_card
 * resolves their texts in the UI language and gives each button the caller's send callback.
 */
#include "app/components/chat/panel/welcome_card.h"

#include <array>

#include "app/components/chat/panel/panel_colors.h"
#include "app/components/chat/panel/panel_texts.h"
#include "ui/text_element.h"

namespace vy::app {
namespace {

// Holds text ids instead of strings, so the table can be constexpr and the language is chosen at
// each draw.
struct Preset {
  PanelText label, prompt;
  ArchitectRequestKind kind;
};

// The buttons appear in this order. The array's size is deduced, so an entry added here gets its
// button with no other change.
constexpr std::array kPresets = {
    Preset{PanelText::PresetPlanLabel, PanelText::PresetPlanPrompt, ArchitectRequestKind::Plan},
    Preset{PanelText::PresetArchitectureLabel, PanelText::PresetArchitecturePrompt,
           ArchitectRequestKind::Chat},
    Preset{PanelText::PresetValidateLabel, PanelText::PresetValidatePrompt,
           ArchitectRequestKind::Chat},
};

}  // namespace

ui::Div empty_thread_card(const ThemePalette& palette, bool russian, const PresetSend& send) {
  using ui::div;
  using ui::px;
  using ui::rems;
  const PanelColors c = panel_colors(palette);
  auto text_of = [&](PanelText id) { return std::string(panel_text(id, russian)); };
  auto presets = div().flex_row().flex_wrap().gap(rems(0.5f)).p_t(rems(0.75f));
  for (const Preset& p : kPresets) {
    // child() adds to `presets` in place, so its result is not needed; the row is moved into the
    // card further down.
    presets.child(
        chat_preset_button(palette, panel_text(p.label, russian), text_of(p.prompt), p.kind, send));
  }
  // The card fills a narrow panel and stops growing at 360 px, where the outer row centres it.
  return div().flex_row().w_full().min_w(px(0)).min_h(px(0)).items_center().justify_center().child(
      div()
          .flex_col()
          .w_full()
          .max_w(px(360))
          .rounded(12)
          .border()
          .border_color(c.divider)
          .bg(c.surface)
          .p_y(rems(1))
          .p_x(rems(1.25f))
          .child(div()
                     .text_size(px(15))
                     .font_weight(600)
                     .text_color(c.text_primary)
                     .child(text_of(PanelText::WelcomeTitle)))
          .child(div()
                     .p_t(rems(0.5f))
                     .text_size(px(12))
                     .text_color(c.text_muted)
                     .child(ui::text(text_of(PanelText::WelcomeDescription))))
          .child(div()
                     .p_t(rems(0.5f))
                     .text_size(px(11))
                     .text_color(c.text_faint)
                     .child(ui::text(text_of(PanelText::WelcomeScope))))
          .child(std::move(presets))
          .child(div()
                     .p_t(rems(0.75f))
                     .text_size(px(11))
                     .text_color(c.text_faint)
                     .child(ui::text(text_of(PanelText::WelcomeClosing)))));
}

}  // namespace vy::app
