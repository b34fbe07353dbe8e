#include "app/state/store_saves.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "app/state/app_state.h"
#include "app/state/os_failure_texts.h"

namespace vy::app {
namespace {

void report_success(AppState& state, KvStore& store) {
  if (!store.save_failure) return;
  spdlog::info("settings saved again");
  store.save_failure.reset();
  state.store_save_failure.write()->reset();
  raise_ui_revision(state);
}

void report_failure(AppState& state, KvStore& store, const Error& error) {
  std::string reason = error.chain_text();
  auto path = kv_file_path();
  spdlog::warn("settings could not be saved to {}: {}", path ? path->string() : "app-kv.json",
               reason);
  // One notice stands while the saves fail; it follows a new reason.
  if (store.save_failure == reason) return;
  // The system's words for the cause, in Russian for the Russian text.
  *state.store_save_failure.write() =
      KeptText{"Settings could not be saved: " + reason,
               "Не удалось сохранить настройки: " + os_failure_text(reason, true)};
  store.save_failure = std::move(reason);
  raise_ui_revision(state);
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
