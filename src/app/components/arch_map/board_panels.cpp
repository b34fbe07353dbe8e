/*
 * Builds the notices, the lane summary and the edge legend that accompany the board. Each builder
 * is a pure function of its inputs, the palette and the language flag, and returns finished
 * elements for the caller to place. The two panels share one captioned frame and append their own
 * rows to it, while the notices share a separate box and are chosen by the state of the map.
 */
#include "app/components/arch_map/board_panels.h"

#include <string>

#include "app/components/arch_map/board_picture.h"
#include "app/components/arch_map/map_texts.h"
#include "app/components/arch_map/selection_record.h"

namespace vy::app {

namespace {

using namespace ui;

// In the map's flow above the board: it never covers a card.
AnyElement notice(const ThemePalette& p, std::string title, std::string body) {
  // Not shrinking keeps the notice at its full height when the column around it runs short of
  // room.
  return div()
      .flex_shrink_0()
      .rounded(8)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .p(rems(1))
      .flex_col()
      .child(
          div().text_size(px(14)).font_weight(600).text_color(rgb(p.text)).child(std::move(title)))
      .child(div()
                 .p_t(rems(0.5f))
                 .text_size(px(12))
                 .text_color(rgb(p.text_secondary))
                 .child(std::move(body)));
}

// Returns a Div rather than a finished element so that the caller can still append its content
// under the caption.
Div panel(const ThemePalette& p, MapText caption, bool russian) {
  return div()
      .flex_col()
      .rounded(8)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .p(rems(0.5f))
      .child(div()
                 .text_size(px(11))
                 .font_weight(600)
                 .text_color(rgb(p.text))
                 .child(std::string(map_text(caption, russian))));
}

}  // namespace

std::vector<AnyElement> board_notices(const NoticeInputs& in, const ThemePalette& palette,
                                      bool russian) {
  std::vector<AnyElement> out;
  // A built graph in Context mode without an active file node has nothing to centre on, so the
  // user is asked to pick a file.
  const bool select_file =
      in.mode == ArchMapMode::Context && !in.active_file_node && in.graph_built;
  if (select_file) {
    out.push_back(notice(palette, std::string(map_text(MapText::SelectFileTitle, russian)),
                         std::string(map_text(MapText::SelectFileBody, russian))));
  }
  // Independent of the other two notices, so it can appear beside either of them; its body is
  // given the scoped node and edge counts.
  if (in.safe_mode) {
    out.push_back(
        notice(palette, std::string(map_text(MapText::SafeModeTitle, russian)),
               map_text(MapText::SafeModeBody, russian, in.scoped_nodes, in.scoped_edges)));
  }
  // An empty scope is also what a missing file selection can produce. Excluding that case means a
  // built graph with no file chosen shows the selection notice alone, not a second one saying it
  // is not built.
  if (in.scoped_nodes == 0 && !select_file) {
    out.push_back(notice(palette, std::string(map_text(MapText::NotBuiltTitle, russian)),
                         std::string(map_text(MapText::NotBuiltBody, russian))));
  }
  return out;
}

AnyElement lane_summary_chip(const ThemePalette& p, std::string_view title, std::uint64_t count,
                             std::uint32_t colour) {
  // The dot's corner radius is far larger than half its 6-pixel side, which makes it a circle. The
  // chip has a fixed height of 24 pixels, so chips line up when the row wraps.
  return div()
      .flex()
      .items_center()
      .gap(rems(0.25f))
      .h(px(24))
      .p_x(rems(0.5f))
      .rounded(6)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .child(div().size(px(6)).rounded(9999).bg(rgb(colour)))
      .child(div().text_size(px(10)).text_color(rgb(p.text_secondary)).child(std::string(title)))
      .child(div()
                 .text_size(px(11))
                 .font_weight(600)
                 .text_color(rgb(p.text))
                 .child(std::to_string(count)));
}

AnyElement legend_row(const ThemePalette& p, std::string_view label, std::uint32_t colour) {
  return div()
      .flex()
      .items_center()
      .gap(rems(0.5f))
      .child(div().w(px(24)).h(px(2)).bg(rgb(colour)))
      .child(div().text_size(px(11)).text_color(rgb(p.text_secondary)).child(std::string(label)));
}

AnyElement lane_summary_panel(const ArchLaneCounts& counts, const ThemePalette& p, bool russian) {
  struct Lane {
    std::uint8_t code;
    MapText title;
    std::uint32_t colour;
  };
  // The codes must match the keys that count_lanes fills, while the order of this array is the
  // order of the chips on screen.
  const Lane lanes[] = {{1, MapText::LaneDatabase, p.yellow},
                        {2, MapText::LaneApi, p.cyan},
                        {3, MapText::LaneUi, p.violet},
                        {4, MapText::LaneCode, p.green},
                        {5, MapText::LaneFiles, p.blue}};
  Div row = div().p_t(rems(0.5f)).flex().flex_wrap().gap(rems(0.25f));
  for (const Lane& lane : lanes) {
    // The map is const, so operator[] is not available; a lane missing from it is shown as zero
    // instead of being dropped.
    auto count = counts.find(lane.code);
    row.child(lane_summary_chip(p, map_text(lane.title, russian),
                                count == counts.end() ? 0 : count->second, lane.colour));
  }
  return panel(p, MapText::SliceCaption, russian).child(std::move(row));
}

AnyElement legend_panel(const ThemePalette& p, bool russian) {
  Div rows = div().p_t(rems(0.75f)).flex_col().gap(rems(0.5f));
  // The list is written out by hand and sets the row order, so another edge kind gets a legend row
  // only if it is added here. Its label and colour come from the shared edge-kind helpers.
  for (EdgeKind kind : {EdgeKind::Contains, EdgeKind::Imports, EdgeKind::References,
                        EdgeKind::Inherits, EdgeKind::Instantiates, EdgeKind::MutatesState}) {
    rows.child(legend_row(p, edge_kind_label(kind, russian), edge_kind_colour(kind, p)));
  }
  return panel(p, MapText::LegendCaption, russian).child(std::move(rows));
}

}  // namespace vy::app
