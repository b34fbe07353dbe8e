// Loading the application state from fixture app-kv.json files.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

#include "app/state/app_state.h"
#include "app/state/fake_keyring.h"
#include "app/state/kv_store.h"
#include "app/state/recording_launcher.h"
#include "app/state/secret_loading.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeKeyring;
using testing::ScopedEnv;
using testing::TempFolder;

// One start of the application: what app-kv.json and the credential store hold before it, and a
// check that runs once the secrets have been dealt with. The check gets the state, the fake
// credential store and the file as read again afterwards, so a case can compare all three places a
// secret may be. The flags come last and have defaults, so cases fill in the first four members
// and only the failing or non-durable ones set a flag afterwards.
struct LoadCase {
  std::string name;
  std::optional<std::map<std::string, std::string>> file;  // nullopt: no app-kv.json at all
  std::map<std::string, std::string> secrets;              // credential store before the load
  std::function<void(const AppState&, FakeKeyring&, const KvStore& on_disk)> check;
  // The credential store: the Secret Service (durable) or the memory fallback; failing on request.
  bool durable = true;
  bool fail_reads = false;
  bool fail_writes = false;
};

// A missing or unreadable file gives an empty store, so a check that uses at() on an expected key
// throws instead of passing.
KvStore read_disk(const TempFolder& folder) {
  return kv_read_file(folder.path() / "app-kv.json").value_or(KvStore{});
}

