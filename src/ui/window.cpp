/*
 * Turns a tree of views into a painted scene, and platform events into calls on the elements of
 * the last frame. Invalidation marks records in views_ and sets dirty_; draw then builds, lays
 * out, prepaints and paints, resetting the stacks shared with the elements before it walks the
 * tree. Prepaint leaves behind the hitboxes, the focus path and the floating layers, which event
 * dispatch reads until the next draw replaces them. The Div pointers in them may not outlast the
 * next build, so drags and reported hovers are kept as global ids and looked up again. Without a
 * platform window, drawing and dispatch still work, on the size from the options.
 */
#include "ui/window.h"

#include <algorithm>

#include "ui/div.h"
#include "ui/overlay.h"

namespace vy::ui {

Window::Window(App& app, const WindowOptions& options) : app_(app), options_(options) {}

Window::~Window() {
  // Elements refer to view records; drop the tree that refers to them first.
  root_view_.reset();
  views_.clear();
}

void Window::set_root(AnyView root) {
  root_ = std::move(root);
  root_view_ = std::make_unique<ViewElement>(root_);
  refresh();
}

Size Window::viewport_size() const {
  return platform_ ? platform_->content_size() : options_.size;
}

void Window::request_redraw() {
  app_.check_ui_thread("Window::request_redraw");
  // Requests between two frames fold into one: once dirty_ is set, further calls end here until
  // draw clears it.
  if (dirty_) return;
  dirty_ = true;
  if (platform_) platform_->request_redraw();
}

void Window::refresh() {
  // Set apart from dirty_, because request_redraw returns early when a redraw is already pending
  // and that frame must still render every view.
  refresh_all_ = true;
  request_redraw();
}

bool Window::invalidate_entity(EntityId id) {
  bool hit = false;
  for (auto& [view, record] : views_) {
    // A view is hit when it is the entity itself or when its last render recorded a read of it.
    // With view 7 having read 3 and 9, a notify of 9 marks 7 dirty and leaves a view that read
    // only 3 alone.
    if (view != id && std::find(record.reads.begin(), record.reads.end(), id) == record.reads.end())
      continue;
    record.dirty = true;
    hit = true;
    // A view built inside virtual content is rebuilt by the view whose list built it.
    if (record.host) {
      if (auto host = views_.find(record.host); host != views_.end()) host->second.dirty = true;
    }
  }
  if (hit) request_redraw();
  return hit;
}

void Window::invalidate_layout(EntityId view) {
  // Sets layout_dirty and not dirty, so the record tells a mere move of content from a change that
  // needs a render. An unknown view still causes a redraw.
  if (auto it = views_.find(view); it != views_.end()) it->second.layout_dirty = true;
  request_redraw();
}

Subscription Window::before_frame(std::function<bool(Window&)> check) {
  return frame_checks_.add(std::move(check));
}

Subscription Window::after_paint(std::function<void(Window&)> done) {
  return paint_observers_.add(std::move(done));
}

void Window::frame_painted() {
  paint_observers_.each([this](const std::function<void(Window&)>& done) { done(*this); });
}

// Counts since the record was made: draw erases the records of views it did not show, so a view
// that comes back starts again from zero.
std::uint64_t Window::render_count(EntityId view) const {
  auto it = views_.find(view);
  return it == views_.end() ? 0 : it->second.renders;
}

// The scope does not include the ids around the view. View 12 pushes "#12", and an element "list"
// inside it becomes "#12/list" wherever the view sits in the tree. Both stacks grow together here
// and must be popped together by pop_view_scope.
void Window::push_view_scope(EntityId view) {
  std::string scope = std::to_string(view);
  scope.insert(scope.begin(), '#');
  id_stack_.push_back(std::move(scope));
  view_stack_.push_back(view);
}

void Window::pop_view_scope() {
  id_stack_.pop_back();
  view_stack_.pop_back();
}

void Window::draw() {
  app_.check_ui_thread("Window::draw");
  // Guards against a nested draw from a callback, which would reset the stacks and hitboxes the
  // outer frame is still using. With no root nothing is cleared, so the window stays marked as
  // needing a redraw.
  if (drawing_ || !root_view_) return;
  drawing_ = true;
  // A check may drop checks (its view goes).
  frame_checks_.each([this](const std::function<bool(Window&)>& check) {
    if (check(*this)) refresh_all_ = true;
  });
  // Cleared after the checks and before the build. A redraw that a check requests is served by
  // this frame, while one requested during build or paint sets dirty_ again and leads to another
  // frame.
  dirty_ = false;
  ++frame_;
  // The request is moved into refreshing_ for this frame and cleared at once, so a refresh called
  // while views render is kept for the next frame and not lost.
  refreshing_ = refresh_all_;
  refresh_all_ = false;
  Size viewport = viewport_size();

  // Build: views that changed render, and the text style flows down.
  text_styles_.assign(1, TextStyle{});
  id_stack_.clear();
  view_stack_.clear();
  div_stack_.clear();
  nested_collector_ = nullptr;
  root_view_->build(*this);
  // The flag spans the build walk alone; layout, which may build the rows of virtual lists,
  // already runs with it off.
  refreshing_ = false;

  compute_layout(root_view_->node(), viewport, rem_size());

  // Prepaint: hitboxes with final bounds, the focus path; then the floating layers above.
  hitboxes_.clear();
  focus_path_.clear();
  layers_.clear();
  modal_root_ = nullptr;
  modal_path_.clear();
  // The whole window is the base clip, so register_hitbox and push_clip can read clips_.back()
  // without testing for an empty stack.
  clips_.assign(1, Bounds{{0, 0}, viewport});
  text_styles_.assign(1, TextStyle{});
  div_stack_.clear();
  layer_index_ = 0;
  root_view_->prepaint(*this);
  // Runs after the content so that the layers' hitboxes get higher indices, which update_hover
  // takes as lying on top.
  prepaint_layers();
  // Until the pointer has moved over the window its place is asked of the window system: one that
  // rested there from before the window appeared hovers what lies under it all the same.
  bool pointer_asked = false;
  if (!pointer_seen_ && platform_) {
    if (const std::optional<Point> p = platform_->pointer_position()) {
      mouse_ = *p;
      pointer_asked = true;
    }
  }
  // The old indices in hovered_ meant the previous hitboxes. They are worked out again before
  // paint, so that hitbox_hovered answers for this frame's bounds while elements paint.
  update_hover();

  // Paint.
  scene_.clear();
  // Cleared before paint so that a field that lost the focus or left the tree stops receiving
  // typed text; handle_input registers the focused one anew in every frame.
  input_handler_.reset();
  input_bounds_.reset();
  clips_.assign(1, Bounds{{0, 0}, viewport});
  opacities_.clear();
  opacity_ = 1.f;
  text_styles_.assign(1, TextStyle{});
  div_stack_.clear();
  layer_index_ = 0;
  root_view_->paint(*this);
  paint_layers();
  // Typing and the input method do not reach a field that a modal layer covers.
  if (modal_root_ &&
      std::find(focus_path_.begin(), focus_path_.end(), modal_root_) == focus_path_.end()) {
    input_handler_.reset();
    input_bounds_.reset();
  }

  // Views not shown in this frame let go of their elements.
  for (auto it = views_.begin(); it != views_.end();) {
    // A record stays only if it was stamped with this frame's number. frame_ is at least 1 here,
    // so a record still at its initial 0 goes too. Erasing waits until paint is over, since
    // elements refer to the records while the frame runs.
    it = it->second.seen_frame != frame_ ? views_.erase(it) : std::next(it);
  }
  drawing_ = false;
  app_.text_system().end_frame();
  update_cursor();
  if (platform_) platform_->input_method_changed();
  // Held back until drawing_ is off, because hover listeners run application code and a draw they
  // start would otherwise return at once.
  if (pointer_asked) report_hover_changes();
}

// The ancestor stack is copied, since by the time the layer is prepainted the content walk has
// unwound it.
void Window::defer_layer(FloatingLayer* layer) {
  layers_.push_back({layer, div_stack_});
}

// A later modal layer overwrites an earlier one, so the last one prepainted, which is the topmost,
// governs the keys.
void Window::note_modal_layer(Div* root) {
  modal_root_ = root;
  modal_path_ = div_stack_;
  modal_path_.push_back(root);
}

void Window::prepaint_layers() {
  Size viewport = viewport_size();
  // A layer may add layers of its own (a menu in a modal): they follow it.
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    layer_index_ = i + 1;
    div_stack_ = layers_[i].path;
    // A layer is clipped by the window alone and not by the scrolling or clipped ancestors it was
    // declared in.
    clips_.assign(1, Bounds{{0, 0}, viewport});
    layers_[i].layer->prepaint_layer(*this);
  }
  div_stack_.clear();
  layer_index_ = 0;
}

