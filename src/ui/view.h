// Views: entities with `AnyElement render(Window&, Context<T>&)`, embedded in a tree by handle.
#pragma once

#include <functional>
#include <memory>

#include "ui/app.h"
#include "ui/element.h"

namespace vy::ui {

template <class T>
concept Renderable = requires(T& t, Window& w, Context<T>& cx) {
  { t.render(w, cx) } -> std::convertible_to<AnyElement>;
};

class AnyView {
 public:
  AnyView() = default;
  template <Renderable T>
  AnyView(const Entity<T>& e)
      : id_(e.id()), keep_(e.cell()), render_([e](Window& w, App& app) -> AnyElement {
          return e.update(
              app, [&](T& view, Context<T>& cx) -> AnyElement { return view.render(w, cx); });
        }) {}
  EntityId id() const { return id_; }
  AnyElement render(Window& w, App& app) const { return render_(w, app); }
  explicit operator bool() const { return static_cast<bool>(render_); }

 private:
  EntityId id_ = 0;
  std::shared_ptr<EntityCellBase> keep_;
  std::function<AnyElement(Window&, App&)> render_;
};

// The element that renders a child view in place.
class ViewElement : public Element {
 public:
  explicit ViewElement(AnyView v) : view_(std::move(v)) {}
  void build(Window& window) override;
  LayoutNode& node() override;
  void prepaint(Window& window) override;
  void paint(Window& window) override;
  void visit(ElementVisitor& v) const override {
    if (child_) child_->visit(v);
  }

 private:
  AnyView view_;
  AnyElement child_;
  LayoutNode empty_;
};

}  // namespace vy::ui
