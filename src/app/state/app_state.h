#pragma once
// The one application state record, shared (std::shared_ptr) by the entry, every view, every state
// operation and the background jobs. Each member has its own guard; an operation takes one member
// lock at a time except in these nestings, always in this order:
//   - provider_settings (read, for the UI locale) inside another member's write lock: innermost;
//   - terminal_tabs before terminal_runs; terminal_tabs before execution_visible;
//   - problems before lsp_results; open_documents before active_file; open_documents before
//     lsp_pending_changes;
//   - problems before terminal_tabs and before status_text and status_forms (a diagnostics run's
//     end), problems and git_branch before workspace (read, to compare the generation);
//   - active_file before a navigation stack (nav_back / nav_forward);
//   - the three panel flags together: explorer, assistant, execution;
//   - chat_threads (read) before chat_messages and active_thread_id; kv before chat_threads (read,
//     let go before the file is written): a store of the threads reads them with the store taken;
//   - account before allowed_models (a validation refused as unauthorised empties both).
// The kv write lock is held while app-kv.json is rewritten, and store_save_failure is written
// inside it. No other member lock is held across a wait for input/output.
//
// Redraw rule: a writer whose change other views must show raises ui_revision by 1 after releasing
// the member lock; session or layout saves do not. A view's handler that changes what another view
// draws raises it too: the window's next frame then renders every view again (the workspace view
// looks at the revision before each frame, and its refresh loop makes a frame for the jobs).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/chat/chat_records.h"
#include "app/state/credential_queue.h"
#include "app/state/job_launcher.h"
#include "app/state/kept_text.h"
#include "app/state/kv_store.h"
#include "app/state/pending_types.h"
#include "app/state/problems_state.h"
#include "app/state/proposal.h"
#include "app/state/service_jobs.h"
#include "app/state/state_records.h"
#include "app/state/terminal_tabs.h"
#include "core/graph/graph_records.h"
#include "core/runtime/lock.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/runtime/write_turns.h"

namespace vy::app {

struct AppState {
  // Every member at its start value: no workspace, default settings, empty store.
  // The credential store is reached only through a CredentialQueue with the given time limit.
  AppState(std::shared_ptr<Runtime> runtime, std::shared_ptr<JobLauncher> jobs,
           std::shared_ptr<CredentialStore> credentials,
           std::chrono::milliseconds credential_time_limit = kCredentialTimeLimit);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  // Never changes; no guard.
  const std::shared_ptr<Runtime> runtime;
  // Starts the jobs of other subsystems (see job_launcher.h); never changes.
  const std::shared_ptr<JobLauncher> jobs;
  // The way to where the account token and the provider API key live; never changes.
  const std::shared_ptr<CredentialQueue> credentials;