void Window::paint_layers() {
  Size viewport = viewport_size();
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    layer_index_ = i + 1;
    div_stack_ = layers_[i].path;
    clips_.assign(1, Bounds{{0, 0}, viewport});
    // Layers start at full opacity and from the text style they inherited at build, because the
    // content's own stacks no longer describe the place where the layer was declared.
    opacities_.clear();
    opacity_ = 1.f;
    text_styles_.assign(1, layers_[i].layer->inherited_text_style());
    layers_[i].layer->paint_layer(*this);
  }
  div_stack_.clear();
  layer_index_ = 0;
}

// Copies the tops of the stacks, so the result stays usable after build has unwound them.
// LateBuild takes it back during layout.
Window::BuildContext Window::build_context() const {
  return BuildContext{text_style(), id_stack_.empty() ? std::string() : id_stack_.back(),
                      current_view(), build_parent()};
}

// Moves the window's build stacks aside and seeds each with one entry from the context, so late
// rows get the ids, text style and parent they would have had in build. The destructor puts
// everything back, so instances must end in reverse order of their creation, as scopes do.
Window::LateBuild::LateBuild(Window& w, const BuildContext& context)
    : w_(w),
      text_styles_(std::move(w.text_styles_)),
      id_stack_(std::move(w.id_stack_)),
      view_stack_(std::move(w.view_stack_)),
      div_stack_(std::move(w.div_stack_)),
      collector_(w.nested_collector_),
      reads_(nullptr),
      late_(w.late_build_) {
  w.text_styles_.assign(1, context.text_style);
  w.id_stack_.assign(1, context.id_scope);
  w.view_stack_.assign(1, context.view);
  w.div_stack_.clear();
  if (context.parent) w.div_stack_.push_back(context.parent);
  w.nested_collector_ = nullptr;
  w.late_build_ = true;
  // What the rows read counts as read by the view that owns the list.
  auto it = w.views_.find(context.view);
  // The pointer into the record stays valid while rows add records of their own, as an
  // unordered_map does not move its elements on insertion. With no record for the view, nothing is
  // recorded.
  reads_ = w.app_.swap_read_recorder(it == w.views_.end() ? nullptr : &it->second.reads);
}

