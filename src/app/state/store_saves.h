#pragma once
// Every save of the application's store (settings, session, layout, recent workspaces, terminal
// history, chat threads) goes through here, so that none fails unseen. Each failed save is logged
// at warning level with its reason. The first of a run of failures puts a notice in the state
// (store_save_failure: "Settings could not be saved: {}" / "Не удалось сохранить настройки: {}"),
// which the status line shows beside its own text, so no later status hides it before it is read;
// a new reason replaces the notice's text, and the next save that succeeds takes it away.
//
// The kv write lock is held for the change and the save together, so saves never overlap; the
// notice is written inside it (store_save_failure is taken innermost), so it follows the order of
// the saves.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/kv_store.h"

namespace vy::app {

struct AppState;

struct StoreEntry {
  std::string_view key;
  std::optional<std::string> value;  // nullopt removes the key
};

// Sets or removes the entries in order, then saves the store once.
void save_store_entries(AppState& state, std::vector<StoreEntry> entries);

// Runs `change` on the store and saves it when `change` returns true: for changes that depend on
// what the store holds.
void save_store_change(AppState& state, const std::function<bool(KvStore&)>& change);

}  // namespace vy::app
