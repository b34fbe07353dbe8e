/*
 * Carries out the account's sign-in, validation and sign-out calls and writes their outcome into
 * the shared AppState. Sign-in and validation make their server call with no account lock held,
 * then take the write lock and compare the session with the values captured in the job before
 * changing anything. A successful sign-in stores and persists the token and then starts a
 * validation, which fills in the user or, when the token is refused, ends the session.
 */
#include "app/services/auth/account_jobs.h"

#include <algorithm>
#include <string>

#include "app/state/account_ops.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

std::string pick(bool russian, std::string_view english, std::string_view translated) {
  return std::string(russian ? translated : english);
}

// The most a session token may hold: it travels in every request's Authorization header.
constexpr std::size_t kMaxTokenBytes = 16 * 1024;

// Whether a token the server sent can be kept and sent back: not made of white space alone, no
// control character or NUL (it would break the header), and not longer than a header should be.
bool acceptable_session_token(std::string_view token) {
  // The limit is inclusive: 16384 bytes pass, 16385 do not.
  if (token.size() > kMaxTokenBytes || trim_white_space(token).empty()) return false;
  return std::none_of(token.begin(), token.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 would be negative and count as below 0x20; the
    // cast keeps bytes from 0x80 up acceptable.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Ends a failed attempt without touching the token, so a session that was active before the
// attempt goes on.
void fail_sign_in(AppState& state, const SignInJob& job, const std::string& text) {
  {
    auto account = state.account.write();
    // Returning here also skips the status line below, so a superseded attempt leaves no trace.
    if (account->token != job.token_at_start || account->server_url != job.server_url) return;
    account->busy = false;
    account->message = text;
  }
  set_status_string(
      state,
      pick(job.russian, "Authentication failed: ", "Авторизация завершилась с ошибкой: ") + text);
}

}  // namespace

void auth_sign_in(const std::shared_ptr<AppState>& state, const SignInJob& job,
                  const AccountCallLimits& limits, std::stop_token stop) {
  auto answer = job.register_account ? register_account(job.server_url, job.email, job.password,
                                                        job.invite_code, limits, stop)
                                     : login(job.server_url, job.email, job.password, limits, stop);
  if (!answer) {
    fail_sign_in(*state, job, answer.error().display_text());
    return;
  }
  if (!acceptable_session_token(answer->token)) {
    fail_sign_in(*state, job,
                 pick(job.russian, "the server sent an invalid session token",
                      "сервер прислал недопустимый токен сессии"));
    return;
  }
  {
    auto account = state->account.write();
    // Compared under the same write lock that stores the token, so no other writer can change the
    // session between the check and the update.
    if (account->token != job.token_at_start || account->server_url != job.server_url) return;
    account->token = std::move(answer->token);
    // The user belongs to the previous token; the account has a token but no user until the
    // validation answers.
    account->user.reset();
    account->busy = false;
    account->message.reset();
    account->dialog_mode = kDialogProfile;
  }
  // The block above has released the account lock and the new token is in place before these
  // calls, which are handed the whole state.
  persist_account_credentials(*state);
  refresh_allowed_models(state);
  set_status(*state, pick(job.russian, "Session updated, validating profile...",
                          "Сессия обновлена, проверяю профиль..."));
  start_profile_validation(state);
}

void auth_validate_profile(const std::shared_ptr<AppState>& state, const ValidateProfileJob& job,
                           const AccountCallLimits& limits, std::stop_token stop) {
  auto answer = validate_token(job.server_url, job.token, limits, stop);
  if (answer) {
    {
      auto account = state->account.write();
      if (account->token != job.token) return;
      account->user = std::move(*answer);
      account->busy = false;
      account->message.reset();
      account->dialog_mode = kDialogProfile;
    }
    persist_account_credentials(*state);
    set_status(*state, "");
    refresh_allowed_models(state);
    return;
  }
  const AccountError& error = answer.error();
  if (is_unauthorized_error(error)) {
    {
      auto account = state->account.write();
      if (account->token != job.token) return;
      account->busy = false;
      account->token.clear();
      account->user.reset();
      account->message.reset();
      account->dialog_mode = kDialogLogin;
      // Cleared while the account lock is still held, in the order account, then allowed_models.
      // The catalogue job stores its list under an account read lock, so it either finishes first
      // and is cleared here, or finds the token changed and drops its list.
      state->allowed_models.write()->clear();
    }
    persist_account_credentials(*state);
    set_status(*state, pick(job.russian, "Session expired. Sign in again.",
                            "Сессия истекла. Войди повторно."));
    return;
  }
  const std::string text = error.display_text();
  {
    auto account = state->account.write();
    if (account->token != job.token) return;
    account->busy = false;
    // The token stays, but its user could not be confirmed, so none is shown as known.
    account->user.reset();
    account->message = text;
  }
  set_status_string(
      *state,
      pick(job.russian, "Profile validation failed: ", "Не удалось проверить профиль: ") + text);
}

void auth_logout(const std::shared_ptr<AppState>& state, const LogoutJob& job,
                 const AccountCallLimits& limits, std::stop_token stop) {
  // A blank token has no server session to end; the dialog is still closed below.
  if (!trim_white_space(job.token).empty()) {
    // Signed out locally already: whatever the server answers changes nothing.
    (void)logout(job.server_url, job.token, limits, stop);
  }
  // With 4 captured in the job and 5 found here, a newer start owns the dialog and it stays open.
  // The read lock is a temporary, released before the modal is written.
  if (state->account.read()->session_starts != job.session_starts) return;
  *state->profile_modal.write() = false;
  raise_ui_revision(*state);
}

}  // namespace vy::app
