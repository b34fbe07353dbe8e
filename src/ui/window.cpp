#include "ui/window.h"

#include <algorithm>

#include "ui/div.h"

namespace vy::ui {

Window::Window(App& app, const WindowOptions& options) : app_(app), options_(options) {}

Window::~Window() = default;

Size Window::viewport_size() const {
  return platform_ ? platform_->content_size() : options_.size;
}

void Window::request_redraw() {
  if (dirty_) return;
  dirty_ = true;
  if (platform_) platform_->request_redraw();
}

void Window::draw() {
  if (drawing_ || !root_) return;
  drawing_ = true;
  dirty_ = false;
  Size viewport = viewport_size();

  // Build: views render and the text style flows down.
  AnyElement element = AnyElement(ViewElement(root_));
  text_styles_.assign(1, TextStyle{});
  id_stack_.clear();
  div_stack_.clear();
  root_div_ = nullptr;
  element->build(*this);

  compute_layout(element->node(), viewport, rem_size());

  // Prepaint: hitboxes with final bounds, the focus path.
  hitboxes_.clear();
  focus_path_.clear();
  clips_.assign(1, Bounds{{0, 0}, viewport});
  text_styles_.assign(1, TextStyle{});
  div_stack_.clear();
  element->prepaint(*this);
  update_hover();

  // Paint.
  scene_.clear();
  input_handler_.reset();
  input_bounds_.reset();
  clips_.assign(1, Bounds{{0, 0}, viewport});
  opacities_.clear();
  opacity_ = 1.f;
  text_styles_.assign(1, TextStyle{});
  div_stack_.clear();
  element->paint(*this);

  root_element_ = std::move(element);
  drawing_ = false;
  app_.text_system().end_frame();
  update_cursor();
  if (platform_) platform_->input_method_changed();
}

void Window::push_text_style(const TextStyleRefinement& r) {
  TextStyle s = text_styles_.back();
  s.refine(r);
  text_styles_.push_back(std::move(s));
}

std::string Window::push_element_id(const std::string& id) {
  std::string global = id_stack_.empty() ? id : id_stack_.back() + "/" + id;
  id_stack_.push_back(global);
  return global;
}

ScrollHandle Window::scroll_state(const std::string& global_id) {
  return scroll_states_[global_id];
}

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

void Window::push_opacity(float o, const Bounds& extent) {
  opacities_.push_back(opacity_);
  opacity_ *= o;
  scene_.add(PushOpacityPrim{o, extent});
}

void Window::pop_opacity() {
  opacity_ = opacities_.back();
  opacities_.pop_back();
  scene_.add(PopOpacityPrim{});
}

void Window::paint_line(const std::shared_ptr<ShapedLine>& line, Point origin, float line_height) {
  if (line) scene_.add(TextPrim{origin, line_height, line});
}

void Window::handle_input(const FocusHandle& h, std::shared_ptr<TextInputHandler> handler,
                          const Bounds& bounds) {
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
  for (int i = static_cast<int>(hitboxes_.size()) - 1; i >= 0; --i) {
    if (!hitboxes_[i].bounds.contains(mouse_)) continue;
    hovered_.push_back(i);
    if (hitboxes_[i].occlude) break;
  }
}

void Window::update_cursor() {
  Cursor c = Cursor::Arrow;
  if (cursor_override_) {
    c = *cursor_override_;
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
  for (auto& h : hitboxes_) {
    if (h.div->global_id() == global_id) return h.div;
  }
  return nullptr;
}

void Window::dispatch_mouse_down(const MouseDownEvent& e) {
  mouse_ = e.position;
  update_hover();
  std::vector<Div*> targets;
  for (int i : hovered_) targets.push_back(hitboxes_[i].div);
  if (e.button == MouseButton::Left) {
    left_pressed_ = true;
    drag_sources_.clear();
    for (Div* d : targets) {
      auto& l = d->listeners();
      if ((!l.drag_end.empty() || !l.drag_move.empty()) && d->element_id()) {
        drag_sources_.push_back(d->global_id());
      }
    }
  }
  for (Div* d : targets) {
    if (d->focus()) {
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
  mouse_ = e.position;
  update_hover();
  std::vector<Div*> inside, outside;
  for (int i : hovered_) inside.push_back(hitboxes_[i].div);
  for (int i = static_cast<int>(hitboxes_.size()) - 1; i >= 0; --i) {
    if (!hitbox_hovered(i)) outside.push_back(hitboxes_[i].div);
  }
  std::vector<std::string> sources;
  if (e.button == MouseButton::Left) {
    left_pressed_ = false;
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

void Window::dispatch_mouse_move(const MouseMoveEvent& e) {
  mouse_ = e.position;
  auto before = hovered_;
  update_hover();
  if (before != hovered_) request_redraw();
  update_cursor();
  std::vector<Div*> targets;
  for (int i : hovered_) targets.push_back(hitboxes_[i].div);
  propagation_stopped_ = false;
  for (Div* d : targets) {
    for (auto& f : d->listeners().mouse_move) f(e, *this, app_);
    if (propagation_stopped_) break;
  }
  if (left_pressed_ && e.left_pressed) {
    auto sources = drag_sources_;
    for (auto& id : sources) {
      if (Div* d = find_div(id)) {
        for (auto& f : d->listeners().drag_move) f(e, *this, app_);
      }
    }
  }
}

void Window::dispatch_scroll_wheel(const ScrollWheelEvent& e) {
  mouse_ = e.position;
  update_hover();
  std::vector<Div*> targets;
  for (int i : hovered_) targets.push_back(hitboxes_[i].div);
  propagation_stopped_ = false;
  Point d = e.pixel_delta(20.f);
  for (Div* div : targets) {
    for (auto& f : div->listeners().scroll_wheel) f(e, *this, app_);
    if (propagation_stopped_) return;
    auto& handle = div->scroll();
    if (!handle) continue;
    const auto& ls = div->computed_style().layout;
    auto st = handle->state();
    Point old = st->offset;
    Point next = old;
    if (ls.overflow_y == Overflow::Scroll) next.y = std::clamp(old.y - d.y, 0.f, st->max.height);
    if (ls.overflow_x == Overflow::Scroll) next.x = std::clamp(old.x - d.x, 0.f, st->max.width);
    if (!(next == old)) {
      st->offset = next;
      request_redraw();
      return;
    }
  }
}

std::vector<Div*> Window::focus_path() const {
  if (!focus_path_.empty()) return focus_path_;
  if (root_div_) return {root_div_};
  return {};
}

std::vector<std::string> Window::context_stack() const {
  std::vector<std::string> out;
  for (Div* d : focus_path()) {
    if (d->context()) out.push_back(*d->context());
  }
  return out;
}

bool Window::dispatch_action(const std::string& name) {
  auto path = focus_path();
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& [action, f] : (*it)->listeners().actions) {
      if (action == name) {
        f(*this, app_);
        return true;
      }
    }
  }
  return false;
}

bool Window::dispatch_key_down(const KeyDownEvent& e) {
  if (auto action = app_.key_map().match(e.keystroke, context_stack())) {
    if (dispatch_action(*action)) return true;
  }
  // Typed text goes to the focused field before plain key listeners see it.
  if (!e.text.empty() && input_handler_) {
    auto handler = input_handler_;
    handler->replace_text_in_range(std::nullopt, e.text);
    return true;
  }
  bool ran = false;
  propagation_stopped_ = false;
  auto path = focus_path();
  for (auto it = path.rbegin(); it != path.rend() && !propagation_stopped_; ++it) {
    for (auto& f : (*it)->listeners().key_down) {
      f(e, *this, app_);
      ran = true;
    }
  }
  return ran;
}

void Window::focus(const FocusHandle& h) {
  focused_ = h.id();
  request_redraw();
}

void Window::blur() {
  focused_ = 0;
  request_redraw();
}

void Window::start_window_move() {
  if (platform_) platform_->start_system_move();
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

}  // namespace vy::ui
