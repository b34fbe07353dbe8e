/*
 * Changes the account session in memory, saves it, and hands the network part to the service jobs.
 * Each operation copies what its job needs while it holds the account lock and starts the job
 * after releasing it, so a job works from a snapshot. Sign-in and sign-out also call
 * persist_account_credentials, which locks the account itself and so must run after their own
 * guard is gone.
 */
#include "app/state/account_ops.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "app/state/store_saves.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// A token of nothing but white space counts as no token throughout this code.
bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace

void start_sign_in(const std::shared_ptr<AppState>& state, std::string_view server_url,
                   bool register_account, std::string email, std::string password,
                   std::string invite_code) {
  std::string url = normalize_server_url(server_url);
  if (url.empty()) url = std::string(kDefaultServerUrl);
  const bool russian = ui_locale_is_russian(*state);
  SignInJob job;
  {
    auto account = state->account.write();
    // Compared after normalisation, so another spelling that normalises to the same server keeps
    // the session.
    if (account->server_url != url) {
      account->token.clear();
      account->user.reset();
    }
    account->server_url = url;
    account->busy = true;
    account->message.reset();
    account->dialog_mode = register_account ? kDialogRegister : kDialogLogin;
    ++account->session_starts;
    // Taken after the possible clearing above, so it is empty when the server has changed.
    job.token_at_start = account->token;
  }
  persist_account_credentials(*state);
  job.server_url = std::move(url);
  job.email = std::move(email);
  job.password = std::move(password);
  job.invite_code = std::move(invite_code);
  job.register_account = register_account;
  job.russian = russian;
  (void)current_service_jobs(*state)->auth_sign_in(state, std::move(job));
}

void sign_out(const std::shared_ptr<AppState>& state) {
  LogoutJob job;
  bool russian = false;
  {
    auto account = state->account.read();
    // Copied before the block below clears the token, because the logout request still needs it.
    job.server_url = account->server_url;
    job.token = account->token;
    russian = ui_locale_is_russian(*state);
  }
  {
    auto account = state->account.write();
    account->token.clear();
    account->user.reset();
    account->busy = false;
    account->message.reset();
    account->dialog_mode = kDialogLogin;
    // Read in the same hold that clears the session, so the number belongs to exactly the session
    // being ended.
    job.session_starts = account->session_starts;
  }
  state->allowed_models.write()->clear();
  // The token is blank by now, so this deletes the stored entry.
  persist_account_credentials(*state);
  set_status(*state, russian ? "Выход выполнен" : "Signed out");
  (void)current_service_jobs(*state)->auth_logout(state, std::move(job));
}

void start_profile_validation(const std::shared_ptr<AppState>& state) {
  ValidateProfileJob job;
  {
    auto account = state->account.write();
    // Without a token no job starts and session_starts stays as it was; busy is cleared because no
    // job would do it.
    if (is_blank(account->token)) {
      account->user.reset();
      account->message.reset();
      account->busy = false;
      return;
    }
    account->busy = true;
    account->message.reset();
    ++account->session_starts;
    job.server_url = account->server_url;
    job.token = account->token;
    job.russian = ui_locale_is_russian(*state);
  }
  (void)current_service_jobs(*state)->auth_validate_profile(state, std::move(job));
}

void open_account_dialog(AppState& state, std::uint8_t dialog_mode) {
  {
    // The guard ends before profile_modal is locked, so the two locks are never held together
    // here.
    auto account = state.account.write();
    account->dialog_mode = dialog_mode;
    account->message.reset();
  }
  *state.profile_modal.write() = true;
}

void persist_account_credentials(AppState& state) {
  std::string server_url;
  {
    // Queued while the session is held, so concurrent saves reach the store in the order of the
    // session changes they copy.
    auto account = state.account.read();
    server_url = account->server_url;
    const std::string entry(kAccountTokenCredential);
    // A blank token removes the entry instead of storing an empty one.
    if (is_blank(account->token)) {
      state.credentials->remove(entry, [](Status done) {
        if (!done)
          spdlog::warn("credential store: deleting auth.token failed: {}", done.error().message());
      });
    } else {
      state.credentials->write(entry, account->token, [](Status done) {
        if (!done) {
          spdlog::warn(
              "credential store: writing auth.token failed ({}); the session lasts for "
              "this run only",
              done.error().message());
        }
      });
    }
  }
  // Runs after the account guard is released, using the copied URL. The nullopt value removes its
  // key.
  save_store_entries(state, {{keys::kAuthServerUrl, std::move(server_url)},
                             {keys::kAuthTokenFallback, std::nullopt}});
}

void refresh_allowed_models(const std::shared_ptr<AppState>& state) {
  AllowedModelsJob job;
  {
    auto account = state->account.read();
    job.server_url = account->server_url;
    job.token = account->token;
  }
  // Tests the copy once the account lock is released, so clearing the catalogue does not nest one
  // lock in the other.
  if (is_blank(job.token)) {
    state->allowed_models.write()->clear();
    return;
  }
  (void)current_service_jobs(*state)->fetch_allowed_models(state, std::move(job));
}

}  // namespace vy::app
