#include "app/state/store_saves.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "app/state/app_state.h"

namespace vy::app {
namespace {

void report_success(AppState& state, KvStore& store) {
  if (!store.save_failure) return;
  spdlog::info("settings saved again");
  bool cleared = false;
  {
    auto status = state.status_text.write();
    // Anything shown since then is newer news than the failure.
    if (*status == store.save_failure->shown) {
      status->clear();
      cleared = true;
    }
  }
  store.save_failure.reset();
  if (cleared) raise_ui_revision(state);
}

void report_failure(AppState& state, KvStore& store, const Error& error) {
  std::string reason = error.chain_text();
  if (store.save_failure) {
    // Saves follow user actions and streamed chat events: repeat only a new reason at warning
    // level.
    if (store.save_failure->reason == reason) {
      spdlog::debug("settings could not be saved again: {}", reason);
    } else {
      spdlog::warn("settings could not be saved: {}", reason);
      store.save_failure->reason = std::move(reason);
    }
    return;
  }
  auto path = kv_file_path();
  spdlog::warn("settings could not be saved to {}: {}", path ? path->string() : "app-kv.json",
               reason);
  std::string shown = localized(state, "Settings could not be saved: " + reason,
                                "Не удалось сохранить настройки: " + reason);
  set_status(state, shown);
  store.save_failure = KvStore::SaveFailure{std::move(reason), std::move(shown)};
}

void save_and_report(AppState& state, KvStore& store) {
  Status saved = kv_save(store);
  if (saved) {
    report_success(state, store);
  } else {
    report_failure(state, store, saved.error());
  }
}

}  // namespace

void save_store_entries(AppState& state, std::vector<StoreEntry> entries) {
  auto kv = state.kv.write();
  for (StoreEntry& entry : entries) {
    // The keys are the program's own constants: an invalid one is a programming error.
    if (Status put = kv_put(*kv, entry.key, std::move(entry.value)); !put) {
      spdlog::error("store key {} refused: {}", entry.key, put.error().message());
    }
  }
  save_and_report(state, *kv);
}

void save_store_change(AppState& state, const std::function<bool(KvStore&)>& change) {
  auto kv = state.kv.write();
  if (change(*kv)) save_and_report(state, *kv);
}

}  // namespace vy::app