// Builds the table that FixtureFiles runs. Cases made in loops capture the expected value by copy,
// because the check is called long after the loop's temporary vector is gone.
std::vector<LoadCase> load_cases() {
  using Entries = std::map<std::string, std::string>;
  std::vector<LoadCase> cases;
  // Fixes every default that later cases fall back to, such as 2048 tokens, temperature 0.2, the
  // "dark" theme and a hidden execution panel.
  cases.push_back(
      {"missing_file", std::nullopt, {}, [](const AppState& s, FakeKeyring&, const KvStore&) {
         const ProviderSettings p = *s.provider_settings.read();
         EXPECT_EQ(p.kind, ProviderKind::DeepSeek);
         EXPECT_EQ(p.model, "deepseek-chat");
         EXPECT_EQ(p.locale, "en");
         EXPECT_FLOAT_EQ(p.temperature, 0.2F);
         EXPECT_EQ(p.max_tokens, 2048U);
         const UpdateState u = *s.update_state.read();
         EXPECT_EQ(u.settings.channel, "stable");
         EXPECT_TRUE(u.settings.auto_check);
         EXPECT_EQ(u.current_version, "0.1.68");
         EXPECT_EQ(u.status, "Idle");
         EXPECT_EQ(*s.theme_mode.read(), "dark");
         EXPECT_TRUE(*s.explorer_visible.read());
         EXPECT_TRUE(*s.assistant_visible.read());
         EXPECT_FALSE(*s.execution_visible.read());
         EXPECT_EQ(*s.status_text.read(), "Ready");
         EXPECT_EQ(*s.lsp_status.read(), "idle");
         // Neither secret exists here, yet each answer counts: 1 at the start, one more for
         // auth.token and one more for provider.api_key. The tree and graph revisions stay at 1,
         // as secrets don't touch them.
         EXPECT_EQ(s.ui_revision.load(), 3U) << "1, raised by each secret's answer";
         EXPECT_EQ(s.tree_revision.load(), 1U);
         EXPECT_EQ(s.graph_revision.load(), 1U);
         const AccountSession a = *s.account.read();
         EXPECT_EQ(a.server_url, kDefaultServerUrl);
         EXPECT_EQ(a.token, "");
         EXPECT_EQ(a.dialog_mode, kDialogLogin);
         EXPECT_EQ(s.problems.read()->summary, "No diagnostics collected");
         EXPECT_FALSE(s.workspace.read()->workspace_root);
       }});
  cases.push_back({"stored_token_in_credential_store",
                   std::nullopt,
                   {{"auth.token", "tok"}},
                   [](const AppState& s, FakeKeyring&, const KvStore&) {
                     // The dialog mode follows the token: a non-empty one selects the profile
                     // page, an empty one the login page.
                     EXPECT_EQ(s.account.read()->token, "tok");
                     EXPECT_EQ(s.account.read()->dialog_mode, kDialogProfile);
                   }});
  // The stored kind is matched by exact case, so "Ollama" is unknown and the default stays. This
  // is stricter than parse_provider_kind, which accepts "OLLAMA".
  cases.push_back({"kind_in_capitals_keeps_default",
                   Entries{{"ide.provider.kind", "Ollama"}},
                   {},
                   [](const AppState& s, FakeKeyring&, const KvStore&) {
                     EXPECT_EQ(s.provider_settings.read()->kind, ProviderKind::DeepSeek);
                   }});
  cases.push_back({"kind_ollama",
                   Entries{{"ide.provider.kind", "ollama"}},
                   {},
                   [](const AppState& s, FakeKeyring&, const KvStore&) {
                     EXPECT_EQ(s.provider_settings.read()->kind, ProviderKind::Ollama);
                   }});
  // Blank text is judged per setting: a model of spaces counts as unset and gives the default, an
  // empty base URL is kept as empty, and the locale keeps its leading space.
  cases.push_back({"model_of_spaces_and_empty_base_url",
                   Entries{{"ide.provider.model", "   "},
                           {"ide.provider.base_url", ""},
                           {"ide.provider.locale", " ru-RU"}},
                   {},
                   [](const AppState& s, FakeKeyring&, const KvStore&) {
                     EXPECT_EQ(s.provider_settings.read()->model, "deepseek-chat");
                     EXPECT_EQ(s.provider_settings.read()->base_url, "");
                     EXPECT_EQ(s.provider_settings.read()->locale, " ru-RU");  // untrimmed
                   }});
  // The whole text must be a decimal number that fits 32 unsigned bits, with an optional plus
  // sign. 4294967295 is 2^32 - 1 and is kept; one more overflows and gives the default 2048
  // instead of wrapping or being clamped. A minus sign, a lone plus, an empty text or a space on
  // either side gives the default too.
  for (const auto& [text, expected] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"4294967296", 2048},
                                                          {"-1", 2048},
                                                          {" 5", 2048},
                                                          {"+5", 5},
                                                          {"", 2048},
                                                          {"4294967295", 4294967295U},
                                                          {"+", 2048},
                                                          {"5 ", 2048}}) {
    cases.push_back({"max_tokens_" + text,
                     Entries{{"ide.provider.max_tokens", text}},
                     {},
                     [expected](const AppState& s, FakeKeyring&, const KvStore&) {
                       EXPECT_EQ(s.provider_settings.read()->max_tokens, expected);
                     }});
  }
  // Too large a number isn't refused as it is for max_tokens: 1e39 is above the largest float,
  // about 3.4e38, and becomes infinity. Leading space, hexadecimal and an exponent without digits
  // are refused and leave the default 0.2.
  for (const auto& [text, expected] :
       std::vector<std::pair<std::string, float>>{{"0.7", 0.7F},
                                                  {"+1.5", 1.5F},
                                                  {"1e1", 10.0F},
                                                  {".5", 0.5F},
                                                  {"inf", INFINITY},
                                                  {"-Infinity", -INFINITY},
                                                  {"1e39", INFINITY},
                                                  {" 0.7", 0.2F},
                                                  {"0x1p3", 0.2F},
                                                  {"1e", 0.2F},
                                                  {"abc", 0.2F}}) {
    cases.push_back({"temperature_" + text,
                     Entries{{"ide.provider.temperature", text}},
                     {},
                     [expected](const AppState& s, FakeKeyring&, const KvStore&) {
                       // Exact comparison also works for the infinities, and a finite text must
                       // give the same float as the literal in the table.
                       EXPECT_EQ(s.provider_settings.read()->temperature, expected);
                     }});
  }
  // NaN compares unequal to itself, so it can't go through the equality check of the table above.
  cases.push_back({"temperature_nan",
                   Entries{{"ide.provider.temperature", "NaN"}},
                   {},
                   [](const AppState& s, FakeKeyring&, const KvStore&) {
                     EXPECT_TRUE(std::isnan(s.provider_settings.read()->temperature));
                   }});
  // Any text other than an accepted yes-word reads as false, the empty one and "TRUE" included.
  // The default true applies only when the key is absent, so a stored value that isn't understood
  // turns the check off.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>>{
           {"TRUE", false}, {"yes", true}, {"", false}, {"1", true}, {"on", true}, {"0", false}}) {
    cases.push_back({"auto_check_" + (text.empty() ? std::string("empty") : text),
                     Entries{{"ide.update.auto_check", text}},
                     {},
                     [expected](const AppState& s, FakeKeyring&, const KvStore&) {
                       EXPECT_EQ(s.update_state.read()->settings.auto_check, expected);
                     }});
  }
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"gateway.example.com/", "https://gateway.example.com"},
           {"http://localhost:8080///", "http://localhost:8080"},
           {"   ", std::string(kDefaultServerUrl)},
           {"  https://a.example ", "https://a.example"},
           {"HTTP://a.example", "HTTP://a.example"}}) {
    // The number is the case's position in the table, so adding a case above changes the name
    // shown on failure.
    cases.push_back({"server_url_" + std::to_string(cases.size()),
                     Entries{{"ide.auth.server_url", text}},
                     {},
                     [expected](const AppState& s, FakeKeyring&, const KvStore&) {
                       EXPECT_EQ(s.account.read()->server_url, expected);
                     }});
  }
  // Unlike the account's server URL, the update server URL is kept byte for byte, with its spaces
  // and slash. A blank channel still falls back to "stable".
  cases.push_back({"update_settings_untrimmed",
                   Entries{{"ide.update.server_url", " u/ "}, {"ide.update.channel", "  "}},
                   {},
                   [](const AppState& s, FakeKeyring&, const KvStore&) {
                     EXPECT_EQ(s.update_state.read()->settings.server_url, " u/ ");
                     EXPECT_EQ(s.update_state.read()->settings.channel, "stable");
                   }});
  // A token found in the file moves to the credential store and is used at once. The entry must
  // then be gone from the file and from the store in memory, while unrelated entries such as the
  // theme stay.
  cases.push_back(
      {"legacy_token_moves_to_credential_store",
       Entries{{"ide.auth.token_fallback", "legacy-token"}, {"ide.ui.theme_mode", "light"}},
       {},
       [](const AppState& s, FakeKeyring& store, const KvStore& disk) {
         EXPECT_EQ(s.account.read()->token, "legacy-token");
         EXPECT_EQ(s.account.read()->dialog_mode, kDialogProfile);
         EXPECT_EQ(store.secret("auth.token"), "legacy-token");
         EXPECT_FALSE(disk.entries.contains("ide.auth.token_fallback"));
         EXPECT_EQ(disk.entries.at("ide.ui.theme_mode"), "light");
         EXPECT_FALSE(s.kv.read()->entries.contains("ide.auth.token_fallback"));
       }});
  // What counts is that the credential entry exists, not what it holds. The empty stored token
  // wins, so the user is shown the login page, and the old token in the file is removed instead of
  // being brought back.
  cases.push_back({"credential_entry_wins_even_when_empty",
                   Entries{{"ide.auth.token_fallback", "legacy-token"}},
                   {{"auth.token", ""}},
                   [](const AppState& s, FakeKeyring& store, const KvStore& disk) {
                     EXPECT_EQ(s.account.read()->token, "");
                     EXPECT_EQ(s.account.read()->dialog_mode, kDialogLogin);
                     EXPECT_EQ(store.secret("auth.token"), "");
                     EXPECT_FALSE(disk.entries.contains("ide.auth.token_fallback"));
                   }});
  cases.push_back({"legacy_api_key_moves_to_credential_store",
                   Entries{{"ide.provider.api_key", "sk-legacy"}},
                   {},
                   [](const AppState& s, FakeKeyring& store, const KvStore& disk) {
                     EXPECT_EQ(s.provider_settings.read()->api_key, "sk-legacy");
                     EXPECT_EQ(store.secret("provider.api_key"), "sk-legacy");
                     EXPECT_FALSE(disk.entries.contains("ide.provider.api_key"));
                   }});
  // The stored key is neither replaced by the one from the file nor merged with it. The file's
  // copy goes, since a durable store already holds a key.
  cases.push_back({"stored_api_key_wins_over_the_legacy_one",
                   Entries{{"ide.provider.api_key", "sk-legacy"}},
                   {{"provider.api_key", "sk-stored"}},
                   [](const AppState& s, FakeKeyring& store, const KvStore& disk) {
                     EXPECT_EQ(s.provider_settings.read()->api_key, "sk-stored");
                     EXPECT_EQ(store.secret("provider.api_key"), "sk-stored");
                     EXPECT_FALSE(disk.entries.contains("ide.provider.api_key"));
                   }});
  // A secret leaves app-kv.json only once a durable store has taken it.
  LoadCase memory_only{
      "memory_fallback_keeps_legacy_secrets_in_the_file",
      Entries{{"ide.auth.token_fallback", "legacy-token"}, {"ide.provider.api_key", "sk-legacy"}},
      {},
      [](const AppState& s, FakeKeyring& store, const KvStore& disk) {
        EXPECT_EQ(s.account.read()->token, "legacy-token");
        EXPECT_EQ(s.provider_settings.read()->api_key, "sk-legacy");
        EXPECT_EQ(disk.entries.at("ide.auth.token_fallback"), "legacy-token");
        EXPECT_EQ(disk.entries.at("ide.provider.api_key"), "sk-legacy");
        // Two reads and no write: a store that would lose the secret at exit isn't offered it, and
        // the file stays the only lasting copy.
        EXPECT_EQ(store.calls(),
                  (std::vector<std::string>{"read auth.token", "read provider.api_key"}));
      }};
  memory_only.durable = false;
  cases.push_back(memory_only);
  // The store is durable but refuses the write. The token still serves this session, and its entry
  // stays in the file because nothing else has taken it.
  LoadCase refused{"refused_write_keeps_the_legacy_secret_in_the_file",
                   Entries{{"ide.auth.token_fallback", "legacy-token"}},
                   {},
                   [](const AppState& s, FakeKeyring& store, const KvStore& disk) {
                     EXPECT_EQ(s.account.read()->token, "legacy-token");
                     EXPECT_EQ(store.secret("auth.token"), std::nullopt);
                     EXPECT_EQ(disk.entries.at("ide.auth.token_fallback"), "legacy-token");
                   }};
  refused.fail_writes = true;
  cases.push_back(refused);
  // The store holds "stored" but can't be read, so the load doesn't learn of it. The file's token
  // stands in for this session and is not written to the store, as the call list shows: a write
  // could replace an entry nobody has seen.
  LoadCase unreadable{"unreadable_store_uses_the_candidate_and_keeps_it",
                      Entries{{"ide.auth.token_fallback", "legacy-token"}},
                      {{"auth.token", "stored"}},
                      [](const AppState& s, FakeKeyring& store, const KvStore& disk) {
                        EXPECT_EQ(s.account.read()->token, "legacy-token");
                        EXPECT_EQ(disk.entries.at("ide.auth.token_fallback"), "legacy-token");
                        EXPECT_EQ(store.calls(), (std::vector<std::string>{
                                                     "read auth.token", "read provider.api_key"}));
                      }};
  unreadable.fail_reads = true;
  cases.push_back(unreadable);
  // The list of workspaces comes back with its order and its duplicate "/b" intact. History that
  // isn't JSON gives an empty list without disturbing the other settings.
  cases.push_back(
      {"lists_and_layout",
       Entries{{"ide.recentWorkspaces.v1", R"(["/b","/a","/b"])"},
               {"ide.terminal.history.v1", "not json"},
               {"ide.ui.layout.v1",
                R"({"explorer_visible":false,"assistant_visible":true,"execution_visible":true})"}},
       {},
       [](const AppState& s, FakeKeyring&, const KvStore&) {
         EXPECT_EQ(*s.recent_workspaces.read(), (std::vector<std::string>{"/b", "/a", "/b"}));
         EXPECT_TRUE(s.terminal_history.read()->empty());
         EXPECT_FALSE(*s.explorer_visible.read());
         EXPECT_TRUE(*s.execution_visible.read());
       }});
  // The layout is taken whole or not at all. The four texts have a missing member, a repeated
  // member, too short an array and a number for a flag. Each also holds a valid false that would
  // hide a panel if members were applied one by one, so the defaults true, true, false show that
  // none was.
  for (
      const std::string layout :
      {R"({"explorer_visible":false,"assistant_visible":false})",
       R"({"explorer_visible":false,"explorer_visible":false,"assistant_visible":false,"execution_visible":true})",
       R"([false,false])",
       R"({"explorer_visible":0,"assistant_visible":false,"execution_visible":true})"}) {
    cases.push_back({"unreadable_layout_" + std::to_string(cases.size()),
                     Entries{{"ide.ui.layout.v1", layout}},
                     {},
                     [](const AppState& s, FakeKeyring&, const KvStore&) {
                       EXPECT_TRUE(*s.explorer_visible.read());
                       EXPECT_TRUE(*s.assistant_visible.read());
                       EXPECT_FALSE(*s.execution_visible.read());
                     }});
  }
  // Chats that can't be read start as an empty list in memory, but their text must stay in the
  // file exactly as it was, so that loading never destroys them.
  cases.push_back({"chat_threads_invalid_json_left_untouched",
                   Entries{{"ide.chatThreads.v1", "[{\"id\":"}},
                   {},
                   [](const AppState& s, FakeKeyring&, const KvStore& disk) {
                     EXPECT_TRUE(s.chat_threads.read()->empty());
                     EXPECT_EQ(disk.entries.at("ide.chatThreads.v1"), "[{\"id\":");
                   }});
  // An array is accepted in place of the object, read by position as explorer, assistant,
  // execution. All three flags are needed: the two-element form is among the unreadable ones
  // above.
  cases.push_back({"layout_array_form",
                   Entries{{"ide.ui.layout.v1", "[false,false,true]"}},
                   {},
                   [](const AppState& s, FakeKeyring&, const KvStore&) {
                     EXPECT_FALSE(*s.explorer_visible.read());
                     EXPECT_FALSE(*s.assistant_visible.read());
                     EXPECT_TRUE(*s.execution_visible.read());
                   }});
  return cases;
}

