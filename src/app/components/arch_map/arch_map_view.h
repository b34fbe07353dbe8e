#pragma once
// The architecture map: the project graph as a board of node cards at their layout positions with
// right-angled connectors between them, in the centre of the workspace window. Context mode shows
// the active file's two-hop file neighbourhood, FullMap mode (after a confirmation) the whole
// project; large scopes switch to safe mode and the board never shows more than 180 cards. The
// user zooms, pans, drags nodes, filters by layer, selects a node and inspects its relations and
// propagation paths, opens its source, and hands the assistant a prepared instruction.
//
// The view keeps its own copies of the graph snapshot, refreshed only when the state's
// graph_revision or the active file changed; what the copies, the mode, the filter and the
// selection decide is cached (map_frame_cache.h), and so is the board's picture while the layout,
// those and the zoom and palette stay the same: a pan frame computes no card or connector, a drag
// step computes the positions again.
//
// The view is fitted to the cards (map_fit.h) when the map opens, when its first cards come, on a
// mode switch, a new active file and the reset button; the fit waits for the frame that measured
// the board (board_viewport.h). The node inspector stands beside the board and the notices above
// it, so neither ever covers a card.
// It takes the state's member locks one at a time, never two at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/components/arch_map/board_layer_view.h"
#include "app/components/arch_map/board_viewport.h"
#include "app/components/arch_map/card_separation.h"
#include "app/components/arch_map/map_frame_cache.h"
#include "app/components/arch_map/map_types.h"
#include "app/components/arch_map/node_inspector.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

// A press on the empty board that pans it.
struct ArchPanDrag {
  ui::Point start_mouse;
  ui::Point start_pan;
};

// A press on a card that drags its node; the last three are the values of the frame that drew the
// card.
struct ArchNodeDrag {
  std::uint32_t node_id = 0;
  ui::Point start_mouse;
  ui::Point card_position;
  ui::Point extent_min;
  float board_scale = 1;
};

inline constexpr float ZOOM_MIN = 0.35f;
inline constexpr float ZOOM_MAX = 1.8f;
inline constexpr float WHEEL_ZOOM_STEP = 0.08f;
inline constexpr float WHEEL_LINE_HEIGHT = 24.0f;
inline constexpr float WHEEL_DEAD_ZONE = 1.1920929e-7f;
inline constexpr float ZOOM_BUTTON_STEP = 0.1f;

// The lower bound first, then the upper one.
float clamp_zoom(float zoom);

class ArchMapView {
 public:
  // Builds the view for the workspace window (one per main window).
  static ui::Entity<ArchMapView> create(ui::Window& window, ui::App& app,
                                        std::shared_ptr<AppState> state);
  explicit ArchMapView(std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<ArchMapView>& cx);

  // ---- Handlers: each changes the view's fields (some the layout or the state); the listeners
  // that call them redraw as the map's handler table says.
  void zoom_step(float step);
  void on_wheel(const ui::ScrollWheelEvent& e);
  // Zoom 1 and no pan, and the next frame fits the view to the cards.
  void reset_view();
  void set_map_mode(ArchMapMode mode);
  void confirm_full_map();
  void cancel_full_map();
  void set_layer_filter(ArchLayerFilter filter);
  void toggle_panel(bool ArchMapView::*flag);
  void select_node(std::uint32_t node_id);
  void clear_selection();
  void on_node_mouse_down(std::uint32_t node_id, ui::Point card_position, ui::Point extent_min,
                          float board_scale, ui::Point mouse);
  // Returns whether it started a pan (and so asks for a redraw).
  bool on_board_mouse_down(ui::Point mouse);
  // Returns whether a drag was active (moved, or ended by a move that reports the left button up).
  bool on_canvas_mouse_move(const ui::MouseMoveEvent& e);
  void on_node_mouse_up();
  void open_node_source(const std::string& path, std::uint32_t line, std::uint32_t column) const;
  void ask_assistant_about_node(const std::string& instruction) const;

  // ---- The render's first steps (public for tests).
  void refresh_graph_copies(const std::optional<std::string>& active_file);
  void apply_active_file_change(const std::optional<std::string>& active_file);