Window::LateBuild::~LateBuild() {
  w_.app_.swap_read_recorder(reads_);
  w_.text_styles_ = std::move(text_styles_);
  w_.id_stack_ = std::move(id_stack_);
  w_.view_stack_ = std::move(view_stack_);
  w_.div_stack_ = std::move(div_stack_);
  w_.nested_collector_ = collector_;
  w_.late_build_ = late_;
}

void Window::push_text_style(const TextStyleRefinement& r) {
  TextStyle s = text_styles_.back();
  s.refine(r);
  text_styles_.push_back(std::move(s));
}

std::string Window::push_element_id(const std::string& id) {
  std::string global = id_stack_.empty() ? id : id_stack_.back() + "/" + id;
  // The joined id is pushed, not the bare one, so the top of the stack is the full prefix for
  // children: "#12/list" followed by "row" gives "#12/list/row".
  id_stack_.push_back(global);
  return global;
}

ScrollHandle Window::scroll_state(const std::string& global_id) {
  // An id not seen before gets a default-made handle. Entries are not dropped with the view
  // records at the end of a frame.
  return scroll_states_[global_id];
}

// The bounds are cut to the current clip, so a part scrolled out of view takes no pointer. The
// returned index is good until the next prepaint clears the hitboxes.
int Window::register_hitbox(const Bounds& b, Div* owner, bool occlude) {
  hitboxes_.push_back({b.intersect(clips_.back()), owner, occlude});
  return static_cast<int>(hitboxes_.size()) - 1;
}

