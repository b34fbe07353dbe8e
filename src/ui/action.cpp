/*
 * Keeps one entry per action name, pairing its payload type with a factory that `build` later
 * calls to make the action.
 */
#include "ui/action.h"

namespace vy::ui {

vy::Status ActionRegistry::add_entry(std::string name, std::type_index type,
                                     std::function<std::shared_ptr<const void>()> make_default) {
  if (name.empty()) return vy::fail("an action needs a name");
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    if (it->second.type == type) return vy::ok();
    return vy::fail("action \"" + name + "\" is already registered with another payload type");
  }
  entries_.emplace(std::move(name), Entry{type, std::move(make_default)});
  return vy::ok();
}

std::optional<AnyAction> ActionRegistry::build(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  // The factory runs on every build, and the action takes its own copy of the name from the map
  // key.
  return AnyAction(it->first, it->second.type, it->second.make_default());
}

}  // namespace vy::ui
