/*
 * Builds the header's element tree from a HeaderInputs value and the palette. Small helpers make
 * the badges, chips and square buttons, and header_control_row puts them together into one
 * wrapping row. Each button's press goes through on_press, which calls a method of ArchMapView and
 * then notifies the context. Nothing is kept here between calls, so what a control shows as active
 * comes from the inputs, not from the press itself.
 */
#include "app/components/arch_map/map_header.h"

#include <cmath>

#include "app/components/arch_map/arch_map_view.h"

namespace vy::app {

namespace {

using namespace ui;

using Press = std::function<void(ArchMapView&)>;

// Wraps a plain action on the view as a mouse listener, dropping the event and window. The inner
// cx is the one passed at press time; the outer one is not captured, so it need not outlive the
// building of the header. The notification follows every press, even one that changed nothing.
Listener<MouseDownEvent> on_press(Context<ArchMapView>& cx, Press press) {
  return cx.listener<MouseDownEvent>([press = std::move(press)](ArchMapView& view,
                                                                const MouseDownEvent&, Window&,
                                                                Context<ArchMapView>& cx) {
    press(view);
    cx.notify();
  });
}

// Returned as a Div so that callers can go on chaining. It sets no text colour; callers set that
// on the child they put in.
Div badge(const ThemePalette& p) {
  return div()
      .h(px(24))
      .p_x(px(8))
      .rounded(6)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .flex()
      .items_center()
      .text_size(px(10));
}

// A layer chip or a mode button: the same element, compared with another value.
AnyElement chip(const ThemePalette& p, std::string id, bool active, std::string_view label,
                Listener<MouseDownEvent> listener) {
  // The label is copied into a string because a string_view does not own its text. The hover
  // callback captures the parameters by reference, so it has to run before this function returns.
  return div()
      .id(std::move(id))
      .h(px(24))
      .p_x(px(8))
      .rounded(6)
      .border(1)
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .border_color(rgb(active ? p.accent : p.border))
      .bg(rgb(active ? p.accent_soft : p.bg_raised))
      .text_color(rgb(active ? p.accent : p.text_secondary))
      .hover([&](HoverStyle& h) {
        // An active chip turns from the soft accent to the full one under the pointer, and its
        // text takes the background colour to stay readable on it.
        h.background = rgb(active ? p.accent : p.bg_selected);
        h.border_color = rgb(active ? p.accent_strong : p.border_strong);
        h.text_color = rgb(active ? p.bg : p.text);
      })
      .on_mouse_down(MouseButton::Left, std::move(listener))
      .child(div().text_size(px(10)).font_weight(500).child(std::string(label)));
}

// Sets shape and size without colours; each caller adds its own, since the toggles colour theirs
// by state.
Div square(std::string id) {
  return div()
      .id(std::move(id))
      .size(px(24))
      .rounded(6)
      .border(1)
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer();
}

// The sign of step gives the direction, so one helper serves both zoom buttons. The step is
// captured by value because the press comes after this call has returned.
AnyElement zoom_button(const ThemePalette& p, Context<ArchMapView>& cx, std::string id,
                       std::string_view label, float step) {
  return square(std::move(id))
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .text_color(rgb(p.text))
      .hover([&](HoverStyle& h) {
        h.background = rgb(p.bg_selected);
        h.border_color = rgb(p.border_strong);
      })
      .on_mouse_down(MouseButton::Left, on_press(cx, [step](ArchMapView& v) { v.zoom_step(step); }))
      .child(div().text_size(px(12)).font_weight(500).child(std::string(label)));
}

// The member pointer lets one helper serve all three panels. active is only what gets drawn, while
// flag names the member handed to toggle_panel, so a caller must pass both for the same panel.
AnyElement panel_toggle(const ThemePalette& p, Context<ArchMapView>& cx, std::string id,
                        bool active, std::string icon, bool ArchMapView::*flag) {
  return square(std::move(id))
      .border_color(rgb(active ? p.accent : p.border))
      .bg(rgb(active ? p.accent_soft : p.bg_raised))
      .text_color(rgb(active ? p.accent : p.text_secondary))
      .hover([&](HoverStyle& h) {
        h.background = rgb(p.bg_selected);
        h.border_color = rgb(active ? p.accent_strong : p.border_strong);
        h.text_color = rgb(active ? p.accent : p.text);
      })
      .on_mouse_down(MouseButton::Left,
                     on_press(cx, [flag](ArchMapView& v) { v.toggle_panel(flag); }))
      .child(
          svg(std::move(icon)).size(px(10)).text_color(rgb(active ? p.accent : p.text_secondary)));
}

}  // namespace

// Ties go to the even number: 0.625 gives 62.5 and "62%", while 0.375 gives 37.5 and "38%".
std::string zoom_badge_text(float z) {
  // nearbyint rounds in the current mode, which is to nearest with halves to even.
  return std::to_string(static_cast<long>(std::nearbyint(z * 100.0f))) + "%";
}

MapText hint_text(ArchMapMode mode, bool safe_mode, std::size_t shown, std::size_t visible) {
  // FullMap ignores both counts, so a cut by the cap is not mentioned in that mode.
  if (mode == ArchMapMode::FullMap) {
    return safe_mode ? MapText::HintSafeMode : MapText::HintFullProject;
  }
  // cap_visible_nodes returns a small enough shown set unchanged, so the two counts differ only
  // after a cut.
  return visible < shown ? MapText::HintReducedSlice : MapText::HintPlain;
}

AnyElement header_control_row(const HeaderInputs& in, const ThemePalette& p,
                              Context<ArchMapView>& cx) {
  const bool ru = in.russian;
  Div title_group =
      div()
          .flex()
          .flex_wrap()
          .items_center()
          .gap(px(8))
          .child(div()
                     .text_size(px(11))
                     .text_color(rgb(p.accent))
                     .child(std::string(map_text(MapText::SectionLabel, ru))))
          .child(badge(p).child(div().font_weight(500).text_color(rgb(p.text)).child(in.title)))
          .child(badge(p).child(div().text_color(rgb(p.text_secondary)).child(in.scope)));

  // The enum's number makes the element id, which keeps the two buttons' ids distinct. The press
  // handler copies m, as it outlives this lambda's call.
  auto mode_button = [&](ArchMapMode m, MapText label) {
    return chip(p, "arch-map-mode-" + std::to_string(static_cast<int>(m)), in.mode == m,
                map_text(label, ru), on_press(cx, [m](ArchMapView& v) { v.set_map_mode(m); }));
  };
  // The first badge counts the nodes and edges of the whole scope, before the filter and the cap.
  Div controls =
      div()
          .flex()
          .items_center()
          .gap(px(4))
          .child(badge(p).child(div()
                                    .text_color(rgb(p.text_secondary))
                                    .child(std::to_string(in.scoped_nodes) + " / " +
                                           std::to_string(in.scoped_edges))))
          .child(mode_button(ArchMapMode::Context, MapText::ModeContext))
          .child(mode_button(ArchMapMode::FullMap, MapText::ModeFullMap))
          .child(zoom_button(p, cx, "arch-map-zoom-out", map_text(MapText::ZoomOut, ru),
                             -ZOOM_BUTTON_STEP))
          .child(badge(p).justify_center().child(
              div().text_color(rgb(p.text_secondary)).child(zoom_badge_text(in.z))))
          .child(zoom_button(p, cx, "arch-map-zoom-in", map_text(MapText::ZoomIn, ru),
                             ZOOM_BUTTON_STEP))
          .child(
              square("arch-map-reset")
                  .border_color(rgb(p.border))
                  .bg(rgb(p.bg_raised))
                  .text_color(rgb(p.text_secondary))
                  .hover([&](HoverStyle& h) {
                    h.background = rgb(p.bg_selected);
                    h.border_color = rgb(p.border_strong);
                    h.text_color = rgb(p.text);
                  })
                  .on_mouse_down(MouseButton::Left,
                                 on_press(cx, [](ArchMapView& v) { v.reset_view(); }))
                  .child(svg("icons/refresh.svg").size(px(10)).text_color(rgb(p.text_secondary))));

  // The order must follow the numeric values of ArchLayerFilter, because the index of a label is
  // cast to the filter its chip sets.
  static constexpr MapText kChipLabels[] = {MapText::FilterAll, MapText::FilterData,
                                            MapText::LaneApi,   MapText::LaneUi,
                                            MapText::LaneCode,  MapText::LaneFiles};
  Div chips = div().flex().flex_wrap().gap(px(4));
  // The bound must match the length of kChipLabels.
  for (int i = 0; i < 6; ++i) {
    const auto filter = static_cast<ArchLayerFilter>(i);
    // Compared with the effective filter, not the chosen one: in safe mode with All chosen, the
    // Files chip is lit.
    chips.child(chip(p, "arch-map-layer-" + std::to_string(i), in.effective_filter == filter,
                     map_text(kChipLabels[i], ru),
                     on_press(cx, [filter](ArchMapView& v) { v.set_layer_filter(filter); })));
  }

  // Each call pairs an input flag with the view member of the same name; mixing them up would
  // light one panel's button and toggle another.
  Div toggles = div()
                    .flex()
                    .items_center()
                    .gap(px(4))
                    .child(panel_toggle(p, cx, "arch-map-toggle-slice", in.show_slice_summary,
                                        "icons/info.svg", &ArchMapView::show_slice_summary))
                    .child(panel_toggle(p, cx, "arch-map-toggle-legend", in.show_legend,
                                        "icons/references.svg", &ArchMapView::show_legend))
                    .child(panel_toggle(p, cx, "arch-map-toggle-inspector", in.show_inspector,
                                        "icons/definition.svg", &ArchMapView::show_inspector));

  return div()
      .flex()
      .flex_wrap()
      .items_center()
      .justify_between()
      .gap(px(8))
      // Wraps too: in a narrow centre column the title and the controls take two lines rather
      // than running out of the header.
      .child(div()
                 .flex()
                 .flex_wrap()
                 .items_center()
                 .gap(px(8))
                 .child(std::move(title_group))
                 .child(std::move(controls)))
      .child(std::move(chips))
      .child(std::move(toggles));
}

// Separate from the control row, so the caller places it. It needs the shown and visible counts of
// the same frame for the hint to be right.
AnyElement hint_chip(const HeaderInputs& in, const ThemePalette& p) {
  return badge(p).child(
      div()
          .text_color(rgb(p.text_secondary))
          .child(std::string(
              map_text(hint_text(in.mode, in.safe_mode, in.shown, in.visible), in.russian))));
}

}  // namespace vy::app
