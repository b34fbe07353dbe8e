// A view whose render is a lambda, for tests.
#pragma once

#include <functional>

#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

namespace vy::ui::testing {

struct FnView {
  std::function<AnyElement(Window&, Context<FnView>&)> fn;
  AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

inline Entity<FnView> make_view(App& app, std::function<AnyElement(Window&, Context<FnView>&)> fn) {
  return app.new_entity<FnView>([&](Context<FnView>&) { return FnView{std::move(fn)}; });
}

}  // namespace vy::ui::testing
