// The gateway account client, the session jobs and the model catalogue against loopback fakes of
// the gateway (every request and header recorded), an HTTPS server nobody trusts, and a real
// Secret Service on a private D-Bus bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/services/auth/account_client.h"
#include "app/services/auth/account_jobs.h"
#include "app/services/auth/model_catalogue.h"
#include "app/services/service_fixture.h"
#include "app/services/tls_test_identity.h"
#include "app/state/account_ops.h"
#include "app/state/provider_ops.h"
#include "app/state/secret_loading.h"
#include "support/fake_http_server.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::ScriptedAnswer;
using testing::ServiceFixture;

// Holds the three fields a user record is read from. `RecordsAreReadStrictly` shows that leaving
// out `role` makes the whole answer invalid.
constexpr const char* kUserJson = R"({"user_id":"u-1","email":"dev@example.com","role":"admin"})";
// Both providers are ones the catalogue keeps, so a successful load leaves two entries in
// `allowed_models`.
constexpr const char* kModelsJson =
    R"({"models":[{"provider":"deepseek","model":"deepseek-chat"},{"provider":"ollama","model":"llama3"}]})";

// Every header value the server was sent, from every request.
std::vector<std::string> all_header_values(const FakeHttpServer& server) {
  std::vector<std::string> values;
  for (const auto& request : server.requests()) {
    for (const auto& [name, value] : request.headers) values.push_back(value);
  }
  return values;
}

// Searches for a part of a value, so a token is found behind "Bearer " as well as alone. Header
// names, paths and bodies are not searched.
bool any_header_holds(const FakeHttpServer& server, const std::string& text) {
  // The values need a named vector: `begin` and `end` must belong to the same one, and two
  // separate calls would give iterators into two different temporaries.
  const auto values = all_header_values(server);
  return std::any_of(values.begin(), values.end(), [&](const std::string& value) {
    return value.find(text) != std::string::npos;
  });
}

// The gateway answers a whole sign-in road: token, user, catalogue.
void answer_signed_in_road(FakeHttpServer& server, const std::string& token) {
  // The token is pasted between JSON quotes without escaping, so callers must pass text that needs
  // none.
  server.answer("POST", "/auth/login",
                ScriptedAnswer::json(200, R"({"token":")" + token + R"("})"));
  server.answer("GET", "/auth/validate", ScriptedAnswer::json(200, kUserJson));
  server.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));
}

// --- The client ---

struct ErrorBodyCase {
  std::string name;
  int status;
  std::string body;
  // What both the error's message and its display text must read. The status number is part of it
  // just where the body is blank, as in "HTTP 502".
  std::string expected;
};

// How the text of a failed call is found: a blank body gives "HTTP " and the status; a JSON object
// gives its `error` string, trimmed, or its `message` when `error` is null or absent. An `error`
// that is empty or not a string does not fall back to `message`: the body is then shown raw. A
// body that is not an object is shown raw too, with its blanks and line ends.
TEST(AccountEndToEnd, ReadErrorMessageTable) {
  const std::vector<ErrorBodyCase> cases{
      {"blank_502", 502, " \n\t ", "HTTP 502"},
      {"empty_503", 503, "", "HTTP 503"},
      {"only_message", 400, R"({"message":"  quota exceeded  "})", "quota exceeded"},
      {"both_keys", 401, R"({"error":"  bad credentials ","message":"ignored"})",
       "bad credentials"},
      {"empty_error_with_message", 400, R"({"error":"","message":"use me"})",
       R"({"error":"","message":"use me"})"},
      {"null_error_with_message", 400, R"({"error":null,"message":" from message "})",
       "from message"},
      {"non_json", 500, "  upstream <b>down</b>\n", "  upstream <b>down</b>\n"},
      {"bare_string", 500, R"("just text")", R"("just text")"},
      {"bare_number", 500, "42", "42"},
      {"error_not_a_string", 500, R"({"error":5,"message":"m"})", R"({"error":5,"message":"m"})"},
  };
  for (const ErrorBodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A server per case keeps one case's queued answer from being served to the next.
    FakeHttpServer server;
    server.answer("POST", "/auth/login", ScriptedAnswer::whole(c.status, c.body));
    auto answer = login(server.url(), "dev@example.com", "pw");
    ASSERT_FALSE(answer);
    const ApiHttpError* http = answer.error().api_http_error();
    // Stops the test here, since the lines below read through the pointer; the message shows which
    // other kind of error came instead.
    ASSERT_NE(http, nullptr) << answer.error().display_text();
    EXPECT_EQ(http->status, c.status);
    EXPECT_EQ(http->message, c.expected);
    EXPECT_EQ(answer.error().display_text(), c.expected) << "the status is not part of the text";
  }
}

// The three queued answers are used up in order, one for each `validate_token` call: the unknown
// field `plan` is ignored, the missing `role` is an error, and a 204 without a body is an error as
// well.
TEST(AccountEndToEnd, RecordsAreReadStrictly) {
  FakeHttpServer server;
  server.answer(
      "GET", "/auth/validate",
      ScriptedAnswer::json(200, R"({"user_id":"u-1","email":"e@x","role":"r","plan":{}})"));
  server.answer("GET", "/auth/validate",
                ScriptedAnswer::json(200, R"({"user_id":"u-1","email":"e@x"})"));
  server.answer("GET", "/auth/validate", ScriptedAnswer::whole(204, ""));
  auto extra = validate_token(server.url(), "tok");
  ASSERT_TRUE(extra) << extra.error().error().chain_text();
  EXPECT_EQ(*extra, (AuthUser{"u-1", "e@x", "r"}));

  auto no_role = validate_token(server.url(), "tok");
  ASSERT_FALSE(no_role);
  EXPECT_EQ(no_role.error().display_text(), "Invalid JSON response");
  // The server did answer with 200, so the failure carries no HTTP status; a caller must not take
  // a null `api_http_error()` to mean that the server was not reached.
  EXPECT_EQ(no_role.error().api_http_error(), nullptr);
  ASSERT_NE(no_role.error().error().cause(), nullptr);
  // The display text stays general, and the name of the missing field is found one level down, in
  // the cause.
  EXPECT_NE(no_role.error().error().cause()->message().find("missing field `role`"),
            std::string::npos);

  // A 2xx without a body is no record, for every call that expects one.
  auto empty = validate_token(server.url(), "tok");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display_text(), "Invalid JSON response");
  server.answer("POST", "/auth/login", ScriptedAnswer::whole(204, ""));
  server.answer("POST", "/auth/register", ScriptedAnswer::whole(204, ""));
  server.answer("GET", "/api/models", ScriptedAnswer::whole(204, ""));
  EXPECT_EQ(login(server.url(), "a", "b").error().display_text(), "Invalid JSON response");
  EXPECT_EQ(register_account(server.url(), "a", "b", "c").error().display_text(),
            "Invalid JSON response");
  EXPECT_EQ(list_allowed_models(server.url(), "t").error().display_text(), "Invalid JSON response");
}

