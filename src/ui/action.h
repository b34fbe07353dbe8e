// Actions: what a key binding (or a menu, or a button) asks the focused part of a window to do.
// An action is declared once, either as a type that names itself:
//
//   struct SelectAll {
//     static constexpr std::string_view action_name = "vy_code_input::SelectAll";
//   };
//   struct GoToLine {
//     static constexpr std::string_view action_name = "editor::GoToLine";
//     std::uint32_t line = 0;  // the payload; a key binding dispatches it default-constructed
//   };
//   app.register_actions<SelectAll, GoToLine>();
//
// or as a registered name with its payload type (none when no type is given):
//
//   app.register_action("vy_text_input::Submit");
//
// Key bindings may name only registered actions (App::bind_keys refuses others, naming them).
// Elements take listeners by type or by name, and Context::listener wraps entity methods:
//
//   div().on_action<GoToLine>(cx.listener<GoToLine>(
//       [](Editor& e, const GoToLine& a, Window&, Context<Editor>& cx) { e.go_to(a.line); }))
//        .on_action("vy_text_input::Submit", [](Window&, App&) { ... });
//   window.dispatch_action(GoToLine{12});
#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "core/support/result.h"

namespace vy::ui {

template <class A>
concept ActionType = requires {
  { A::action_name } -> std::convertible_to<std::string_view>;
};

// The payload type of actions registered by name alone.
struct NoPayload {};

// One dispatched action: its name and its payload (of the type the name was registered with).
class AnyAction {
 public:
  AnyAction(std::string name, std::type_index type, std::shared_ptr<const void> payload)
      : name_(std::move(name)), type_(type), payload_(std::move(payload)) {}
  template <ActionType A>
  explicit AnyAction(A action)
      : AnyAction(std::string(A::action_name), typeid(A),
                  std::make_shared<const A>(std::move(action))) {}

  const std::string& name() const { return name_; }
  std::type_index type() const { return type_; }
  // The payload when it is of type P, else nullptr.
  template <class P>
  const P* payload() const {
    return type_ == std::type_index(typeid(P)) ? static_cast<const P*>(payload_.get()) : nullptr;
  }

 private:
  std::string name_;
  std::type_index type_;
  std::shared_ptr<const void> payload_;
};

class ActionRegistry {
 public:
  // Registers a name with its payload type. Registering a name again with the same type is a no-op;
  // with another type it is an error.
  template <class P>
  vy::Status add(std::string name) {
    return add_entry(std::move(name), typeid(P), [] {
      return std::static_pointer_cast<const void>(std::make_shared<const P>());
    });
  }
  bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
  // The action with a default payload, as a key binding dispatches it; nothing when unknown.
  std::optional<AnyAction> build(std::string_view name) const;

 private:
  struct Entry {
    std::type_index type;
    std::function<std::shared_ptr<const void>()> make_default;
  };
  vy::Status add_entry(std::string name, std::type_index type,
                       std::function<std::shared_ptr<const void>()> make_default);
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace vy::ui