bool Window::hitbox_hovered(int index) const {
  return std::find(hovered_.begin(), hovered_.end(), index) != hovered_.end();
}

void Window::push_clip(const Bounds& b, const Corners& radii) {
  Bounds c = b.intersect(clips_.back());
  clips_.push_back(c);
  if (drawing_) scene_.add(PushClipPrim{b, radii});
}

void Window::pop_clip() {
  clips_.pop_back();
  scene_.add(PopClipPrim{});
}

void Window::push_opacity(float o, std::optional<Bounds> layer) {
  // The previous opacity is saved whole, so pop_opacity restores it exactly and need not divide,
  // which would fail for an opacity of 0. For example, 0.5 inside 0.5 without a layer gives 0.25
  // to the colours; with a layer the primitive carries 0.25, the contents paint at 1, and the pop
  // returns to 0.5.
  opacities_.emplace_back(opacity_, layer.has_value());
  if (layer) {
    // Inside the layer things paint at full strength; the layer carries the whole fade.
    scene_.add(PushOpacityPrim{opacity_ * o, *layer});
    opacity_ = 1.f;
  } else {
    opacity_ *= o;
  }
}

void Window::pop_opacity() {
  auto [previous, layer] = opacities_.back();
  opacities_.pop_back();
  opacity_ = previous;
  if (layer) scene_.add(PopOpacityPrim{});
}

void Window::paint_quad(QuadPrim q) {
  if (opacity_ < 1.f) {
    if (q.background) q.background = fade(*q.background);
    q.border_color = fade(q.border_color);
  }
  scene_.add(std::move(q));
}

void Window::paint_shadow(const Bounds& box, const Corners& radii, BoxShadow shadow) {
  shadow.color = fade(shadow.color);
  scene_.add(ShadowPrim{box, radii, shadow});
}

void Window::paint_line(const std::shared_ptr<ShapedLine>& line, Point origin, float line_height,
                        std::optional<Rgba> color, std::size_t start, std::size_t end) {
  if (!line) return;
  TextPrim t;
  t.origin = origin;
  t.line_height = line_height;
  t.line = line;
  t.start = start;
  // The default end is npos, which becomes the length of the text here.
  t.end = std::min(end, line->text().size());
  t.color = color;
  t.opacity = opacity_;
  scene_.add(std::move(t));
}

void Window::handle_input(const FocusHandle& h, std::shared_ptr<TextInputHandler> handler,
                          const Bounds& bounds) {
  // The empty handle is ruled out first, because an id of 0 in focused_ means that nothing has the
  // focus.
  if (h && h.id() == focused_) {
    input_handler_ = std::move(handler);
    input_bounds_ = bounds;
  }
}

void Window::note_focus_path() {
  focus_path_ = div_stack_;
}

void Window::update_hover() {
  hovered_.clear();
  // Walks from the last hitbox registered, the topmost, downwards. An occluding hitbox is itself
  // hovered but ends the walk: if 0, 1 and 2 all contain the pointer and 1 occludes, hovered_
  // becomes {2, 1}.
  for (int i = static_cast<int>(hitboxes_.size()) - 1; i >= 0; --i) {
    if (!hitboxes_[i].bounds.contains(mouse_)) continue;
    hovered_.push_back(i);
    if (hitboxes_[i].occlude) break;
  }
}