// Checks the requests as the server received them. The three calls come first and the records are
// read afterwards, so index 0 is the login, 1 the registration and 2 the catalogue.
TEST(AccountEndToEnd, RequestsCarryExactlyWhatTheCallerGave) {
  FakeHttpServer server;
  server.answer("POST", "/base/auth/login", ScriptedAnswer::json(200, R"({"token":"t"})"));
  server.answer("POST", "/base/auth/register", ScriptedAnswer::json(200, R"({"token":"t"})"));
  server.answer("GET", "/base/api/models", ScriptedAnswer::json(200, kModelsJson));
  // The server's own path stays; blanks and trailing slashes of the URL do not.
  const std::string base = "  " + server.url("/base/") + "  ";
  ASSERT_TRUE(login(base, " dev@example.com", "  pass word  "));
  ASSERT_TRUE(register_account(base, "dev@example.com", "pw", "INVITE-1"));
  // Header values arrive trimmed at the far end, so the token has no trailing blank here.
  auto models = list_allowed_models(base, " tok\twith tab");
  ASSERT_TRUE(models);
  ASSERT_EQ(models->models.size(), 2U);
  EXPECT_EQ(models->models[1].provider, "ollama");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[0].path, "/base/auth/login");
  // The e-mail address keeps its leading blank too: neither field is trimmed on its way into the
  // JSON.
  EXPECT_EQ(requests[0].body, R"({"email":" dev@example.com","password":"  pass word  "})")
      << "the password goes out untrimmed";
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  // With an `Expect: 100-continue` header a client waits for the server's go-ahead before it sends
  // the body, so the login must go out without one.
  EXPECT_EQ(requests[0].header("Expect"), std::nullopt);
  EXPECT_EQ(requests[1].path, "/base/auth/register");
  EXPECT_EQ(requests[1].body,
            R"({"email":"dev@example.com","password":"pw","invite_code":"INVITE-1"})");
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].path, "/base/api/models");
  // Of the two blanks, one follows "Bearer" and the other is the first character of the token
  // itself.
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer  tok\twith tab") << "sent as held";
}

TEST(AccountEndToEnd, ServerUrlFaults) {
  // A URL made of blanks counts as empty, both when the endpoint is built directly and when it is
  // built inside a call such as `login`.
  EXPECT_EQ(server_endpoint_url("  ", "/auth/login").error().display_text(), "Server URL is empty");
  EXPECT_EQ(login(" \t ", "a", "b").error().display_text(), "Server URL is empty");
  auto bad = server_endpoint_url("https://exa mple.com", "/auth/login");
  ASSERT_FALSE(bad);
  // Just the start is compared, followed by whatever reason the URL was refused for.
  EXPECT_TRUE(bad.error().display_text().starts_with("Invalid server URL: "))
      << bad.error().display_text();
  // A URL without a scheme gets https. The slash that ends the server's URL and the two that start
  // the path become a single one, while the server's own "/v1" stays.
  EXPECT_EQ(server_endpoint_url("gateway.example.com/v1/", "//auth/login").value(),
            "https://gateway.example.com/v1/auth/login");
  // The scheme is written in lower case, and an explicit http is kept for a loopback address, port
  // included.
  EXPECT_EQ(server_endpoint_url("HTTP://127.0.0.1:9/x", "/api/models").value(),
            "http://127.0.0.1:9/x/api/models");
}

// Calls that end without an HTTP answer: a refused connection, an untrusted certificate,
// credentials over plain http, a token unfit for a header, and a server that stalls. Except for
// plain http, which has a text of its own, they all read "Unable to reach server" and the URL, so
// the particular reason has to be looked up in the cause.
TEST(AccountEndToEnd, UnreachableServersAndRefusedTransports) {
  const std::string refused = test::refused_url();
  // The call is given the URL with a trailing slash, and the error must name it without one.
  auto unreachable = login(refused + "/", "a", "b");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().display_text(), "Unable to reach server " + refused);
  EXPECT_NE(unreachable.error().error().cause(), nullptr) << "the transport error is kept";

  // A certificate nobody issued: the handshake fails and nothing reaches the server.
  testing::UntrustedHttpsServer https;
  auto untrusted = validate_token(https.url(), "tok");
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().display_text(), "Unable to reach server " + https.url());
  // The whole chain is searched because the display text says nothing of the certificate.
  EXPECT_NE(untrusted.error().error().chain_text().find("certificate"), std::string::npos)
      << untrusted.error().error().chain_text();
  // Shows that the failed handshake came before any request, so the token was never handed over.
  EXPECT_EQ(https.handled(), 0);

  // Passwords and tokens never go over plain http to another machine.
  EXPECT_EQ(login("http://gateway.example.com", "a", "pw").error().display_text(),
            "refusing to send credentials over plain http to gateway.example.com");
  // An address from a private network range counts as another machine too. The text names the host
  // without its port 8080.
  EXPECT_EQ(validate_token("http://10.1.2.3:8080/", "tok").error().display_text(),
            "refusing to send credentials over plain http to 10.1.2.3");
  // The scheme is recognised in capitals, while the host is named with the letters the caller
  // typed. Signing out is held to the same rule as signing in, because it sends the token.
  EXPECT_EQ(logout("HTTP://Gateway.Example.com", "tok").error().display_text(),
            "refusing to send credentials over plain http to Gateway.Example.com");

  // A token that would smuggle a header line is refused before sending; a stalled server ends with
  // the call's time limit.
  FakeHttpServer server;
  // Queued ahead of the injected call, which must not reach the server: the request count stays at
  // 0, so this answer is still waiting for the second call.
  server.answer("GET", "/auth/validate", ScriptedAnswer::stall());
  auto injected = validate_token(server.url(), "tok\r\nX-Injected: 1");
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error().display_text(), "Unable to reach server " + server.url());
  EXPECT_EQ(server.request_count(), 0U);
  AccountCallLimits short_limits;
  // Cuts the wait for the stalled answer to 300 ms, so that the test does not sit through the
  // default limit.
  short_limits.total = 300ms;
  auto stalled = validate_token(server.url(), "tok", short_limits);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().display_text(), "Unable to reach server " + server.url());
}

