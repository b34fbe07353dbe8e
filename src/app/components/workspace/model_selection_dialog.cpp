// The model selection dialog: one tab per provider of the gateway's catalogue, then the current
// provider's models.
#include <string>

#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_texts.h"
#include "core/support/visible_name.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

// Defined in chat_history_dialog.cpp. It has to stay outside the unnamed namespace below, where it
// would declare a different function and fail to link.
Div empty_card(const ThemePalette& p, std::string_view message);

namespace {

// Every kind but Ollama is labelled "DeepSeek", the same split as default_model in
// dialog_handlers.cpp; a new provider kind has to be added in both.
std::string_view provider_label(ProviderKind kind) {
  return kind == ProviderKind::Ollama ? "Ollama" : "DeepSeek";
}

// The catalogue's providers in order of first appearance; the current one alone when it is empty.
std::vector<ProviderKind> catalogue_providers(const WorkspaceSnapshot& s) {
  std::vector<ProviderKind> providers;
  for (const AllowedModel& entry : s.models) {
    // A linear search keeps the catalogue's order, which a set would lose. Entries for DeepSeek,
    // Ollama and DeepSeek give two tabs, DeepSeek first.
    if (std::find(providers.begin(), providers.end(), entry.provider) == providers.end()) {
      providers.push_back(entry.provider);
    }
  }
  // Keeps the row of tabs from being empty: the current provider gets one, drawn as selected,
  // above the card that says there are no models.
  if (s.models.empty()) providers.push_back(s.provider_kind);
  return providers;
}

}  // namespace

// The tabs and the list both depend on the snapshot's current provider. Clicking a tab changes
// that provider in the settings, and the list follows when the dialog is rebuilt from a new
// snapshot; no separate tab state is kept.
AnyElement model_selection_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                                  Context<WorkspaceView>& cx) {
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  Div tabs = div().id("assistant-model-modal-tabs").flex().flex_wrap().gap(px(8));
  for (ProviderKind kind : catalogue_providers(s)) {
    // When the catalogue has entries but none for the current provider, no tab is selected and the
    // list below is empty.
    const bool selected = kind == s.provider_kind;
    tabs.child(
        div()
            .h(px(34))
            .p_x(px(12))
            .rounded(8)
            .border()
            .border_color(rgb(selected ? p.accent : p.border))
            .bg(rgb(selected ? p.accent : p.bg))
            .text_color(rgb(selected ? p.bg : p.text_secondary))
            .cursor_pointer()
            .hover([&](HoverStyle& h) {
              h.background = rgb(selected ? p.accent_strong : p.bg_raised);
            })
            .flex()
            .items_center()
            .justify_center()
            .on_mouse_down(MouseButton::Left,
                           cx.listener<MouseDownEvent>(
                               [models = s.models, kind](WorkspaceView& v, const MouseDownEvent&,
                                                         Window&, Context<WorkspaceView>& cx) {
                                 // Each tab's listener owns a copy of the models, since the
                                 // snapshot may be gone by the time of the click. The method needs
                                 // them to find the provider's first model.
                                 v.choose_assistant_provider(models, kind, cx);
                               }))
            .child(text(std::string(provider_label(kind)))));
  }
  Div list = div().id("assistant-model-modal-list").flex_col().gap(px(8));
  // Counts the rows drawn, not the entries seen, so the ids run without gaps. With Ollama "a",
  // DeepSeek "b" and DeepSeek "c" and DeepSeek current, "b" is model-row-0 and "c" is model-row-1.
  std::size_t rows = 0;
  for (const AllowedModel& entry : s.models) {
    if (entry.provider != s.provider_kind) continue;
    // Compares the catalogue's own name, not the drawn one. A model that is set but not in the
    // catalogue leaves every row unselected.
    const bool selected = entry.model == s.provider_model;
    list.child(div()
                   .id("model-row-" + std::to_string(rows++))
                   .rounded(8)
                   .border()
                   .border_color(rgb(selected ? p.accent : p.border))
                   .bg(rgb(selected ? p.bg_raised : p.bg_surface))
                   .p_y(px(8))
                   .p_x(px(12))
                   .cursor_pointer()
                   .hover([&](HoverStyle& h) { h.background = rgb(p.bg_raised); })
                   .text_size(px(12))
                   .font_weight(600)
                   .text_color(rgb(p.text))
                   .min_w(px(0))
                   .overflow_hidden()
                   .truncate()
                   .on_mouse_down(MouseButton::Left,
                                  cx.listener<MouseDownEvent>(
                                      [model = entry.model](WorkspaceView& v, const MouseDownEvent&,
                                                            Window&, Context<WorkspaceView>& cx) {
                                        // Passes on the name exactly as the catalogue gave it;
                                        // visible_name is for drawing only, and its result must
                                        // not end up in the settings.
                                        v.choose_assistant_model(model, cx);
                                      }))
                   // A name the catalogue sent, drawn so that none reads as another.
                   .child(text(visible_name(entry.model))));
  }
  // Covers both an empty catalogue and one that has models for other providers only, which a test
  // of s.models would miss.
  if (rows == 0) list.child(empty_card(p, tx::kNoModels.in(ru)));
  // Tabs and list are both inside the scrolling body, so the tabs scroll away with a long list
  // while the header stays.
  Div content =
      div()
          .size_full()
          .flex_col()
          .child(dialog_header(
              p, cx, tx::kAssistantCaption, tx::kModelTitle.in(ru), tx::kModelSubtitle.in(ru), 18,
              [](WorkspaceView& v, Context<WorkspaceView>& cx) { v.close_assistant_dialogs(cx); }))
          .child(dialog_body("assistant-model-modal-body", view)
                     .gap(px(12))
                     .child(std::move(tabs))
                     .child(std::move(list)));
  return modal_frame(cx, p, 620, 620, std::move(content));
}

}  // namespace vy::app
