// Building the application state at start from app-kv.json.

#include <sys/stat.h>

#include <spdlog/spdlog.h>

#include <utility>

#include "app/state/app_state.h"
#include "app/state/chat/interrupted_runs.h"
#include "app/state/state_dir.h"
#include "app/state/workspace_ops.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// kv_get with every error (an invalid key) counted as absent.
std::optional<std::string> get(const KvStore& store, std::string_view key) {
  auto value = kv_get(store, key);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> lookup(const KvStore& store, std::string_view key) {
  auto found = store.entries.find(std::string(key));
  if (found == store.entries.end()) return std::nullopt;
  return found->second;
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

ProviderSettings load_provider_settings(const KvStore& store) {
  ProviderSettings settings = default_provider_settings();
  if (auto kind = get(store, keys::kProviderKind)) {
    if (*kind == "ollama") {
      settings.kind = ProviderKind::Ollama;
    } else if (*kind == "deepseek") {
      settings.kind = ProviderKind::DeepSeek;
    }
  }
  if (auto model = get(store, keys::kProviderModel); model && !is_blank(*model)) {
    settings.model = std::move(*model);
  }
  if (auto base_url = get(store, keys::kProviderBaseUrl)) settings.base_url = std::move(*base_url);
  // The API key stays empty until start_loading_secrets has asked the credential store.
  if (auto locale = get(store, keys::kProviderLocale); locale && !is_blank(*locale)) {
    settings.locale = std::move(*locale);
  }
  if (auto text = get(store, keys::kProviderTemperature)) {
    if (auto temperature = parse_f32_setting(*text)) settings.temperature = *temperature;
  }
  if (auto text = get(store, keys::kProviderMaxTokens)) {
    if (auto max_tokens = parse_u32_setting(*text)) settings.max_tokens = *max_tokens;
  }
  settings.system_prompt = lookup(store, keys::kProviderSystemPrompt).value_or("");
  return settings;
}

// The stored threads; a list that cannot be read leaves its reason in `unreadable` (the list stays
// in the store: its next save keeps it under a backup key).
std::vector<ChatThread> load_chat_threads(const KvStore& store, std::optional<Error>& unreadable) {
  auto text = get(store, keys::kChatThreads);
  if (!text) return {};
  auto threads = chat_threads_from_json(*text);
  if (!threads) {
    unreadable = threads.error();
    return {};
  }
  for (ChatThread& thread : *threads) {
    thread.title = normalize_keycap_digits(thread.title);
    mark_interrupted_runs(thread.messages);
    for (ChatMessageView& message : thread.messages) normalize_thread_text(message);
  }
  return std::move(*threads);
}

// What went wrong with the state folder or its store, for the log and the status bar.
struct StoreProblem {
  std::string english;
  std::string russian;
};

StoreProblem unreadable_store(const Error& reason) {
  auto path = kv_file_path();
  if (!path) {
    return {"Settings cannot be read or saved: " + reason.message(),
            "Настройки не читаются и не сохраняются: " + reason.message()};
  }
  return {"Settings could not be read from " + path->string() + ": " + reason.message() +
              "; starting with defaults",
          "Не удалось прочитать настройки из " + path->string() + ": " + reason.message() +
              "; используются значения по умолчанию"};
}

// A store that reads back empty because its folder is a file would never be saved either.
std::optional<StoreProblem> state_folder_problem() {
  auto folder = state_dir();
  struct stat info {};
  if (!folder || ::stat(folder->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  return StoreProblem{
      "Settings cannot be saved: the state folder " + folder->string() + " is " +
          file_kind_text(info.st_mode) + ", not a folder",
      "Настройки не сохраняются: папка состояния " + folder->string() + " не является папкой"};
}

UpdateSettings load_update_settings(const KvStore& store) {
  UpdateSettings settings = default_update_settings();
  if (auto url = get(store, keys::kUpdateServerUrl); url && !is_blank(*url)) {
    settings.server_url = std::move(*url);
  }
  if (auto channel = get(store, keys::kUpdateChannel); channel && !is_blank(*channel)) {
    settings.channel = std::move(*channel);
  }
  if (auto auto_check = get(store, keys::kUpdateAutoCheck)) {
    settings.auto_check =
        *auto_check == "1" || *auto_check == "on" || *auto_check == "yes" || *auto_check == "true";
  }
  return settings;
}

}  // namespace

std::shared_ptr<AppState> load_app_state(std::shared_ptr<Runtime> runtime,
                                         std::shared_ptr<JobLauncher> jobs,
                                         std::shared_ptr<CredentialStore> credentials,
                                         std::chrono::milliseconds credential_time_limit) {
  auto state = std::make_shared<AppState>(std::move(runtime), std::move(jobs),
                                          std::move(credentials), credential_time_limit);

  // An unreadable store starts empty; its first save moves the unreadable file aside. The reason is
  // logged and shown, with the file's path.
  KvStore store;
  std::optional<StoreProblem> problem;
  if (auto loaded = kv_load()) {
    store = std::move(*loaded);
    problem = state_folder_problem();
  } else {
    problem = unreadable_store(loaded.error());
  }
  if (problem) spdlog::warn("{}", problem->english);

  ProviderSettings provider = load_provider_settings(store);

  std::vector<std::string> recent =
      kv_get_string_list(store, keys::kRecentWorkspaces).value_or(std::vector<std::string>{});
  std::vector<std::string> history =
      kv_get_string_list(store, keys::kTerminalHistory).value_or(std::vector<std::string>{});
  std::vector<std::string> pins =
      kv_get_string_list(store, keys::kTerminalPins).value_or(std::vector<std::string>{});
  std::optional<Error> threads_unreadable;
  std::vector<ChatThread> threads = load_chat_threads(store, threads_unreadable);
  if (!problem && threads_unreadable) {
    problem =
        StoreProblem{"The saved chats could not be read: " + threads_unreadable->message(),
                     "Не удалось прочитать сохранённые чаты: " + threads_unreadable->message()};
    spdlog::warn("{}", problem->english);
  }

  AccountSession account;
  if (auto url = get(store, keys::kAuthServerUrl); url && !is_blank(*url)) {
    account.server_url = normalize_server_url(*url);
  } else {
    account.server_url = std::string(kDefaultServerUrl);
  }
  // The token stays empty (and the dialog on sign-in) until start_loading_secrets has asked the
  // credential store; the legacy candidate in the store is its fallback then.
  account.dialog_mode = kDialogLogin;

  UpdateState update = initial_update_status();
  update.settings = load_update_settings(store);

  PersistedLayout layout;
  if (auto text = get(store, keys::kLayout)) {
    if (auto parsed = persisted_layout_from_json(*text)) layout = *parsed;
  }
  std::string theme = lookup(store, keys::kThemeMode).value_or("dark");

  *state->provider_settings.write() = std::move(provider);
  *state->recent_workspaces.write() = std::move(recent);
  *state->terminal_history.write() = std::move(history);
  *state->terminal_pins.write() = std::move(pins);
  *state->chat_threads.write() = std::move(threads);
  *state->account.write() = std::move(account);
  *state->update_state.write() = std::move(update);
  *state->explorer_visible.write() = layout.explorer_visible;
  *state->assistant_visible.write() = layout.assistant_visible;
  *state->execution_visible.write() = layout.execution_visible;
  *state->theme_mode.write() = std::move(theme);
  *state->kv.write() = std::move(store);
  // The texts kept in both languages start in the stored one.
  show_kept_texts_in(*state, ui_locale_is_russian(*state));
  // Said beside the status line's text, so no later status (an open's "Indexed …") hides it before
  // the user has seen it.
  if (problem) {
    *state->store_read_failure.write() =
        KeptText{std::move(problem->english), std::move(problem->russian)};
  }
  return state;
}

}  // namespace vy::app