TEST(AccountEndToEnd, IsUnauthorizedErrorTable) {
  FakeHttpServer server;
  // The four answers carry the same text and differ in status alone. They are served in this
  // order, so `observed[0]` belongs to 401, `[1]` to 403, `[2]` to 500 and `[3]` to 400.
  for (int status : {401, 403, 500, 400}) {
    server.answer("GET", "/auth/validate",
                  ScriptedAnswer::json(status, R"({"error":"Invalid token"})"));
  }
  std::vector<std::pair<std::string, bool>> observed;
  for (int i = 0; i < 4; ++i) {
    auto answer = validate_token(server.url(), "tok");
    ASSERT_FALSE(answer);
    observed.emplace_back(answer.error().display_text(), is_unauthorized_error(answer.error()));
  }
  // By status only: 500 and 400 saying "Invalid token" are not the token being refused.
  EXPECT_TRUE(observed[0].second);
  EXPECT_TRUE(observed[1].second);
  EXPECT_FALSE(observed[2].second);
  EXPECT_FALSE(observed[3].second);

  // An error without an HTTP status is judged by its text, whatever the case of the letters and
  // wherever the phrase stands. The cause is not consulted: "Unable to reach server" over a cause
  // of "invalid token" is no refusal. Once there is a status it decides alone, so 401 with "fine"
  // counts and 404 with "invalid token" does not.
  const std::vector<std::pair<AccountError, bool>> others{
      {Error("INVALID TOKEN supplied"), true},
      {Error("Missing Authorization header"), true},
      {Error("gateway: invalid authorization scheme"), true},
      {Error("Unable to reach server https://x"), false},
      {Error("Unable to reach server https://x", Error("invalid token")), false},
      {ApiHttpError{401, "fine"}, true},
      {ApiHttpError{404, "invalid token"}, false},
  };
  for (const auto& [error, expected] : others) {
    EXPECT_EQ(is_unauthorized_error(error), expected) << error.display_text();
  }
}

// A 401 counts as a successful sign-out while a 403 does not. The 403 has no body and reads "HTTP
// 403", so a failed logout finds its text by the same rules as a failed login.
TEST(AccountEndToEnd, LogoutTable) {
  struct Case {
    int status;
    bool succeeds;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{200, true, ""},
                                         {204, true, ""},
                                         {401, true, ""},
                                         {403, false, "HTTP 403"},
                                         {500, false, "logout broke"}}) {
    SCOPED_TRACE(c.status);
    FakeHttpServer server;
    server.answer(
        "POST", "/auth/logout",
        ScriptedAnswer::whole(c.status, c.status == 500 ? R"({"error":"logout broke"})" : ""));
    auto answer = logout(server.url(), "tok-1");
    EXPECT_EQ(answer.has_value(), c.succeeds);
    if (!c.succeeds) {
      ASSERT_NE(answer.error().api_http_error(), nullptr);
      EXPECT_EQ(answer.error().api_http_error()->status, c.status);
      EXPECT_EQ(answer.error().display_text(), c.message);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
    // The token travels in the header and nowhere else.
    EXPECT_EQ(requests[0].body, "");
  }
}

// --- Sign-in, validation, sign-out ---

void set_session(ServiceFixture& f, const std::string& server, const std::string& token) {
  // Puts a session straight into the state: no job runs and nothing reaches the keyring. A test
  // that needs the token stored calls `persist_account_credentials` afterwards and then settles.
  auto account = f.state->account.write();
  account->server_url = normalize_server_url(server);
  account->token = token;
  // The test is for an empty token, not a blank one: the two blanks used in the catalogue test
  // still select the profile dialog.
  account->dialog_mode = token.empty() ? kDialogLogin : kDialogProfile;
}

TEST(AccountEndToEnd, RefusedSignInKeepsTheToken) {
  FakeHttpServer server;
  server.answer("POST", "/auth/login",
                ScriptedAnswer::json(401, R"({"error":"  wrong password "})"));
  ServiceFixture f;
  // The session belongs to the server that is then asked to sign in. With another server's URL the
  // old token would be dropped at the start, as `AnotherServerNeverSeesTheOldToken` shows.
  set_session(f, server.url(), "tok-old");
  start_sign_in(f.state, server.url(), false, "dev@example.com", "nope", "");
  f.settle();
  const AccountSession account = f.account();
  EXPECT_EQ(account.token, "tok-old");
  EXPECT_EQ(account.message, "wrong password");
  EXPECT_FALSE(account.busy);
  // `set_session` had put the dialog on the profile. After the refusal it shows the login form,
  // although the old token is still held.
  EXPECT_EQ(account.dialog_mode, kDialogLogin);
  EXPECT_EQ(f.status(), "Authentication failed: wrong password");

  const std::string refused = test::refused_url();
  // This attempt goes to a different URL, so the old session is not expected to survive it and the
  // status text is all that is checked.
  start_sign_in(f.state, refused, false, "dev@example.com", "pw", "");
  f.settle();
  EXPECT_EQ(f.status(), "Authentication failed: Unable to reach server " + refused);
}