  // ---- The view's record.
  std::vector<GraphNode> graph_nodes;
  std::vector<GraphEdge> graph_edges;
  std::vector<GraphNode> context_nodes;
  std::vector<GraphEdge> context_edges;
  std::optional<std::string> cached_active_file;
  std::optional<std::uint32_t> selected_node;
  std::optional<std::uint32_t> active_file_node;
  std::shared_ptr<AppState> state;
  ui::ScrollHandle inspector_scroll;
  std::uint64_t cached_graph_revision = 0;
  std::optional<ArchPanDrag> pan_drag;
  std::optional<ArchNodeDrag> node_drag;
  ui::Point pan;
  float zoom = 1.0f;
  bool graph_built = false;
  ArchMapMode mode = ArchMapMode::Context;
  bool full_map_confirm_open = false;
  bool show_slice_summary = false;
  bool show_legend = false;
  bool show_inspector = true;
  ArchLayerFilter layer_filter = ArchLayerFilter::All;

  // Derived from the copies, the mode, the filter and the selection; kept across frames.
  const MapFrameCache& frame() const { return frame_; }
  const CardPlaces& card_places() const { return places_; }
  // What the last frame drew on the board, or nullptr before the first frame.
  const BoardPicture* board_picture() const { return layer_.picture(); }
  // Times the graph copies were replaced.
  std::uint64_t copy_generation() const { return copy_generation_; }
  // The view that draws the board's cards and connectors (tests of its caching).
  ui::EntityId board_layer_id() const { return layer_.id(); }
  // The views of the cards before and after the dragged one (0 for an empty run), and the
  // inspector's content view.
  std::pair<ui::EntityId, ui::EntityId> card_run_ids() const { return layer_.run_ids(); }
  ui::EntityId inspector_view_id() const { return inspector_.id(); }

 private:
  ui::AnyElement board_layer(ui::Context<ArchMapView>& cx,
                             std::shared_ptr<const BoardPicture> picture);
  // The layout records of the visible nodes at their separated places, copied again only when the
  // layout, the copies or the frame stages changed.
  const std::vector<PhysicsNode>& board_nodes();
  // The board's picture at board zoom z, drawn again only when what it is drawn from changed.
  std::shared_ptr<const BoardPicture> current_picture(float z, const ThemePalette& palette);
  void request_fit();
  // After a press that changed what the board draws (the safe-mode slice follows the selection),
  // pans so that the pressed card stands where it was drawn, under the pointer.
  void keep_pressed_card_in_place(float z, const ThemePalette& palette);
  // Fits the view when a fit waits and the board was measured in the frame before.
  void fit_if_pending(std::uint64_t frame);

  MapFrameCache frame_;
  CardPlaces places_;
  std::uint64_t copy_generation_ = 0;
  // What the board nodes were copied from: the layout's writes, the copies and the frame stages'
  // builds (the selection is in the builds), and in safe mode the board's size, which the slice's
  // rows fill.
  using NodesKey = std::tuple<std::uint64_t, std::uint64_t, MapFrameCache::Builds, ui::Size>;
  std::optional<NodesKey> nodes_key_;
  ui::Size slice_board_;  // the board the safe-mode slice's rows were last fitted to
  // The card the last press went to and where it was drawn (pan included), until the next frame.
  struct PressedCard {
    std::uint32_t id = 0;
    ui::Point drawn_at;
  };
  std::optional<PressedCard> pressed_card_;
  std::vector<PhysicsNode> board_nodes_;
  // What the last picture was drawn from: the board nodes, the board zoom and the palette.
  using PictureKey = std::tuple<NodesKey, float, const ThemePalette*>;
  std::optional<PictureKey> picture_key_;
  std::shared_ptr<const BoardPicture> picture_;
  BoardLayer layer_;
  ui::Entity<InspectorView> inspector_;
  // The selection stage's build, the palette and the language the inspector view was made for.
  std::optional<std::tuple<std::uint64_t, const ThemePalette*, bool>> inspector_key_;
  std::shared_ptr<BoardViewport> viewport_ = std::make_shared<BoardViewport>();
  bool fit_pending_ = false;
  int fit_rounds_ = 0;      // fits made for the last request (a measure may ask for one more)
  bool had_cards_ = false;  // the board had cards at the last render
};

}  // namespace vy::app