  RwLock<WorkspaceState> workspace;
  // What the recovery of an open said, by the folder (weakly canonical), until an open of that
  // folder ends and shows it: an open that a later one of the same folder replaced leaves its
  // notice to that one.
  Mutex<std::map<std::filesystem::path, std::string>> recovery_notices;
  RwLock<std::vector<ChatMessageView>> chat_messages;
  RwLock<std::vector<ChatThread>> chat_threads;
  std::atomic<bool> chat_threads_storing{false};  // a store of them is on the blocking pool
  // A store was asked after the running one began: that store writes the list again.
  std::atomic<bool> chat_threads_store_again{false};
  RwLock<std::optional<std::string>> active_thread_id;
  RwLock<std::vector<OpenDocument>> open_documents;  // tab order
  // Writes of an open document's file take a turn here, keyed by the file's path
  // (document_write_key), when they are asked: one at a time, in that order.
  WriteTurns document_writes;
  RwLock<std::optional<std::string>> active_file;
  RwLock<ProviderSettings> provider_settings;
  RwLock<PhysicsGraph> map_layout;
  RwLock<GraphSnapshot> graph_snapshot;
  std::atomic<std::uint64_t> graph_revision{1};
  RwLock<TerminalTabs> terminal_tabs;
  RwLock<std::vector<std::string>> terminal_history;
  RwLock<std::vector<std::string>> terminal_pins;
  Mutex<std::map<std::uint64_t, TaskHandle>> terminal_runs;
  RwLock<ProblemsState> problems;
  Mutex<LspClientMap> lsp_clients;
  Mutex<LspDocumentMap> lsp_documents;
  Mutex<LspDiagnosticsMap> lsp_diagnostics;
  LspGates lsp_gates;  // "start:<language>" and "sync:<document key>"
  Mutex<PendingChangesMap> lsp_pending_changes;
  // Open documents whose sync job is queued and has not taken its turn yet.
  Mutex<std::set<std::string>> lsp_scheduled_syncs;
  // The last revision an open buffer took (OpenDocument::revision).
  std::atomic<std::uint64_t> buffer_revisions{0};
  RwLock<LspResults> lsp_results;
  RwLock<Proposal> review;
  // The line diffs of the review's files for the views that draw them (review_diffs.h). Only the
  // current proposal's pairs are kept, all of them, so none is dropped while it is under review.
  LineDiffCache review_diffs{LineDiffCache::Limits{.max_entries = SIZE_MAX, .max_bytes = SIZE_MAX}};
  std::atomic<bool> review_diffs_running{false};  // their job is on the blocking pool
  RwLock<UpdateState> update_state;
  RwLock<AccountSession> account;
  RwLock<std::string> status_text{std::string("Ready")};
  // Both forms of status_text when it was set from both (set_status_forms): a language switch
  // shows the other one while the text is still that one.
  RwLock<std::optional<KeptText>> status_forms{KeptText{"Ready", "Готово"}};
  // While saves of the store fail: "Settings could not be saved: {}" in both languages, which the
  // status line shows beside its text until a save succeeds (store_saves.h).
  RwLock<std::optional<KeptText>> store_save_failure;
  // What could not be read of the store at start (the file, or the stored chat threads), in both
  // languages: the status line shows it beside its text until the user presses it away.
  RwLock<std::optional<KeptText>> store_read_failure;
  RwLock<KvStore> kv;
  RwLock<std::vector<std::string>> recent_workspaces;
  RwLock<std::string> git_branch;  // "" while no branch name has been read
  RwLock<std::string> lsp_status{std::string("idle")};
  RwLock<std::optional<EditorCursor>> editor_cursor;
  RwLock<bool> palette_open{false};
  RwLock<bool> settings_visible{false};
  RwLock<bool> open_project_modal{false};
  RwLock<bool> create_project_modal{false};
  RwLock<bool> profile_modal{false};
  RwLock<bool> chat_history_modal{false};
  RwLock<bool> model_picker_modal{false};
  RwLock<bool> explorer_visible{true};
  RwLock<bool> assistant_visible{true};
  RwLock<bool> execution_visible{false};
  RwLock<bool> architecture_visible{false};
  RwLock<std::optional<std::string>> pending_assistant_prompt;
  RwLock<std::vector<std::string>> nav_back;     // stack: the last element is the top
  RwLock<std::vector<std::string>> nav_forward;  // stack: the last element is the top
  RwLock<std::string> theme_mode{std::string("dark")};
  RwLock<bool> project_menu_open{false};
  RwLock<std::vector<AllowedModel>> allowed_models;
  // The account and update jobs (service_jobs.h); replaced once, when the application starts.
  RwLock<std::shared_ptr<ServiceJobs>> service_jobs{unwired_service_jobs()};
  std::atomic<std::uint64_t> ui_revision{1};
  std::atomic<std::uint64_t> tree_revision{1};
};

// Keys of app-kv.json.
namespace keys {
inline constexpr std::string_view kProviderKind = "ide.provider.kind";
inline constexpr std::string_view kProviderModel = "ide.provider.model";
inline constexpr std::string_view kProviderBaseUrl = "ide.provider.base_url";
inline constexpr std::string_view kProviderApiKey = "ide.provider.api_key";  // legacy secret
inline constexpr std::string_view kProviderLocale = "ide.provider.locale";
inline constexpr std::string_view kProviderTemperature = "ide.provider.temperature";
inline constexpr std::string_view kProviderMaxTokens = "ide.provider.max_tokens";
inline constexpr std::string_view kProviderSystemPrompt = "ide.provider.system_prompt";
inline constexpr std::string_view kRecentWorkspaces = "ide.recentWorkspaces.v1";
inline constexpr std::string_view kTerminalHistory = "ide.terminal.history.v1";
inline constexpr std::string_view kTerminalPins = "ide.terminal.pins.v1";
inline constexpr std::string_view kChatThreads = "ide.chatThreads.v1";
inline constexpr std::string_view kAuthServerUrl = "ide.auth.server_url";
inline constexpr std::string_view kAuthTokenFallback = "ide.auth.token_fallback";  // legacy secret
inline constexpr std::string_view kUpdateServerUrl = "ide.update.server_url";
inline constexpr std::string_view kUpdateChannel = "ide.update.channel";
inline constexpr std::string_view kUpdateAutoCheck = "ide.update.auto_check";
inline constexpr std::string_view kLayout = "ide.ui.layout.v1";
inline constexpr std::string_view kThemeMode = "ide.ui.theme_mode";
inline constexpr std::string_view kSession = "ide.session.v1";
}  // namespace keys

// Builds the record from app-kv.json (kv_load); never fails. A store that cannot be read, or a
// state folder that is not a folder, is logged and shown in status_text with its path and reason
// (the start goes on with defaults). It makes no credential call: the account token and the API
// key stay empty until start_loading_secrets (secret_loading.h) has read them, after the window is
// open.
std::shared_ptr<AppState> load_app_state(
    std::shared_ptr<Runtime> runtime, std::shared_ptr<JobLauncher> jobs,
    std::shared_ptr<CredentialStore> credentials,
    std::chrono::milliseconds credential_time_limit = kCredentialTimeLimit);

ProviderSettings default_provider_settings();
UpdateSettings default_update_settings();
// The update state at start: no progress, default settings, version kCurrentVersion, "Idle".
UpdateState initial_update_status();

// Trimmed; "https://" put in front unless it starts with "http://" or "https://" (in any ASCII
// letter case); every trailing "/" removed. Blank gives "".
std::string normalize_server_url(std::string_view text);
// The text starts with "http://" or "https://", ASCII letters in any case.
bool has_http_scheme_prefix(std::string_view text);

// "deepseek" / "ollama" in any ASCII letter case; anything else (white space included) nullopt.
std::optional<ProviderKind> parse_provider_kind(std::string_view text);

// Number parsing as the stored settings expect it: no surrounding white space; "+5" accepted; "-"
// refused for the unsigned form; "inf", "infinity" and "nan" (any case, optional sign) for floats;
// float overflow gives infinity.
std::optional<std::uint32_t> parse_u32_setting(std::string_view text);
std::optional<float> parse_f32_setting(std::string_view text);

// Replaces status_text, then raises ui_revision.
void set_status(AppState& state, std::string_view text);
void set_status_string(AppState& state, std::string text);
// The status in the UI's language, both forms kept for a language switch; raises ui_revision.
void set_status_forms(AppState& state, KeptText forms);
// After a language switch: the status text and the problems summary that were set with both forms
// show the form of the new language. The caller raises ui_revision.
void show_kept_texts_in(AppState& state, bool russian);

// The workspace root joined with the path (an absolute path replaces the root); nullopt without a
// workspace.
std::optional<std::filesystem::path> resolve_workspace_path(const AppState& state,
                                                            std::string_view relative_path);
// The workspace root as text (invalid sequences as U+FFFD); nullopt without a root or when the text
// is blank.
std::optional<std::string> workspace_root_text(const AppState& state);

// The UI locale is exactly "ru-RU" (read under provider_settings' read lock).
bool ui_locale_is_russian(const AppState& state);
// The English or the Russian text, by ui_locale_is_russian.
std::string localized(const AppState& state, std::string_view english, std::string_view russian);

// Lossy text of a path (invalid sequences as U+FFFD).
std::string path_text(const std::filesystem::path& path);

// Threads blocked in ui_revision.wait() (harnesses, benchmarks) wake with the raise; with none
// waiting the notify is one atomic add.
inline void raise_ui_revision(AppState& state) {
  state.ui_revision.fetch_add(1);
  state.ui_revision.notify_all();
}
inline void raise_graph_revision(AppState& state) {
  state.graph_revision.fetch_add(1);
}
inline void raise_tree_revision(AppState& state) {
  state.tree_revision.fetch_add(1);
}

}  // namespace vy::app