// A token that could not travel back in a header, or stands for nothing, is refused at sign-in:
// the session stays as it was, nothing is stored, and the text says what the server did.
TEST(AccountEndToEnd, ATokenTheServerShouldNotHaveSentIsRefusedAtSignIn) {
  struct Case {
    const char* name;
    std::string token_json;  // the JSON string's text
  };
  // The "over 16 KiB" case is 16 * 1024 + 1 = 16385 characters, a single one past the limit its
  // name gives. The 8 MB case must end with the same text, so an answer of that size is still read
  // and then refused for its token.
  const std::vector<Case> cases = {
      {"CR LF", R"(tok\r\nX-Injected: 1)"},
      {"NUL", R"(tok\u0000more)"},
      {"spaces only", "   "},
      {"empty", ""},
      {"over 16 KiB", std::string(16 * 1024 + 1, 'a')},
      {"8 MB", std::string(8 * 1024 * 1024, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool russian : {false, true}) {
      FakeHttpServer server;
      server.answer("POST", "/auth/login",
                    ScriptedAnswer::json(200, R"({"token":")" + c.token_json + R"("})"));
      ServiceFixture f;
      if (russian) set_ui_locale(*f.state, "ru-RU");
      set_session(f, server.url(), "tok-old");
      // The old token has to be in the keyring before the sign-in starts, and `settle` waits for
      // that write. Otherwise the later check could not tell a kept entry from one that never
      // existed.
      persist_account_credentials(*f.state);
      f.settle();
      start_sign_in(f.state, server.url(), false, "dev@example.com", "pw", "");
      f.settle();
      const AccountSession account = f.account();
      EXPECT_EQ(account.token, "tok-old");
      EXPECT_FALSE(account.busy);
      EXPECT_EQ(f.keyring->secret("auth.token"), "tok-old");
      EXPECT_EQ(f.status(), russian ? "Авторизация завершилась с ошибкой: сервер прислал "
                                      "недопустимый токен сессии"
                                    : "Authentication failed: the server sent an invalid "
                                      "session token");
      // Only the sign-in was asked: no request carried the refused token.
      EXPECT_EQ(server.requests().size(), 1u);
    }
  }
}

// The stalled validation holds the sign-in at its middle step, so the state between login and
// profile can be read. That is why the test waits for requests and does not settle.
TEST(AccountEndToEnd, SignInSaysSoWhileTheProfileIsValidated) {
  FakeHttpServer server;
  server.answer("POST", "/auth/login", ScriptedAnswer::json(200, R"({"token":"tok-1"})"));
  server.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));
  server.answer("GET", "/auth/validate", ScriptedAnswer::stall());
  ServiceFixture f;
  start_sign_in(f.state, server.url(), false, "dev@example.com", "pw", "");
  // Login, the validation and the catalogue.
  ASSERT_TRUE(server.wait_for_requests(3, 10s));
  EXPECT_EQ(f.status(), "Session updated, validating profile...");
  EXPECT_EQ(f.account().token, "tok-1");
  EXPECT_TRUE(f.account().busy);
  // Locals are destroyed in reverse order, so `f` goes before `server`. Stopping the server by
  // hand ends the stalled request before the fixture is torn down.
  server.stop();
}

// Follows a sign-in to its end: the login gives the token, and the token then fetches both the
// user record and the catalogue. By the end the message about validating the profile is gone from
// the status.
TEST(AccountEndToEnd, SuccessfulSignInValidatesAndLoadsTheCatalogue) {
  FakeHttpServer server;
  answer_signed_in_road(server, "tok-1");
  ServiceFixture f;
  start_sign_in(f.state, server.url(), false, "dev@example.com", "pw", "");
  f.settle();
  const AccountSession account = f.account();
  EXPECT_EQ(account.token, "tok-1");
  ASSERT_TRUE(account.user);
  EXPECT_EQ(account.user->email, "dev@example.com");
  EXPECT_EQ(account.dialog_mode, kDialogProfile);
  EXPECT_FALSE(account.busy);
  EXPECT_EQ(account.message, std::nullopt);
  EXPECT_EQ(f.status(), "");
  EXPECT_EQ(f.state->allowed_models.read()->size(), 2U);
  // The token goes to the keyring and the server's URL to the settings on disk; the next lines
  // make sure that the token shows up nowhere in the files.
  EXPECT_EQ(f.keyring->secret("auth.token"), "tok-1");
  EXPECT_EQ(f.on_disk("ide.auth.server_url"), server.url());
  EXPECT_EQ(f.disk_text().find("tok-1"), std::string::npos);
  for (const auto& request : server.requests()) {
    if (request.path == "/auth/validate") {
      EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
    }
  }
}

// Either status ends the session in full: token, user, message, catalogue and keyring entry all
// go, and the dialog returns to the login form.
TEST(AccountEndToEnd, UnauthorisedValidationEndsTheSession) {
  for (int status : {401, 403}) {
    SCOPED_TRACE(status);
    FakeHttpServer server;
    server.answer("GET", "/auth/validate", ScriptedAnswer::json(status, R"({"error":"nope"})"));
    ServiceFixture f;
    set_session(f, server.url(), "tok-1");
    *f.state->allowed_models.write() = {AllowedModel{ProviderKind::Ollama, "llama3"}};
    persist_account_credentials(*f.state);
    f.settle();
    // Without this the later check for a deleted entry would also pass if the token had never been
    // stored.
    ASSERT_EQ(f.keyring->secret("auth.token"), "tok-1");
    start_profile_validation(f.state);
    f.settle();
    const AccountSession account = f.account();
    EXPECT_EQ(account.token, "");
    EXPECT_EQ(account.user, std::nullopt);
    EXPECT_EQ(account.message, std::nullopt);
    EXPECT_EQ(account.dialog_mode, kDialogLogin);
    EXPECT_FALSE(account.busy);
    EXPECT_TRUE(f.state->allowed_models.read()->empty());
    EXPECT_EQ(f.keyring->secret("auth.token"), std::nullopt) << "the credential entry is deleted";
    EXPECT_EQ(f.status(), "Session expired. Sign in again.");
  }
}

// The counterpart of `UnauthorisedValidationEndsTheSession`. Neither a 500 that says "invalid
// token" nor a 200 without `user_id` is a refusal of the token, so the session stays. The failure
// is shown twice, bare in the dialog and with a prefix in the status.
TEST(AccountEndToEnd, OtherValidationFailuresKeepTheToken) {
  struct Case {
    int status;
    std::string body;
    std::string text;
  };
  for (const Case& c :
       std::vector<Case>{{500, R"({"error":"invalid token"})", "invalid token"},
                         {200, R"({"email":"e","role":"r"})", "Invalid JSON response"}}) {
    SCOPED_TRACE(c.text);
    FakeHttpServer server;
    server.answer("GET", "/auth/validate", ScriptedAnswer::json(c.status, c.body));
    ServiceFixture f;
    set_session(f, server.url(), "tok-1");
    start_profile_validation(f.state);
    f.settle();
    const AccountSession account = f.account();
    EXPECT_EQ(account.token, "tok-1");
    EXPECT_EQ(account.user, std::nullopt);
    EXPECT_EQ(account.message, c.text);
    EXPECT_EQ(account.dialog_mode, kDialogProfile);
    EXPECT_EQ(f.status(), "Profile validation failed: " + c.text);
  }
}