std::optional<ResizeEdge> Window::resize_edge_at(Point p) const {
  if (!options_.frameless || options_.resize_border <= 0 || is_maximized()) return std::nullopt;
  Size s = viewport_size();
  float b = options_.resize_border;
  if (p.x < 0 || p.y < 0 || p.x >= s.width || p.y >= s.height) return std::nullopt;
  bool left = p.x < b, right = p.x >= s.width - b, top = p.y < b, bottom = p.y >= s.height - b;
  // Corners are tested before sides, since a corner point satisfies both. In an 800 wide window
  // with a border of 6, x from 0 to below 6 is left and x from 794 to below 800 is right; with y
  // below 6 as well, the result is a top corner.
  if (top && left) return ResizeEdge::TopLeft;
  if (top && right) return ResizeEdge::TopRight;
  if (bottom && left) return ResizeEdge::BottomLeft;
  if (bottom && right) return ResizeEdge::BottomRight;
  if (top) return ResizeEdge::Top;
  if (bottom) return ResizeEdge::Bottom;
  if (left) return ResizeEdge::Left;
  if (right) return ResizeEdge::Right;
  return std::nullopt;
}

void Window::update_cursor() {
  Cursor c = Cursor::Arrow;
  // An override wins over the resize band, which wins over the elements. Among these the topmost
  // with a cursor of its own decides, and the arrow remains when none has one.
  if (cursor_override_) {
    c = *cursor_override_;
  } else if (auto edge = resize_edge_at(mouse_)) {
    switch (*edge) {
      case ResizeEdge::Left:
      case ResizeEdge::Right:
        c = Cursor::ResizeLeftRight;
        break;
      case ResizeEdge::Top:
      case ResizeEdge::Bottom:
        c = Cursor::ResizeUpDown;
        break;
      case ResizeEdge::TopLeft:
      case ResizeEdge::BottomRight:
        c = Cursor::ResizeUpLeftDownRight;
        break;
      case ResizeEdge::TopRight:
      case ResizeEdge::BottomLeft:
        c = Cursor::ResizeUpRightDownLeft;
        break;
    }
  } else {
    for (int i : hovered_) {
      if (auto& cur = hitboxes_[i].div->computed_style().cursor) {
        c = *cur;
        break;
      }
    }
  }
  cursor_ = c;
  if (platform_) platform_->set_cursor(c);
}

void Window::set_cursor_override(std::optional<Cursor> c) {
  cursor_override_ = c;
  update_cursor();
}

Div* Window::find_div(const std::string& global_id) const {
  // Searches the hitboxes, so an element is found only if it registered one in the last prepaint.
  for (auto& h : hitboxes_) {
    if (h.div->global_id() == global_id) return h.div;
  }
  return nullptr;
}

std::vector<Div*> Window::hovered_divs() const {
  std::vector<Div*> out;
  out.reserve(hovered_.size());
  for (int i : hovered_) out.push_back(hitboxes_[i].div);
  return out;
}

void Window::dismiss_layers_outside(Point p) {
  // Topmost first; a dismissal changes the next frame, not the layers of this one.
  auto layers = layers_;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    it->layer->dismiss_if_outside(p, *this, app_);
}

// Returns true when the press has been turned into a system action; dispatch_mouse_down then
// changes no focus and calls no listeners for it.
bool Window::start_chrome_action(const MouseDownEvent& e, const std::vector<Div*>& targets) {
  if (e.button != MouseButton::Left) return false;
  if (auto edge = resize_edge_at(e.position)) {
    start_window_resize(*edge);
    return true;
  }
  // The caption moves the window only when nothing above it takes the press.
  for (Div* d : targets) {
    if (d->is_window_caption()) {
      if (e.click_count == 2) {
        toggle_maximize();
      } else {
        start_window_move();
      }
      return true;
    }
    if (d->takes_press(e.button)) return false;
  }
  return false;
}

