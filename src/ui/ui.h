// vy::ui — everything a view needs from the framework. Views include this header, never Qt.
//
// A view is an entity with a render method:
//
//   struct Increment {
//     static constexpr std::string_view action_name = "counter::Increment";
//   };
//   struct Counter {
//     int n = 0;
//     FocusHandle focus;
//     AnyElement render(Window& window, Context<Counter>& cx) {
//       return div().id("counter").key_context("Counter").track_focus(focus)
//           .flex().items_center().gap(px(8)).p(rems(0.5)).rounded(6).bg(rgb(0x2b2d31))
//           .hover([](HoverStyle& h) { h.background = rgb(0x34363c); })
//           .on_action<Increment>(cx.listener<Increment>(
//               [](Counter& c, const Increment&, Window&, Context<Counter>& cx) { ++c.n;
//               cx.notify(); }))
//           .on_mouse_down(MouseButton::Left, cx.listener<MouseDownEvent>(
//               [](Counter& c, const MouseDownEvent&, Window&, Context<Counter>& cx) { ++c.n;
//               cx.notify(); }))
//           .child(svg("icons/plus.svg").size(px(14)))
//           .child(std::to_string(n));
//     }
//   };
//   auto counter = app.new_entity<Counter>([](Context<Counter>& cx) {
//     return Counter{0, cx.focus_handle()};
//   });
//   app.register_actions<Increment>();                                // vy::Status
//   app.bind_keys({{"ctrl-+", "counter::Increment", "Counter"}});   // vy::Status
//
// Frame phases, mouse dispatch order, key precedence and focus are described in element.h, div.h,
// keymap.h and window.h; per-view caching and element ids in view.h; actions in action.h; the
// layout subset in layout.h; the text system in text.h and text_element.h; virtual lists in
// uniform_list.h and list.h; menus, popovers and modals in overlay.h; headless tests in
// ui/platform/qt/test_window.h; the program entry is App::run in app.h.
#pragma once

#include "ui/action.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/element.h"
#include "ui/entity_input_handler.h"
#include "ui/focus.h"
#include "ui/image_elements.h"
#include "ui/input.h"
#include "ui/keymap.h"
#include "ui/list.h"
#include "ui/overlay.h"
#include "ui/scroll_handle.h"
#include "ui/text_element.h"
#include "ui/uniform_list.h"
#include "ui/view.h"
#include "ui/window.h"