// A session the credential store (or an older version's app-kv.json) holds at start is validated
// as soon as it is loaded: the start ends signed in, with the catalogue, or on the check's failure.
TEST(AccountEndToEnd, AStoredSessionIsValidatedWhenItIsLoaded) {
  struct Case {
    const char* name;
    bool in_credential_store;  // else the legacy app-kv.json entry
    int status;
  };
  for (const Case& c : {Case{"credential store", true, 200}, Case{"legacy entry", false, 200},
                        Case{"failing check", true, 500}}) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    server.answer("GET", "/auth/validate",
                  c.status == 200 ? ScriptedAnswer::json(200, kUserJson)
                                  : ScriptedAnswer::json(c.status, R"({"error":"down"})"));
    server.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));
    ServiceFixture f;
    // Just the URL is set here; the token is left empty, so the one seen at the end can have come
    // from nowhere but the store or the legacy entry.
    f.state->account.write()->server_url = server.url();
    if (c.in_credential_store) {
      f.keyring->put(std::string(kAccountTokenCredential), "tok-stored");
    } else {
      (void)kv_set(*f.state->kv.write(), keys::kAuthTokenFallback, "tok-stored");
    }
    // One call sets off the whole chain: loading the secret, then validating it. `settle` has to
    // outlast both before the account is read.
    start_loading_secrets(f.state);
    f.settle();
    const AccountSession account = f.account();
    EXPECT_EQ(account.token, "tok-stored");
    EXPECT_FALSE(account.busy);
    EXPECT_TRUE(any_header_holds(server, "Bearer tok-stored"));
    if (c.status == 200) {
      ASSERT_TRUE(account.user) << f.status();
      EXPECT_EQ(account.user->email, "dev@example.com");
      EXPECT_EQ(f.state->allowed_models.read()->size(), 2U);
    } else {
      // A 500 does not mean the token was refused, so the loaded token stays in the session
      // without a user.
      EXPECT_EQ(account.user, std::nullopt);
      EXPECT_EQ(account.message, "down");
      EXPECT_EQ(f.status(), "Profile validation failed: down");
    }
  }
}

// A job picks its language when it starts. The locale is switched right after each start and the
// result must still be in Russian, which would fail if the text were chosen when the answer
// arrives.
TEST(AccountEndToEnd, RussianTextsFollowTheLocaleAtJobStart) {
  FakeHttpServer server;
  // Each answer waits a little, so the locale changes while the job runs.
  auto later = [](int status, std::string body) {
    // Sends the whole body as one chunk after 100 ms. A chunked answer takes its headers
    // separately, so the JSON content type is given here.
    return ScriptedAnswer::chunked(status, {{100ms, std::move(body)}},
                                   {{"Content-Type", "application/json"}});
  };
  server.answer("POST", "/auth/login", later(401, R"({"error":"плохо"})"));
  // The two validation answers are served in this order: the 500 goes to the first
  // `start_profile_validation`, the 401 to the second.
  server.answer("GET", "/auth/validate", later(500, R"({"error":"сбой"})"));
  server.answer("GET", "/auth/validate", later(401, R"({"error":"x"})"));
  ServiceFixture f;
  set_ui_locale(*f.state, "ru-RU");
  start_sign_in(f.state, server.url(), false, "dev@example.com", "pw", "");
  set_ui_locale(*f.state, "en");
  f.settle();
  EXPECT_EQ(f.status(), "Авторизация завершилась с ошибкой: плохо");

  // The refused sign-in left this fixture without a token, and a validation needs one to send
  // anything.
  set_session(f, server.url(), "tok-1");
  set_ui_locale(*f.state, "ru-RU");
  start_profile_validation(f.state);
  set_ui_locale(*f.state, "en");
  f.settle();
  EXPECT_EQ(f.status(), "Не удалось проверить профиль: сбой");

  set_ui_locale(*f.state, "ru-RU");
  start_profile_validation(f.state);
  set_ui_locale(*f.state, "ru");  // not Russian: only "ru-RU" is
  f.settle();
  EXPECT_EQ(f.status(), "Сессия истекла. Войди повторно.");

  set_ui_locale(*f.state, "ru-RU");
  sign_out(f.state);
  // Read without `settle`: signing out writes its status before it returns.
  EXPECT_EQ(f.status(), "Выход выполнен");
}

// Two servers, one state: a token must not leave the server that issued it, in either direction.
// The second server refuses the first login and accepts the next, so both a failed and a
// successful move are covered.
TEST(AccountEndToEnd, AnotherServerNeverSeesTheOldToken) {
  FakeHttpServer first;
  answer_signed_in_road(first, "tok-first");
  FakeHttpServer second;
  second.answer("POST", "/auth/login", ScriptedAnswer::json(401, R"({"error":"who are you"})"));
  second.answer("POST", "/auth/login", ScriptedAnswer::json(200, R"({"token":"tok-second"})"));
  second.answer("GET", "/auth/validate", ScriptedAnswer::json(200, kUserJson));
  second.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));
  ServiceFixture f;
  start_sign_in(f.state, first.url(), false, "dev@example.com", "pw", "");
  f.settle();
  ASSERT_EQ(f.account().token, "tok-first");
  ASSERT_EQ(f.keyring->secret("auth.token"), "tok-first");

  // A refused sign-in elsewhere has already dropped the old session.
  start_sign_in(f.state, second.url(), false, "dev@example.com", "pw", "");
  f.settle();
  // Compare `RefusedSignInKeepsTheToken`: there the server stayed the same and the token was kept;
  // here the move alone cost the old session, in memory and in the keyring.
  EXPECT_EQ(f.account().token, "");
  EXPECT_EQ(f.account().user, std::nullopt);
  EXPECT_EQ(f.keyring->secret("auth.token"), std::nullopt);
  EXPECT_EQ(f.status(), "Authentication failed: who are you");
  start_profile_validation(f.state);
  refresh_allowed_models(f.state);
  f.settle();
  // The single request is the refused login; neither the validation nor the catalogue refresh sent
  // one.
  EXPECT_EQ(second.request_count(), 1U) << "no token, nothing to validate";

  start_sign_in(f.state, second.url(), false, "dev@example.com", "pw", "");
  f.settle();
  EXPECT_EQ(f.account().token, "tok-second");
  EXPECT_FALSE(any_header_holds(second, "tok-first"));
  EXPECT_TRUE(any_header_holds(second, "Bearer tok-second"));
  EXPECT_FALSE(any_header_holds(first, "tok-second"));
}