void Window::dispatch_mouse_down(const MouseDownEvent& e) {
  app_.check_ui_thread("Window::dispatch_mouse_down");
  pointer_seen_ = true;
  mouse_ = e.position;
  update_hover();
  // Taken before layers are dismissed, so the press goes to what was under the pointer when it
  // arrived.
  std::vector<Div*> targets = hovered_divs();
  dismiss_layers_outside(e.position);
  if (start_chrome_action(e, targets)) return;
  if (e.button == MouseButton::Left) {
    left_pressed_ = true;
    drag_sources_.clear();
    for (Div* d : targets) {
      auto& l = d->listeners();
      // A source is remembered by id because the tree may be rebuilt during the drag, so an
      // element without an id cannot be one.
      if ((!l.drag_end.empty() || !l.drag_move.empty()) && d->element_id()) {
        drag_sources_.push_back(d->global_id());
      }
    }
  }
  for (Div* d : targets) {
    if (d->focus()) {
      // The topmost focusable element takes the focus and ends the search, even if it had it
      // already, so a focusable ancestor does not take it away. Focus moves before the listeners
      // run, which lets a listener move it elsewhere.
      if (d->focus().id() != focused_) focus(d->focus());
      break;
    }
  }
  propagation_stopped_ = false;
  for (Div* d : targets) {
    for (auto& [b, f] : d->listeners().mouse_down) {
      if (b == e.button) f(e, *this, app_);
    }
    if (propagation_stopped_) break;
  }
}

void Window::dispatch_mouse_up(const MouseUpEvent& e) {
  app_.check_ui_thread("Window::dispatch_mouse_up");
  pointer_seen_ = true;
  mouse_ = e.position;
  update_hover();
  std::vector<Div*> inside = hovered_divs(), outside;
  for (int i = static_cast<int>(hitboxes_.size()) - 1; i >= 0; --i) {
    if (!hitbox_hovered(i)) outside.push_back(hitboxes_[i].div);
  }
  std::vector<std::string> sources;
  if (e.button == MouseButton::Left) {
    left_pressed_ = false;
    // Swapped out before any listener runs, so the drag is over by the time application code sees
    // the release. The drag_end calls below come even when a mouse_up listener stops propagation.
    sources.swap(drag_sources_);
  }
  propagation_stopped_ = false;
  for (Div* d : inside) {
    for (auto& [b, f] : d->listeners().mouse_up) {
      if (b == e.button) f(e, *this, app_);
    }
    if (propagation_stopped_) break;
  }
  for (Div* d : outside) {
    for (auto& [b, f] : d->listeners().mouse_up_out) {
      if (b == e.button) f(e, *this, app_);
    }
  }
  for (auto& id : sources) {
    if (Div* d = find_div(id)) {
      for (auto& f : d->listeners().drag_end) f(e, *this, app_);
    }
  }
}

void Window::report_hover_changes() {
  std::vector<std::string> now;
  std::vector<Div*> entered;
  for (Div* d : hovered_divs()) {
    if (d->listeners().hover.empty() || !d->element_id()) continue;
    now.push_back(d->global_id());
    if (std::find(hover_reported_.begin(), hover_reported_.end(), d->global_id()) ==
        hover_reported_.end()) {
      entered.push_back(d);
    }
  }
  std::vector<Div*> left;
  for (const std::string& id : hover_reported_) {
    if (std::find(now.begin(), now.end(), id) != now.end()) continue;
    if (Div* d = find_div(id)) left.push_back(d);
  }
  // Stored before the listeners run, so a report started from within one compares with the new
  // state. With a and b reported before and b and c hovered now, a is told false, c is told true
  // and b hears nothing.
  hover_reported_ = std::move(now);
  // Leaving first: moving from one element straight onto another ends the first one's hover
  // before the second one's begins.
  for (Div* d : left) {
    for (auto& f : d->listeners().hover) f(false, *this, app_);
  }
  for (Div* d : entered) {
    for (auto& f : d->listeners().hover) f(true, *this, app_);
  }
}