// Runs each case in its own folder. The variable, the file and the credentials must be in place
// before load_app_state, and the secrets are asked for only by start_loading_secrets after it.
TEST(LoadAppState, FixtureFiles) {
  for (const LoadCase& c : load_cases()) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ScopedEnv env;
    env.set("OSTREL_STATE_DIR", folder.path().string());
    if (c.file) {
      KvStore fixture;
      for (const auto& [key, value] : *c.file) fixture.entries.emplace(key, value);
      ASSERT_TRUE(kv_write_file(folder.path() / "app-kv.json", fixture));
    }
    // The fake is shared with the state, so the check can look at what the load wrote into it and
    // which calls it made.
    auto credentials = std::make_shared<FakeKeyring>(c.durable);
    for (const auto& [account, secret] : c.secrets) credentials->put(account, secret);
    credentials->fail_reads = c.fail_reads;
    credentials->fail_writes = c.fail_writes;
    auto state = load_app_state(std::make_shared<Runtime>(1), nullptr, credentials);
    start_loading_secrets(state);
    // Secrets arrive after start_loading_secrets has returned, and legacy entries leave the file
    // only after that. Without this wait the check could see an empty token or a file not yet
    // rewritten.
    state->credentials->wait_until_idle();
    c.check(*state, *credentials, read_disk(folder));
    // Holds also for the case whose token comes from the credential store: reading a secret there
    // creates no file.
    if (!c.file) {
      EXPECT_FALSE(std::filesystem::exists(folder.path() / "app-kv.json"))
          << "loading writes nothing without a legacy secret";
    }
  }
}