TEST(AccountEndToEnd, NoPasswordOverPlainHttpToAnotherMachine) {
  ServiceFixture f;
  start_sign_in(f.state, "http://gateway.example.com/", false, "dev@example.com", "pw", "");
  f.settle();
  EXPECT_EQ(f.status(),
            "Authentication failed: refusing to send credentials over plain http to "
            "gateway.example.com");
  // The account takes over the new URL, without its trailing slash, even though the call was
  // refused.
  EXPECT_EQ(f.account().server_url, "http://gateway.example.com");
}

// A job carries the token its session had when it started, and its result counts only while the
// account still holds that token. Taken at face value, these answers would end the session,
// replace its token and swap the catalogue.
TEST(AccountEndToEnd, LateResultsChangeNothing) {
  FakeHttpServer server;
  server.answer("GET", "/auth/validate", ScriptedAnswer::json(401, R"({"error":"expired"})"));
  server.answer("POST", "/auth/login", ScriptedAnswer::json(200, R"({"token":"tok-late"})"));
  server.answer("GET", "/api/models",
                ScriptedAnswer::json(200, R"({"models":[{"provider":"ollama","model":"old"}]})"));
  ServiceFixture f;
  // The account now holds "tok-2", while the jobs below carry "tok-1" or an empty token.
  set_session(f, server.url(), "tok-2");
  const std::vector<AllowedModel> current{{ProviderKind::DeepSeek, "deepseek-chat"}};
  *f.state->allowed_models.write() = current;
  set_status(*f.state, "before");
  const AccountSession before = f.account();

  // Each job was started for a session that has been replaced since.
  auth_validate_profile(f.state, ValidateProfileJob{server.url(), "tok-1", false});
  SignInJob sign_in;
  sign_in.server_url = server.url();
  sign_in.email = "dev@example.com";
  sign_in.password = "pw";
  // Says that there was no session when this sign-in began. The account holds "tok-2" by now, so
  // "tok-late" must be thrown away.
  sign_in.token_at_start = "";
  auth_sign_in(f.state, sign_in);
  fetch_allowed_models(f.state, AllowedModelsJob{server.url(), "tok-1"});
  f.settle();
  // All three calls did go out, so the results are discarded after the answer and not for want of
  // a request.
  EXPECT_EQ(server.request_count(), 3U);
  EXPECT_EQ(f.account(), before);
  EXPECT_EQ(*f.state->allowed_models.read(), current);
  EXPECT_EQ(f.status(), "before");
  // The late list offers a lone "old" model. Had it been accepted, the selection would have moved
  // to that one, since the current model is not in it.
  EXPECT_EQ(f.state->provider_settings.read()->model, "deepseek-chat");

  // A sign-out's server call closes the dialog only when nothing started after the sign-out.
  *f.state->profile_modal.write() = true;
  // The job's count of session starts is one off from the account's, so the dialog stays open. The
  // next call passes the matching count and closes it. Both have an empty token and are read back
  // at once, without `settle`.
  auth_logout(f.state, LogoutJob{server.url(), "", before.session_starts + 1});
  EXPECT_TRUE(*f.state->profile_modal.read());
  // Taken between the two calls, so the rise checked below can be put down to the one that closes
  // the dialog.
  const auto revision = f.state->ui_revision.load();
  auth_logout(f.state, LogoutJob{server.url(), "", before.session_starts});
  EXPECT_FALSE(*f.state->profile_modal.read());
  EXPECT_GT(f.state->ui_revision.load(), revision);
}

// Signing out works locally first: the token is gone and the status set before the server has
// answered. The request still carries "tok-1", so the job must have its own copy of the token by
// the time the account is cleared.
TEST(AccountEndToEnd, SignOutTable) {
  FakeHttpServer server;
  server.answer("POST", "/auth/logout", ScriptedAnswer::json(500, R"({"error":"down"})"));
  ServiceFixture f;
  set_session(f, server.url(), "tok-1");
  persist_account_credentials(*f.state);
  *f.state->allowed_models.write() = {AllowedModel{ProviderKind::Ollama, "llama3"}};
  *f.state->profile_modal.write() = true;
  sign_out(f.state);
  EXPECT_EQ(f.account().token, "");
  EXPECT_EQ(f.status(), "Signed out");
  f.settle();
  EXPECT_EQ(f.status(), "Signed out") << "the server's 500 shows nothing";
  EXPECT_FALSE(*f.state->profile_modal.read());
  EXPECT_TRUE(f.state->allowed_models.read()->empty());
  EXPECT_EQ(f.keyring->secret("auth.token"), std::nullopt);
  ASSERT_EQ(server.request_count(), 1U);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok-1");

  // Without a token nothing is sent, and the dialog still closes.
  *f.state->profile_modal.write() = true;
  sign_out(f.state);
  f.settle();
  // The count is still 1, from the first sign-out.
  EXPECT_EQ(server.request_count(), 1U);
  EXPECT_FALSE(*f.state->profile_modal.read());
}

// --- The model catalogue ---

