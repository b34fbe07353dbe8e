// Adapts a view entity to the text-input protocol. T provides, each taking (…, Window&,
// Context<T>&):
//   std::optional<std::string> text_for_range(Utf16Range, Utf16Range* adjusted, ...)
//   std::optional<Utf16Selection> selected_text_range(...)
//   std::optional<Utf16Range> marked_text_range(...)
//   void unmark_text(...)
//   void replace_text_in_range(std::optional<Utf16Range>, const std::string&, ...)
//   void replace_and_mark_text_in_range(std::optional<Utf16Range>, const std::string&,
//                                       std::optional<Utf16Range> new_selected, ...)
//   std::optional<Bounds> bounds_for_range(Utf16Range, const Bounds& element_bounds, ...)
//   std::optional<std::size_t> character_index_for_point(Point, ...)
// Register it in the element's paint (a password field passes hints, input_handler.h):
//   window.handle_input(focus, std::make_shared<EntityInputHandler<T>>(entity, window, bounds),
//   bounds);
#pragma once

#include "ui/app.h"
#include "ui/input_handler.h"
#include "ui/window.h"

namespace vy::ui {

template <class T>
class EntityInputHandler : public TextInputHandler {
 public:
  EntityInputHandler(Entity<T> e, Window& w, Bounds element_bounds, InputHints hints = {})
      : e_(std::move(e)), w_(&w), bounds_(element_bounds), hints_(hints) {}

  std::optional<std::string> text_for_range(Utf16Range r, Utf16Range* adjusted) override {
    return call([&](T& t, Context<T>& cx) { return t.text_for_range(r, adjusted, *w_, cx); });
  }
  std::optional<Utf16Selection> selected_text_range() override {
    return call([&](T& t, Context<T>& cx) { return t.selected_text_range(*w_, cx); });
  }
  std::optional<Utf16Range> marked_text_range() override {
    return call([&](T& t, Context<T>& cx) { return t.marked_text_range(*w_, cx); });
  }
  void unmark_text() override {
    call([&](T& t, Context<T>& cx) { t.unmark_text(*w_, cx); });
  }
  void replace_text_in_range(std::optional<Utf16Range> r, const std::string& text) override {
    call([&](T& t, Context<T>& cx) { t.replace_text_in_range(r, text, *w_, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> r, const std::string& text,
                                      std::optional<Utf16Range> sel) override {
    call([&](T& t, Context<T>& cx) { t.replace_and_mark_text_in_range(r, text, sel, *w_, cx); });
  }
  std::optional<Bounds> bounds_for_range(Utf16Range r) override {
    return call([&](T& t, Context<T>& cx) { return t.bounds_for_range(r, bounds_, *w_, cx); });
  }
  std::optional<std::size_t> character_index_for_point(Point p) override {
    return call([&](T& t, Context<T>& cx) { return t.character_index_for_point(p, *w_, cx); });
  }
  InputHints input_hints() const override { return hints_; }

 private:
  template <class F>
  decltype(auto) call(F&& f) {
    return e_.update(w_->app(), std::forward<F>(f));
  }
  Entity<T> e_;
  Window* w_;
  Bounds bounds_;
  InputHints hints_;
};

}  // namespace vy::ui