// A start with a legacy token in app-kv.json: the record is loaded without a credential call, the
// secrets come later.
struct SecretStart {
  // EXPECT_TRUE is used because a fatal gtest assertion contains a return with a value of type
  // void and doesn't compile in a constructor. The members below are initialized before this body
  // runs, so folder, env and keyring can be used here.
  explicit SecretStart(std::string legacy_token, std::chrono::milliseconds time_limit = 10s) {
    env.set("OSTREL_STATE_DIR", folder.path().string());
    KvStore fixture;
    fixture.entries.emplace(std::string(keys::kAuthTokenFallback), std::move(legacy_token));
    EXPECT_TRUE(kv_write_file(folder.path() / "app-kv.json", fixture));
    // Stops short of start_loading_secrets, so a test can prepare or hold the keyring first.
    state = load_app_state(std::make_shared<Runtime>(1), nullptr, keyring, time_limit);
  }
  TempFolder folder;
  ScopedEnv env;
  std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
  // Declared last and so destroyed first, while the folder, the environment and the keyring still
  // exist.
  std::shared_ptr<AppState> state;
};

TEST(LoadAppState, TheTokenStaysEmptyUntilTheStoreAnswersThenTheRevisionRises) {
  SecretStart start("legacy-token");
  // Differs from the token in the file, so the final value shows which source was used.
  start.keyring->put("auth.token", "stored-token");
  start.keyring->hold();
  EXPECT_TRUE(start.keyring->calls().empty()) << "loading asks the store nothing";
  start_loading_secrets(start.state);
  // Waits until the load is really inside a call to the store. Otherwise the empty token below
  // could just mean that nothing had been asked yet.
  start.keyring->wait_for_held_call();
  EXPECT_EQ(start.state->account.read()->token, "");
  EXPECT_EQ(start.state->account.read()->dialog_mode, kDialogLogin);
  // Taken while the call is held, so any rise seen later comes from the answers.
  const auto revision = start.state->ui_revision.load();

  start.keyring->release();
  start.state->credentials->wait_until_idle();
  EXPECT_EQ(start.state->account.read()->token, "stored-token");
  EXPECT_EQ(start.state->account.read()->dialog_mode, kDialogProfile);
  EXPECT_GT(start.state->ui_revision.load(), revision);
}