TEST(AccountEndToEnd, ModelCatalogueTable) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    // The selected provider and model before the refresh; `expected_kind` and `expected_model` are
    // what the refresh must leave.
    ProviderSettings before;
    std::vector<AllowedModel> expected_list;  // what allowed_models holds afterwards
    ProviderKind expected_kind;
    std::string expected_model;
  };
  // Sets the two fields the refresh may change and leaves the rest at their defaults.
  auto settings = [](ProviderKind kind, std::string model) {
    ProviderSettings s;
    s.kind = kind;
    s.model = std::move(model);
    return s;
  };
  // Stands in the list before each case, so an emptied list can be told from an untouched one: a
  // 200 without usable models clears it, a 500 leaves it.
  const std::vector<AllowedModel> previous{{ProviderKind::DeepSeek, "previous"}};
  // Provider names match in any case but not with blanks around them, unknown providers are
  // dropped, and duplicates stay. The selected pair is kept if it is listed, with the model
  // compared letter by letter; otherwise the first kept entry is selected. In the first case "
  // ollama" and "openai" fall out, so DeepSeek's "deepseek-chat" gives way to Ollama's "llama3". A
  // list with nothing usable leaves the selection alone.
  const std::vector<Case> cases{
      {"capitals_kept_padded_dropped",
       200,
       R"({"models":[{"provider":" ollama","model":"a"},{"provider":"OLLAMA","model":"llama3"},{"provider":"DeepSeek","model":"ds"},{"provider":"openai","model":"gpt"}]})",
       settings(ProviderKind::DeepSeek, "deepseek-chat"),
       {{ProviderKind::Ollama, "llama3"}, {ProviderKind::DeepSeek, "ds"}},
       ProviderKind::Ollama,
       "llama3"},
      {"current_pair_kept_when_listed",
       200,
       R"({"models":[{"provider":"ollama","model":"llama3"},{"provider":"deepseek","model":"deepseek-chat"},{"provider":"deepseek","model":"deepseek-chat"}]})",
       settings(ProviderKind::DeepSeek, "deepseek-chat"),
       {{ProviderKind::Ollama, "llama3"},
        {ProviderKind::DeepSeek, "deepseek-chat"},
        {ProviderKind::DeepSeek, "deepseek-chat"}},
       ProviderKind::DeepSeek,
       "deepseek-chat"},
      {"case_difference_is_absent",
       200,
       R"({"models":[{"provider":"ollama","model":"llama3"},{"provider":"deepseek","model":"deepseek-chat"}]})",
       settings(ProviderKind::DeepSeek, "DeepSeek-Chat"),
       {{ProviderKind::Ollama, "llama3"}, {ProviderKind::DeepSeek, "deepseek-chat"}},
       ProviderKind::Ollama,
       "llama3"},
      {"empty_list",
       200,
       R"({"models":[]})",
       settings(ProviderKind::Ollama, "mine"),
       {},
       ProviderKind::Ollama,
       "mine"},
      {"no_known_provider",
       200,
       R"({"models":[{"provider":"x","model":"y"}]})",
       settings(ProviderKind::Ollama, "mine"),
       {},
       ProviderKind::Ollama,
       "mine"},
      {"refused", 500, R"({"error":"down"})", settings(ProviderKind::Ollama, "mine"), previous,
       ProviderKind::Ollama, "mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    server.answer("GET", "/api/models", ScriptedAnswer::json(c.status, c.body));
    ServiceFixture f;
    set_session(f, server.url(), "tok-1");
    *f.state->provider_settings.write() = c.before;
    *f.state->allowed_models.write() = previous;
    const std::string status_before = f.status();
    // Read after the setup above, so that changes made by the setup are not counted as a redraw.
    const auto revision = f.state->ui_revision.load();
    refresh_allowed_models(f.state);
    f.settle();
    // Both sides are booleans: the revision must rise for every 200, even one with an empty list,
    // and must not rise for the 500.
    EXPECT_EQ(f.state->ui_revision.load() > revision, c.status == 200) << "redrawn when written";
    EXPECT_EQ(*f.state->allowed_models.read(), c.expected_list);
    const ProviderSettings after = *f.state->provider_settings.read();
    EXPECT_EQ(after.kind, c.expected_kind);
    EXPECT_EQ(after.model, c.expected_model);
    EXPECT_EQ(f.status(), status_before) << "the catalogue shows nothing";
    EXPECT_EQ(f.on_disk("ide.provider.model"), std::nullopt) << "nor saves the settings";
    ASSERT_EQ(server.request_count(), 1U);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok-1");
  }

  // Without a token the catalogue empties and nothing is asked.
  FakeHttpServer server;
  ServiceFixture f;
  // A token of nothing but blanks counts as no token.
  set_session(f, server.url(), "  ");
  *f.state->allowed_models.write() = previous;
  refresh_allowed_models(f.state);
  f.settle();
  EXPECT_TRUE(f.state->allowed_models.read()->empty());
  EXPECT_EQ(server.request_count(), 0U);
}

// --- The Secret Service ---

