// Views: entities with `AnyElement render(Window&, Context<T>&)`, embedded in a tree by handle.
//
// Per-view caching: a window renders a view again only when it called cx.notify() (or an entity it
// read during its last render, with Entity::read or Entity::update, notified) since the last frame,
// when the text style it inherits changed, or when the window was refreshed. Otherwise the view's
// element subtree and its layout are reused, and only its prepaint and paint run again. A child
// view that renders again does not make its parent render; the parent's layout is redone around
// it. State outside entities (shared structures behind locks) reaches the screen through a notify
// of the views that show it, Window::refresh, which renders every view again, or a frame check
// (Window::before_frame) that tells, before each frame, whether every view must render again.
//
// A view that draws from nothing but its own fields (set when it is made, never changed in place)
// says so with `static constexpr bool kept_on_refresh = true;`: a refresh leaves its elements and
// layout as they are (a notify still renders it again), so a large subtree that did not change
// costs no build or layout in a frame that renders every other view again.
//
// Element ids are scoped per view entity: two instances of one view keep apart the state of their
// elements (scroll offsets, hover, drags) even when they use the same ids.
#pragma once

#include <functional>
#include <memory>

#include "ui/app.h"
#include "ui/element.h"
#include "ui/style.h"

namespace vy::ui {

template <class T>
concept Renderable = requires(T& t, Window& w, Context<T>& cx) {
  { t.render(w, cx) } -> std::convertible_to<AnyElement>;
};

template <class T>
concept KeptOnRefresh = requires {
  requires T::kept_on_refresh;
};

class AnyView {
 public:
  AnyView() = default;
  template <Renderable T>
  AnyView(const Entity<T>& e)
      : id_(e.id()),
        kept_on_refresh_(KeptOnRefresh<T>),
        keep_(e.cell()),
        render_([e](Window& w, App& app) -> AnyElement {
          return e.update(
              app, [&](T& view, Context<T>& cx) -> AnyElement { return view.render(w, cx); });
        }) {}
  EntityId id() const { return id_; }
  bool kept_on_refresh() const { return kept_on_refresh_; }
  AnyElement render(Window& w, App& app) const { return render_(w, app); }
  explicit operator bool() const { return static_cast<bool>(render_); }

 private:
  EntityId id_ = 0;
  bool kept_on_refresh_ = false;
  std::shared_ptr<EntityCellBase> keep_;
  std::function<AnyElement(Window&, App&)> render_;
};

// The element that renders a child view in place. Its subtree is owned by the window's record of
// the view, so it survives frames in which the view is not rendered again.
class ViewElement : public Element {
 public:
  explicit ViewElement(AnyView v) : view_(std::move(v)) {}
  void build(Window& window) override;
  LayoutNode& node() override;
  void prepaint(Window& window) override;
  void paint(Window& window) override;
  bool paints_within(const Bounds& clip) const override {
    return child_ && child_->paints_within(clip);
  }
  void visit(ElementVisitor& v) const override {
    if (child_) child_->visit(v);
  }
  void set_layout_slot(LayoutNode** slot) override { slot_ = slot; }

  EntityId view_id() const { return view_.id(); }
  Element* content() const { return child_; }
  // Whether the subtree's layout changed in the last build (the view or a child view rendered, or
  // its layout was invalidated).
  bool layout_changed() const { return layout_changed_; }

 private:
  AnyView view_;
  Element* child_ = nullptr;
  AnyElement own_;  // the same view shown twice in one frame: the second copy is not cached
  LayoutNode empty_;
  LayoutNode** slot_ = nullptr;
  TextStyle inherited_;
  EntityId parent_view_ = 0;
  bool layout_changed_ = true;
};

}  // namespace vy::ui