// The limit is cut from 10 s to 50 ms so that the test can wait for it to run out.
TEST(LoadAppState, AStoreThatNeverAnswersLeavesTheLegacySecretInTheFile) {
  SecretStart start("legacy-token", 50ms);
  start.keyring->honour_cancel = false;
  start.keyring->hold();
  start_loading_secrets(start.state);
  // Returns although the store's call is still held, so it is the time limit that ends the wait.
  start.state->credentials->wait_until_idle();
  // The read timed out: the candidate stands in, and the file keeps it for the next start.
  EXPECT_EQ(start.state->account.read()->token, "legacy-token");
  EXPECT_EQ(read_disk(start.folder).entries.at("ide.auth.token_fallback"), "legacy-token");
  // Let go only after the checks, so the values above can't come from a late answer.
  start.keyring->release();
}

TEST(LoadAppState, UnreadableFileStartsEmptyAndIsKeptAside) {
  TempFolder folder;
  ScopedEnv env;
  env.set("OSTREL_STATE_DIR", folder.path().string());
  {
    // The inner block closes the stream, so the text is on disk before the load reads it.
    std::ofstream out(folder.path() / "app-kv.json");
    out << "{\"entries\": {\"ide.ui.theme_mode\": 5}}";
  }
  // No credential store is passed here; loading the settings doesn't need one.
  auto state = load_app_state(std::make_shared<Runtime>(1), nullptr, nullptr);
  // The file is refused as a whole for its number value, so the theme is the default.
  EXPECT_EQ(*state->theme_mode.read(), "dark");
  {
    // The write access lasts to the end of this block, and kv_set both changes the store and saves
    // it while it is held.
    auto kv = state->kv.write();
    ASSERT_TRUE(kv_set(*kv, "ide.ui.theme_mode", "light"));
  }
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "app-kv.json.unreadable"));
}