void Window::dispatch_mouse_move(const MouseMoveEvent& e) {
  app_.check_ui_thread("Window::dispatch_mouse_move");
  pointer_seen_ = true;
  mouse_ = e.position;
  auto before = hovered_;
  update_hover();
  // Moves within the same set of hitboxes cost no frame; a changed set repaints without rendering
  // every view.
  if (before != hovered_) request_redraw();
  update_cursor();
  report_hover_changes();
  std::vector<Div*> targets = hovered_divs();
  propagation_stopped_ = false;
  for (Div* d : targets) {
    for (auto& f : d->listeners().mouse_move) f(e, *this, app_);
    if (propagation_stopped_) break;
  }
  // Both are needed: the press began in this window, and the button is still down. The sources
  // hear the move wherever the pointer is, so a drag goes on outside its element.
  if (left_pressed_ && e.left_pressed) {
    auto sources = drag_sources_;
    for (auto& id : sources) {
      if (Div* d = find_div(id)) {
        for (auto& f : d->listeners().drag_move) f(e, *this, app_);
      }
    }
  }
}

void Window::dispatch_mouse_leave() {
  app_.check_ui_thread("Window::dispatch_mouse_leave");
  pointer_seen_ = true;
  // A point far outside any window, so that no hitbox contains it and everything hovered counts as
  // left.
  mouse_ = {-1e6f, -1e6f};
  auto before = hovered_;
  update_hover();
  if (before != hovered_) request_redraw();
  update_cursor();
  report_hover_changes();
}

void Window::dispatch_scroll_wheel(const ScrollWheelEvent& e) {
  app_.check_ui_thread("Window::dispatch_scroll_wheel");
  pointer_seen_ = true;
  mouse_ = e.position;
  update_hover();
  std::vector<Div*> targets = hovered_divs();
  propagation_stopped_ = false;
  Point d = e.pixel_delta(20.f);
  // Shift turns a vertical wheel horizontal, as desktop toolkits do.
  if (e.modifiers.shift && d.x == 0) d = {d.y, 0};
  for (Div* div : targets) {
    for (auto& f : div->listeners().scroll_wheel) f(e, *this, app_);
    if (propagation_stopped_) return;
    auto& handle = div->scroll();
    if (!handle) continue;
    const auto& ls = div->computed_style().layout;
    auto st = handle->state();
    Point old = st->offset;
    Point next = old;
    // With an offset of 30, a delta of 40 would give -10 and is held at 0; the upper limit is the
    // largest offset, st->max.
    if (ls.overflow_y == Overflow::Scroll) next.y = std::clamp(old.y - d.y, 0.f, st->max.height);
    if (ls.overflow_x == Overflow::Scroll) next.x = std::clamp(old.x - d.x, 0.f, st->max.width);
    // An element already at its limit leaves the wheel to the next one below it in the hover
    // order, so an inner list at its end lets the outer one scroll. The first that moves ends the
    // dispatch.
    if (!(next == old)) {
      st->offset = next;
      invalidate_layout(div->view_id());
      return;
    }
  }
}

std::vector<Div*> Window::focus_path() const {
  std::vector<Div*> path = focus_path_;
  if (modal_root_ && std::find(path.begin(), path.end(), modal_root_) == path.end()) {
    return modal_path_;
  }
  if (!path.empty()) return path;
  // Nothing focused: the root element's contexts and listeners still apply.
  const Element* e = root_view_ ? root_view_->content() : nullptr;
  while (auto* v = dynamic_cast<const ViewElement*>(e)) e = v->content();
  if (auto* d = dynamic_cast<const Div*>(e)) return {const_cast<Div*>(d)};
  return {};
}

