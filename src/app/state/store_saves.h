#pragma once
// Every save of the application's store (settings, session, layout, recent workspaces, terminal
// history, chat threads) goes through here, so that none fails unseen. A failed save is logged with
// its reason, and the first of a run of failures is shown in the status line ("Settings could not
// be saved: {}" / "Не удалось сохранить настройки: {}"); the next save that succeeds clears that
// text again when the status line still shows it.
//
// The kv write lock is held for the change and the save together, so saves never overlap; the
// status line is written inside it (status_text, and provider_settings for the locale, are taken
// innermost), so reports follow the order of the saves.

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