// Whatever could not be read is said at start, beside the status line's text, so a later status
// (an open's "Indexed …") does not take its place.
TEST(LoadAppState, WhatCouldNotBeReadIsSaidBesideTheStatus) {
  // Both languages are matched by their beginning only, as a path or an error text follows.
  struct Case {
    const char* name;
    std::string file;
    const char* english;  // the start of the notice
    const char* russian;
  };
  // The first three files fail as a whole and blame the settings. The last one parses, but the
  // text "[1]" under the chats key is valid JSON that isn't a list of chats, so the notice speaks
  // of the chats alone.
  const std::vector<Case> cases = {
      {"truncated", "{\"entries\": {\"ide.ui.theme_mode\": \"li",
       "Settings could not be read from ", "Не удалось прочитать настройки из "},
      {"not JSON", "settings", "Settings could not be read from ",
       "Не удалось прочитать настройки из "},
      {"wrongly typed", "{\"entries\": [1, 2]}", "Settings could not be read from ",
       "Не удалось прочитать настройки из "},
      {"unreadable chats", "{\"entries\": {\"ide.chatThreads.v1\": \"[1]\"}}",
       "The saved chats could not be read: ", "Не удалось прочитать сохранённые чаты: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ScopedEnv env;
    env.set("OSTREL_STATE_DIR", folder.path().string());
    std::ofstream(folder.path() / "app-kv.json") << c.file;
    auto state = load_app_state(std::make_shared<Runtime>(1), nullptr, nullptr);
    // Set before the notice is read, to show that a later status leaves it in place.
    set_status(*state, "Indexed 3 files");
    // Copies the notice out, so the checks below don't depend on the temporary that read()
    // returns.
    const std::optional<KeptText> notice = *state->store_read_failure.read();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->english.starts_with(c.english)) << notice->english;
    EXPECT_TRUE(notice->russian.starts_with(c.russian)) << notice->russian;
  }
  // A folder without a file is a first start and must raise no notice, unlike a file that is there
  // but can't be read.
  TempFolder folder;
  ScopedEnv env;
  env.set("OSTREL_STATE_DIR", folder.path().string());
  auto state = load_app_state(std::make_shared<Runtime>(1), nullptr, nullptr);
  EXPECT_FALSE(state->store_read_failure.read()->has_value()) << "nothing to say of no store";
}