bool on_path(const std::string& program) {
  // `command -v` ends with 0 when the shell finds the program. The name goes into the command line
  // unquoted, so it has to be a plain program name.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Records the thread of every call, around the real store.
class ThreadRecordingStore final : public CredentialStore {
 public:
  // Takes over the real store; the credential calls are passed on to it and their results come
  // back unchanged.
  explicit ThreadRecordingStore(std::unique_ptr<CredentialStore> inner)
      : inner_(std::move(inner)) {}
  Result<std::optional<std::string>> read_secret(std::string_view account) override {
    // Noted before the call is passed on, so a call that fails is counted as well.
    note();
    return inner_->read_secret(account);
  }
  Status write_secret(std::string_view account, std::string_view secret) override {
    note();
    return inner_->write_secret(account, secret);
  }
  Status delete_secret(std::string_view account) override {
    note();
    return inner_->delete_secret(account);
  }
  // This and `cancel_running_call` are passed on without a note, so using them from the UI thread
  // does not upset the thread check.
  bool durable() const override { return inner_->durable(); }
  void cancel_running_call() override { inner_->cancel_running_call(); }

  std::set<std::thread::id> threads() {
    // Returns a copy made under the lock, so the caller can search it while jobs go on adding to
    // the set.
    std::lock_guard lock(mutex_);
    return threads_;
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void note() {
    // Credential calls may come from several threads at once. The lock covers the two records and
    // is released before the real store is called, so a slow call does not block the others here.
    std::lock_guard lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    ++calls_;
  }
  std::unique_ptr<CredentialStore> inner_;
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
  int calls_ = 0;
};

// Runs in the child process that `SecretServiceRoad` starts, where the bus and the keyring are
// private. One state goes through a migrated legacy token, a sign-in, an expired session, a second
// sign-in and a sign-out, and after each step the keyring and the files are checked for what they
// hold. It returns void because the ASSERT macros need that.
void walk_the_secret_service_road() {
  auto connected = SecretServiceStore::connect();
  ASSERT_TRUE(connected) << connected.error().message();
  // A connection of its own, past the recorder: the test reads the keyring on this thread, and
  // through `recording` those reads would count as credential calls on the UI thread.
  auto inspector = SecretServiceStore::connect();  // the test's own view of the keyring
  ASSERT_TRUE(inspector);
  auto recording = std::make_shared<ThreadRecordingStore>(std::move(*connected));

  FakeHttpServer server;
  server.answer("POST", "/auth/login", ScriptedAnswer::json(200, R"({"token":"tok-ss-1"})"));
  server.answer("POST", "/auth/login", ScriptedAnswer::json(200, R"({"token":"tok-ss-2"})"));
  // The four validation answers match the order of the walk: the legacy token, the first sign-in,
  // the validation that is refused, and the second sign-in.
  server.answer("GET", "/auth/validate", ScriptedAnswer::json(200, kUserJson));
  server.answer("GET", "/auth/validate", ScriptedAnswer::json(200, kUserJson));
  server.answer("GET", "/auth/validate", ScriptedAnswer::json(401, R"({"error":"expired"})"));
  server.answer("GET", "/auth/validate", ScriptedAnswer::json(200, kUserJson));
  server.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));
  server.answer("POST", "/auth/logout", ScriptedAnswer::whole(200, ""));

  ServiceFixture f(testing::test_service_job_options(), recording);
  // Gives the entry as the keyring holds it now, with no value when there is none. Jobs write it
  // in the background, so call it after `settle`.
  auto stored = [&] { return (*inspector)->read_secret(kAccountTokenCredential).value(); };
  auto disk_holds = [&](const std::string& token) {
    return f.disk_text().find(token) != std::string::npos;
  };

  // A token an older version kept in app-kv.json moves into the Secret Service at start and
  // leaves the file.
  f.state->account.write()->server_url = server.url();
  (void)kv_set(*f.state->kv.write(), keys::kAuthTokenFallback, "tok-legacy");
  // Starts with the old token in the settings file and none in the keyring, so the load has to
  // find it there and move it across.
  start_loading_secrets(f.state);
  f.settle();
  EXPECT_EQ(stored(), "tok-legacy");
  EXPECT_FALSE(disk_holds("tok-legacy"));
  EXPECT_EQ(f.account().token, "tok-legacy");
  // The loaded session was validated as soon as it was known.
  ASSERT_TRUE(f.account().user) << f.status();
  EXPECT_TRUE(any_header_holds(server, "Bearer tok-legacy"));

  start_sign_in(f.state, server.url(), false, "dev@example.com", "pw", "");
  f.settle();
  ASSERT_TRUE(f.account().user) << f.status();
  // The new token has replaced the legacy one under the same entry.
  EXPECT_EQ(stored(), "tok-ss-1");
  EXPECT_FALSE(disk_holds("tok-legacy"));
  EXPECT_FALSE(disk_holds("tok-ss-1"));
  EXPECT_EQ(f.on_disk("ide.auth.server_url"), server.url());

  // The next validation is refused: the session expires and the entry goes.
  start_profile_validation(f.state);
  f.settle();
  EXPECT_EQ(f.status(), "Session expired. Sign in again.");
  // The 401 removes the keyring entry as well as the session in memory.
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(disk_holds("tok-ss-1"));

  start_sign_in(f.state, server.url(), false, "dev@example.com", "pw", "");
  f.settle();
  EXPECT_EQ(stored(), "tok-ss-2");
  EXPECT_FALSE(disk_holds("tok-ss-2"));

  sign_out(f.state);
  f.settle();
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(disk_holds("tok-ss-2"));
  // The settings file has no fallback entry either, so the next start would find no token to
  // migrate.
  EXPECT_EQ(f.on_disk("ide.auth.token_fallback"), std::nullopt);

  // This thread plays the UI thread: no credential call ran on it.
  EXPECT_GT(recording->calls(), 0);
  EXPECT_FALSE(recording->threads().contains(std::this_thread::get_id()));
}

// Runs itself twice. The parent prepares a home folder and starts this same binary again under a
// private bus with an unlocked keyring; the child, told apart by an environment variable, walks
// the road. The parent then judges it by exit status and log.
TEST(AccountEndToEnd, SecretServiceRoad) {
  // Has to come first: a child that went on to the code below would start another child, and so on
  // without end.
  if (std::getenv("VY_ACCOUNT_SECRET_CHILD") != nullptr) {
    walk_the_secret_service_road();
    return;
  }
  // scripts/bootstrap installs both; without them this road is not shown, which is a failure.
  for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"}) {
    ASSERT_TRUE(on_path(program)) << program << " is not installed (run scripts/bootstrap)";
  }
  testing::TempFolder home;
  const auto runtime_dir = home.path() / "run";
  std::filesystem::create_directories(runtime_dir);
  // Leaves the folder to its owner alone, as the XDG rules ask of a runtime directory.
  std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
  const auto log = home.path() / "child.log";
  // On Linux this link leads to the running executable, so the child is this same test binary
  // wherever it was built.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The home, data and runtime folders all lie in the temporary folder, which keeps the user's own
  // keyring out of it. `printf` feeds the daemon its unlock password. The binary's path arrives in
  // the inner shell as `$0`, and `exec` puts the test in the shell's place, so its exit status is
  // what comes back. The filter limits the child to this test. The paths stand in single quotes
  // and so must not contain one.
  const std::string command =
      "env HOME='" + home.path().string() + "' XDG_DATA_HOME='" + (home.path() / "data").string() +
      "' XDG_RUNTIME_DIR='" + runtime_dir.string() +
      "' VY_ACCOUNT_SECRET_CHILD=1 dbus-run-session -- sh -c 'printf vy-test | "
      "gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$0\" "
      "--gtest_filter=AccountEndToEnd.SecretServiceRoad' '" +
      self + "' > '" + log.string() + "' 2>&1";
  // Waits until the child has ended, so the log is complete when it is read below.
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  EXPECT_EQ(status, 0) << output.str();
  // An exit status of 0 is not enough: a filter that matches no test also ends with 0. The line
  // with the count shows that the child did run this one.
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}

}  // namespace
}  // namespace vy::app