std::vector<std::string> Window::context_stack() const {
  std::vector<std::string> out;
  for (Div* d : focus_path()) {
    if (d->context()) out.push_back(*d->context());
  }
  return out;
}

bool Window::dispatch_action(const AnyAction& action) {
  app_.check_ui_thread("Window::dispatch_action");
  auto path = focus_path();
  // The path runs outermost first, so it is walked backwards. The first listener with the name
  // ends the dispatch, and elements further out do not see the action.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& [name, f] : (*it)->listeners().actions) {
      if (name == action.name()) {
        f(action, *this, app_);
        return true;
      }
    }
  }
  return false;
}

bool Window::dispatch_action(std::string_view name) {
  auto action = app_.actions().build(name);
  return action && dispatch_action(*action);
}

bool Window::dispatch_key_down(const KeyDownEvent& e) {
  app_.check_ui_thread("Window::dispatch_key_down");
  // A binding that matches but finds no listener on the focus path does not use up the key; it
  // goes on as text or to the key listeners.
  if (auto action = app_.key_map().match(e.keystroke, context_stack())) {
    if (dispatch_action(*action)) return true;
  }
  // Typed text goes to the focused field before plain key listeners see it.
  if (!e.text.empty() && input_handler_) {
    // The copied pointer keeps the handler alive if the edit leads to a draw, which resets
    // input_handler_.
    auto handler = input_handler_;
    handler->replace_text_in_range(std::nullopt, e.text);
    return true;
  }
  bool ran = false;
  propagation_stopped_ = false;
  auto path = focus_path();
  // Stopping takes effect between elements; the remaining listeners of the current element still
  // run.
  for (auto it = path.rbegin(); it != path.rend() && !propagation_stopped_; ++it) {
    for (auto& f : (*it)->listeners().key_down) {
      f(e, *this, app_);
      ran = true;
    }
  }
  return ran;
}

void Window::focus(const FocusHandle& h) {
  app_.check_ui_thread("Window::focus");
  if (focused_ == h.id()) return;
  focused_ = h.id();
  refresh();
}

void Window::blur() {
  app_.check_ui_thread("Window::blur");
  if (focused_ == 0) return;
  focused_ = 0;
  refresh();
}

void Window::start_window_move() {
  if (platform_) platform_->start_system_move();
}
void Window::start_window_resize(ResizeEdge edge) {
  if (platform_) platform_->start_system_resize(edge);
}
void Window::minimize() {
  if (platform_) platform_->minimize();
}
void Window::toggle_maximize() {
  if (platform_) platform_->toggle_maximize();
}
bool Window::is_maximized() const {
  return platform_ && platform_->is_maximized();
}
void Window::close() {
  // The platform reports the close back to App::close_window.
  if (platform_) {
    platform_->close();
  } else {
    app_.close_window(*this);
  }
}

void Window::request_close() {
  if (close_allowed()) close();
}

bool Window::close_allowed() {
  app_.check_ui_thread("Window::close_allowed");
  // A copy: the guard may replace itself.
  std::function<bool()> guard = close_guard_;
  return !guard || guard();
}

namespace {

class FocusedHandleFinder final : public ElementVisitor {
 public:
  explicit FocusedHandleFinder(std::uint64_t focused) : focused_(focused) {}
  void enter_div(const Div& div) override {
    if (!found && div.focus() && div.focus().id() == focused_) found = div.focus();
  }
  FocusHandle found;

 private:
  std::uint64_t focused_;
};

}  // namespace

FocusHandle Window::focused_handle() const {
  // The window keeps only the id of the focus, so the handle is looked up in the last built tree.
  // It comes back empty when the focused element is no longer in it.
  if (focused_ == 0 || root_element() == nullptr) return {};
  FocusedHandleFinder finder(focused_);
  root_element()->visit(finder);
  return finder.found;
}

}  // namespace vy::ui