TEST(AppStateHelpers, StatusAndWorkspacePaths) {
  testing::StateFixture f;
  set_status(*f.state, "Busy");
  EXPECT_EQ(*f.state->status_text.read(), "Busy");
  // Each status raises the revision by one, whichever of the two setters is used: from 1 to 2 here
  // and to 3 below.
  EXPECT_EQ(f.state->ui_revision.load(), 2U);
  set_status_string(*f.state, std::string("Done"));
  EXPECT_EQ(f.state->ui_revision.load(), 3U);

  // Without a workspace root a relative path has nothing to be joined to, so there is no result.
  EXPECT_FALSE(resolve_workspace_path(*f.state, "a.ts"));
  EXPECT_FALSE(workspace_root_text(*f.state));
  f.state->workspace.write()->workspace_root = std::filesystem::path("/w");
  EXPECT_EQ(resolve_workspace_path(*f.state, "src/a.ts"), std::filesystem::path("/w/src/a.ts"));
  // An absolute path is returned as it is, even when it lies outside the root.
  EXPECT_EQ(resolve_workspace_path(*f.state, "/etc/x"), std::filesystem::path("/etc/x"));
  EXPECT_EQ(workspace_root_text(*f.state), "/w");
  // A root made only of spaces counts as no root for the text.
  f.state->workspace.write()->workspace_root = std::filesystem::path("  ");
  EXPECT_FALSE(workspace_root_text(*f.state));
  f.state->workspace.write()->workspace_root = std::filesystem::path("/w/\xff");
  // The byte 0xFF can't be shown as UTF-8 and becomes U+FFFD. The text is then for display: it no
  // longer names the folder, which only workspace_root still does.
  EXPECT_EQ(workspace_root_text(*f.state), "/w/\xEF\xBF\xBD");
}

TEST(AppStateHelpers, ProviderKindAndServerUrl) {
  EXPECT_EQ(parse_provider_kind("OLLAMA"), ProviderKind::Ollama);
  EXPECT_EQ(parse_provider_kind("DeepSeek"), ProviderKind::DeepSeek);
  // Case is ignored but spaces are not trimmed, so the leading space makes the name unknown.
  EXPECT_EQ(parse_provider_kind(" ollama"), std::nullopt);
  // Blank input gives an empty string; the default server is put in by the load, not by this
  // function.
  EXPECT_EQ(normalize_server_url("   "), "");
  EXPECT_EQ(normalize_server_url("https://"), "https:");
  EXPECT_EQ(normalize_server_url("host//"), "https://host");
}

}  // namespace
}  // namespace vy::app
