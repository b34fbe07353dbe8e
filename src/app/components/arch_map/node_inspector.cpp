/*
 * Builds the inspector panel for the selected node: its details, its relations in both directions,
 * and the paths its changes may spread along. inspector_content composes the panel from small
 * element helpers and receives the record, paths and instruction ready-made, so no graph search
 * happens here. Control flows back through map_listener, which reaches the map view by a weak
 * handle and lets a press select a node, clear the selection, open the source or ask the
 * assistant. The listeners carry copies of ids and strings, because they run after the building
 * call has returned.
 */
#include "app/components/arch_map/node_inspector.h"

#include "app/components/arch_map/arch_map_view.h"
#include "app/components/arch_map/map_texts.h"

namespace vy::app {

namespace {

using namespace ui;

// The box comes back without children and still open for chaining: callers add their content, and
// a relation row also adds its hover and listener.
Div bordered_box(const ThemePalette& p, float radius) {
  return div()
      .flex_col()
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .p(rems(0.75f))
      .rounded(radius);
}

// Fixes the size and the centring but sets only the width of the border. Its colour, the
// background and the hover are left to the caller, as accent_button and the close button show.
Div square_button(std::string id) {
  return div()
      .id(std::move(id))
      .size(px(28))
      .rounded(6)
      .border(1)
      .cursor_pointer()
      .flex()
      .items_center()
      .justify_center();
}

// Accent look with the accent hover.
Div accent_button(const ThemePalette& p, std::string id) {
  return square_button(std::move(id))
      .border_color(rgb(p.accent))
      .bg(rgb(p.accent_soft))
      .text_color(rgb(p.accent))
      .hover([&](HoverStyle& h) {
        h.background = rgb(p.accent);
        h.border_color = rgb(p.accent_strong);
        h.text_color = rgb(p.bg);
      });
}

// A press listener that runs f(view, event, window, cx) on the map view while it lives.
template <class F>
Listener<MouseDownEvent> map_listener(const MapHandle& map, F f) {
  // The handle and f are captured by value, since the listener outlives this call. For the same
  // reason f must own what it captures: a reference to a local of the building function would
  // dangle by the time of the press.
  return [map, f](const MouseDownEvent& e, Window& w, App& app) {
    map.update(app, [&](ArchMapView& v, Context<ArchMapView>& cx) { f(v, e, w, cx); });
  };
}

// Carries the node's id rather than a reference to its row or step, so a later press does not
// depend on the record or path it was built from. The notify follows select_node so that it
// announces the new selection, not the old one.
Listener<MouseDownEvent> select_listener(const MapHandle& map, std::uint32_t node_id) {
  return map_listener(
      map, [node_id](ArchMapView& v, const MouseDownEvent&, Window&, Context<ArchMapView>& cx) {
        v.select_node(node_id);
        cx.notify();
      });
}

// The top padding is in rems, which lets the first line stand further from the node title (0.5)
// than the lines after it (0.25).
AnyElement detail_line(const ThemePalette& p, MapText label, bool ru, std::string value,
                       float top) {
  // A long path wraps (cut between characters where it has no break) inside the panel.
  return div()
      .min_w(px(0))
      .p_t(rems(top))
      .text_size(px(11))
      .text_color(rgb(p.text_secondary))
      .child(std::string(map_text(label, ru)) + ": " + value);
}

AnyElement heading(const ThemePalette& p, MapText text, bool ru) {
  return div()
      .text_size(px(12))
      .font_weight(600)
      .text_color(rgb(p.text))
      .child(std::string(map_text(text, ru)));
}

AnyElement relations_section(const ThemePalette& p, MapText title,
                             const std::vector<RelationRow>& rows, bool ru, const MapHandle& map) {
  Div section = div().flex_col().p_t(rems(0.75f)).child(heading(p, title, ru));
  // An empty list keeps its heading and gets a box with the "0 relations" text, so both directions
  // are shown for each selection.
  if (rows.empty()) return std::move(section).child(empty_relations_element(p, ru));
  Div list = div().p_t(rems(0.5f)).flex_col().gap(px(8));
  // Rows past the cap are left out without a note: 12 relations give 8 rows. They appear in the
  // record's order, so whoever fills the record decides which ones are seen.
  for (std::size_t i = 0; i < rows.size() && i < MAX_RELATION_ROWS; ++i) {
    list.child(relation_row_element(rows[i], p, ru, map));
  }
  return std::move(section).child(std::move(list));
}

AnyElement path_card(const PropagationPath& path, const ThemePalette& p, bool ru,
                     const MapHandle& map) {
  // One chip per step, beginning with the selected node itself, since find_propagation_paths puts
  // it first. A long path wraps onto further lines, and pressing a chip moves the selection to
  // that step.
  Div steps = div().p_t(px(8)).flex().flex_wrap().gap(px(8));
  for (const PathStep& step : path.steps) {
    steps.child(div()
                    .h(px(28))
                    .p_x(rems(0.75f))
                    .rounded(6)
                    .border(1)
                    .border_color(rgb(p.border))
                    .bg(rgb(p.bg_surface))
                    .hover([&](HoverStyle& h) { h.background = rgb(p.bg_selected); })
                    .cursor_pointer()
                    .flex()
                    .items_center()
                    .justify_center()
                    .on_mouse_down(MouseButton::Left, select_listener(map, step.node_id))
                    .child(div()
                               .text_size(px(10))
                               .font_weight(500)
                               .text_color(rgb(p.text))
                               .child(step.title)));
  }
  // The header pairs the target layer with the edge labels. A path has one edge kind fewer than it
  // has steps, so four chips go with three labels and two arrows.
  return bordered_box(p, 6)
      .child(div()
                 .flex()
                 .justify_between()
                 .gap(rems(0.75f))
                 .child(div()
                            .text_size(px(10))
                            .text_color(rgb(p.accent))
                            .child(std::string(path_layer_label(path.layer, ru))))
                 .child(div()
                            .text_size(px(10))
                            .text_color(rgb(p.text_secondary))
                            .child(hop_text(path, ru))))
      .child(std::move(steps));
}

}  // namespace

// The codes are those of ArchLane for Database, Api and Ui. instruction_layer_name switches on the
// same codes but words layer 1 as "data", for use inside a sentence. A new target layer needs a
// case in both functions, or it shows as "-".
std::string_view path_layer_label(std::uint8_t layer, bool russian) {
  switch (layer) {
    case 1:
      return map_text(MapText::LaneDatabase, russian);
    case 2:
      return map_text(MapText::LaneApi, russian);
    case 3:
      return map_text(MapText::LaneUi, russian);
    default:
      return "-";
  }
}

std::optional<OpenTarget> open_target_of(const GraphNode& node) {
  // Without a target, inspector_content leaves the open-source button out altogether.
  if (!node.meta.file_path) return std::nullopt;
  OpenTarget target{*node.meta.file_path, 0, 0};
  // Without a span the zeros set above stay, so the target is the start of the file. Positions go
  // on counting from 0 here; location_text is what adds one for display.
  if (node.meta.source_span) {
    target.line = node.meta.source_span->start_line;
    target.column = node.meta.source_span->start_character;
  }
  return target;
}

std::string location_text(const GraphNode& node, bool russian) {
  if (!node.meta.source_span) return std::string(map_text(MapText::LocationUnknown, russian));
  const GraphSourceSpan& span = *node.meta.source_span;
  return std::to_string(static_cast<std::uint64_t>(span.start_line) + 1) + ":" +
         std::to_string(static_cast<std::uint64_t>(span.start_character) + 1);
}

std::string hop_text(const PropagationPath& path, bool russian) {
  std::string out;
  // The separator is added only once there is text before it, so a single hop has no arrow and a
  // path without edges gives an empty string. The kinds carry no direction, although the search
  // walks edges both ways.
  for (EdgeKind kind : path.edge_kinds) {
    if (!out.empty()) out += " -> ";
    out += edge_kind_label(kind, russian);
  }
  return out;
}

AnyElement relation_row_element(const RelationRow& row, const ThemePalette& p, bool russian,
                                const MapHandle& map) {
  // A missing path and an empty one look the same, both as "-", so the row keeps its three lines.
  const std::string file =
      row.file_path && !row.file_path->empty() ? *row.file_path : std::string("-");
  // The listener sits on the whole card, not just the title, and selects row.node_id.
  return bordered_box(p, 6)
      .cursor_pointer()
      .hover([&](HoverStyle& h) { h.background = rgb(p.bg_selected); })
      .on_mouse_down(MouseButton::Left, select_listener(map, row.node_id))
      .child(div()
                 .flex()
                 .justify_between()
                 .gap(rems(0.75f))
                 // Each line of the row's node ends in "…" where it is wider than the room the
                 // edge label leaves, never running under the label.
                 .child(div()
                            .flex_col()
                            .flex_1()
                            .min_w(px(0))
                            .overflow_hidden()
                            .child(div()
                                       .text_size(px(11))
                                       .font_weight(600)
                                       .text_color(rgb(p.text))
                                       .truncate()
                                       .child(row.title))
                            .child(div()
                                       .p_t(rems(0.25f))
                                       .text_size(px(10))
                                       .text_color(rgb(p.text_secondary))
                                       .truncate()
                                       .child(row.kind_label))
                            .child(div()
                                       .p_t(rems(0.25f))
                                       .text_size(px(10))
                                       .text_color(rgb(p.text_muted))
                                       .truncate()
                                       .child(file)))
                 .child(div()
                            .flex_shrink_0()
                            .text_size(px(10))
                            .text_color(rgb(p.accent))
                            .child(std::string(edge_kind_label(row.edge_kind, russian)))));
}

// Uses the frame of a relation row but has no hover, pointer cursor or listener, as there is
// nothing to select.
AnyElement empty_relations_element(const ThemePalette& p, bool russian) {
  return bordered_box(p, 6).child(div()
                                      .text_size(px(11))
                                      .text_color(rgb(p.text_secondary))
                                      .child(std::string(map_text(MapText::NoRelations, russian))));
}

AnyElement inspector_content(const SelectionRecord& record, std::span<const PropagationPath> paths,
                             const std::string& instruction, const ThemePalette& p, bool ru,
                             const MapHandle& map) {
  // Refers into the caller's record, so the listeners built below must copy what they need from
  // it.
  const GraphNode& node = record.node;
  Div buttons = div().flex().items_center().gap(rems(0.25f));
  if (auto target = open_target_of(node)) {
    buttons.child(
        accent_button(p, "arch-map-open-source")
            .on_mouse_down(MouseButton::Left,
                           map_listener(map,
                                        [target = *target](ArchMapView& v, const MouseDownEvent&,
                                                           Window&, Context<ArchMapView>&) {
                                          // The target is copied into the listener, because the
                                          // optional ends with this if block. Line and column are
                                          // passed on still counted from 0. Unlike the select and
                                          // close presses, this one sends no notify of its own.
                                          v.open_node_source(target.path, target.line,
                                                             target.column);
                                        }))
            .child(svg("icons/definition.svg").size(px(11)).text_color(rgb(p.accent))));
  }
  // Added after the optional open-source button, so it stays last in the row and is there for a
  // node with or without a file.
  buttons.child(
      square_button("arch-map-inspector-close")
          .border_color(rgb(p.border))
          .bg(rgb(p.bg_raised))
          .text_color(rgb(p.text_secondary))
          .hover([&](HoverStyle& h) {
            h.background = rgb(p.danger);
            h.border_color = rgb(p.danger);
            h.text_color = rgb(p.bg);
          })
          .on_mouse_down(MouseButton::Left, map_listener(map,
                                                         [](ArchMapView& v, const MouseDownEvent&,
                                                            Window&, Context<ArchMapView>& cx) {
                                                           // Clearing comes before the notify, the same order
                                                           // as in select_listener, so the change is in place
                                                           // when it is announced.
                                                           v.clear_selection();
                                                           cx.notify();
                                                         }))
          .child(svg("icons/close.svg").size(px(10)).text_color(rgb(p.text_secondary))));

  Div propagation =
      div().flex_col().p_t(rems(0.75f)).child(heading(p, MapText::PropagationPaths, ru));
  // The assistant button is built inside this branch, so the instruction can be sent only when
  // there is at least one path. With none, its list of layers would be empty and the sentence
  // would have a gap.
  if (!paths.empty()) {
    Div block = div().p_t(rems(0.5f)).flex_col().gap(rems(0.5f));
    block.child(div().flex().justify_end().child(
        accent_button(p, "arch-map-ask-assistant")
            .on_mouse_down(MouseButton::Left,
                           map_listener(map,
                                        [instruction](ArchMapView& v, const MouseDownEvent&,
                                                      Window&, Context<ArchMapView>&) {
                                          // The instruction is captured by value: the parameter is
                                          // a reference, and its string may be gone by the time of
                                          // the press.
                                          v.ask_assistant_about_node(instruction);
                                        }))
            .child(svg("icons/sparkles.svg").size(px(11)).text_color(rgb(p.accent)))));
    // find_propagation_paths returns at most one path for each of layers 1 to 3, no more than
    // MAX_SHOWN_PATHS, so the cap drops none of those. It would begin to matter with a fourth
    // target layer.
    for (std::size_t i = 0; i < paths.size() && i < MAX_SHOWN_PATHS; ++i) {
      block.child(path_card(paths[i], p, ru, map));
    }
    propagation.child(std::move(block));
  } else {
    // Having no path is an ordinary result, for instance for a node without edges; the heading
    // stays and this box explains the gap.
    propagation.child(
        bordered_box(p, 8).child(div()
                                     .text_size(px(11))
                                     .text_color(rgb(p.text_secondary))
                                     .child(std::string(map_text(MapText::NoPaths, ru)))));
  }

  // As wide as the panel, never wider: the close button stays in view.
  return div()
      .flex_col()
      .w_full()
      .min_w(px(0))
      .rounded(12)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .p(rems(0.75f))
      .shadow(floating_panel_shadow())
      .child(div()
                 .flex()
                 .items_center()
                 .justify_between()
                 .child(div()
                            .text_size(px(14))
                            .font_weight(600)
                            .text_color(rgb(p.text))
                            .child(std::string(map_text(MapText::InspectorTitle, ru))))
                 .child(std::move(buttons)))
      .child(bordered_box(p, 8)
                 .child(div()
                            .text_size(px(13))
                            .font_weight(600)
                            .text_color(rgb(p.text))
                            .child(node.meta.title.str()))
                 .child(detail_line(p, MapText::KindLabel, ru, node.meta.kind_label, 0.5f))
                 .child(detail_line(
                     p, MapText::FileLabel, ru,
                     node.meta.file_path ? node.meta.file_path->str() : std::string("-"), 0.25f))
                 .child(detail_line(p, MapText::LocationLabel, ru, location_text(node, ru), 0.25f)))
      .child(relations_section(p, MapText::IncomingRelations, record.incoming, ru, map))
      .child(relations_section(p, MapText::OutgoingRelations, record.outgoing, ru, map))
      .child(std::move(propagation));
}

std::vector<ui::BoxShadow> floating_panel_shadow() {
  const ui::Rgba shade{0, 0, 0, 0.1f};
  // Both layers use the same black at 0.1 opacity and differ in their offset, 10 against 4, and in
  // the two numbers after it.
  return {ui::BoxShadow{shade, {0, 10}, 15, -3}, ui::BoxShadow{shade, {0, 4}, 6, -4}};
}

}  // namespace vy::app
