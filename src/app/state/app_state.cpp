/*
 * Builds the shared state record at its start values and holds the small helpers that work on it:
 * server address and provider parsing, the status line, workspace paths and the UI language. The
 * status setters change the text under its own lock and then raise the UI revision, which makes
 * the views draw again. Helpers that choose between languages all ask ui_locale_is_russian, which
 * takes the provider_settings read lock.
 */
#include "app/state/app_state.h"

#include <utility>

#include "core/support/unicode.h"

namespace vy::app {

// A null job launcher is replaced by the unwired one, so `jobs` is not left null by a caller that
// passes none.
AppState::AppState(std::shared_ptr<Runtime> runtime_handle,
                   std::shared_ptr<JobLauncher> job_launcher,
                   std::shared_ptr<CredentialStore> credential_store,
                   std::chrono::milliseconds credential_time_limit)
    : runtime(std::move(runtime_handle)),
      jobs(job_launcher ? std::move(job_launcher) : unwired_job_launcher()),
      credentials(
          std::make_shared<CredentialQueue>(std::move(credential_store), credential_time_limit)),
      update_state(initial_update_status()) {
  account.write()->server_url = std::string(kDefaultServerUrl);
}

AppState::~AppState() = default;

ProviderSettings default_provider_settings() {
  return ProviderSettings{};
}

UpdateSettings default_update_settings() {
  return UpdateSettings{};
}

UpdateState initial_update_status() {
  UpdateState state;
  state.settings = default_update_settings();
  return state;
}

bool has_http_scheme_prefix(std::string_view text) {
  const std::string head = ascii_lowercase(text.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

std::string normalize_server_url(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  std::string url;
  if (has_http_scheme_prefix(trimmed)) {
    url = std::string(trimmed);
  } else {
    url = "https://" + std::string(trimmed);
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::optional<ProviderKind> parse_provider_kind(std::string_view text) {
  const std::string lowered = ascii_lowercase(text);
  if (lowered == "deepseek") return ProviderKind::DeepSeek;
  if (lowered == "ollama") return ProviderKind::Ollama;
  return std::nullopt;
}

void set_status(AppState& state, std::string_view text) {
  set_status_string(state, std::string(text));
}

void set_status_string(AppState& state, std::string text) {
  {
    // The inner block ends the write lock before the revision is raised, so a thread woken by the
    // raise doesn't find the text still locked by this one.
    auto status = state.status_text.write();
    *status = std::move(text);
  }
  raise_ui_revision(state);
}

void set_status_forms(AppState& state, KeptText forms) {
  // The language is read before either status lock is taken. Each write guard below lasts for its
  // own statement only, and the text is taken from `forms` before `forms` is moved away.
  const bool russian = ui_locale_is_russian(state);
  *state.status_text.write() = forms.in(russian);
  *state.status_forms.write() = std::move(forms);
  raise_ui_revision(state);
}

void show_kept_texts_in(AppState& state, bool russian) {
  // A copy, so the status_forms lock is released before the status_text lock is taken.
  const std::optional<KeptText> status_forms = *state.status_forms.read();
  if (status_forms) switch_kept_text(*state.status_text.write(), *status_forms, russian);
  auto problems = state.problems.write();
  if (problems->summary_forms)
    switch_kept_text(problems->summary, *problems->summary_forms, russian);
}

std::optional<std::filesystem::path> resolve_workspace_path(const AppState& state,
                                                            std::string_view relative_path) {
  auto workspace = state.workspace.read();
  if (!workspace->workspace_root) return std::nullopt;
  return *workspace->workspace_root / std::filesystem::path(std::string(relative_path));
}

std::string path_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.native());
}

std::optional<std::string> workspace_root_text(const AppState& state) {
  auto workspace = state.workspace.read();
  if (!workspace->workspace_root) return std::nullopt;
  std::string text = path_text(*workspace->workspace_root);
  if (trim_white_space(text).empty()) return std::nullopt;
  return text;
}

bool ui_locale_is_russian(const AppState& state) {
  return state.provider_settings.read()->locale == "ru-RU";
}

std::string localized(const AppState& state, std::string_view english, std::string_view russian) {
  return std::string(ui_locale_is_russian(state) ? russian : english);
}

}  // namespace vy::app
