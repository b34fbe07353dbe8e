// The provider, account and update operations of the state, with the service jobs recorded
// instead of run.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/state/account_ops.h"
#include "app/state/fake_keyring.h"
#include "app/state/provider_ops.h"
#include "app/state/state_test_env.h"
#include "app/state/update_ops.h"

namespace vy::app {
namespace {

using testing::FakeKeyring;

// Each override moves its job into the vector of its kind and returns an empty TaskHandle. No job
// is carried out and no result comes back, so an operation that sets busy leaves it set until the
// test clears it by hand. What a test can check is the exact job that an operation built and the
// state it left behind on starting it.
class RecordingServiceJobs final : public ServiceJobs {
 public:
  TaskHandle auth_sign_in(std::shared_ptr<AppState>, SignInJob job) override {
    std::lock_guard lock(mutex);
    sign_ins.push_back(std::move(job));
    return {};
  }
  TaskHandle auth_validate_profile(std::shared_ptr<AppState>, ValidateProfileJob job) override {
    std::lock_guard lock(mutex);
    validations.push_back(std::move(job));
    return {};
  }
  TaskHandle auth_logout(std::shared_ptr<AppState>, LogoutJob job) override {
    std::lock_guard lock(mutex);
    logouts.push_back(std::move(job));
    return {};
  }
  TaskHandle fetch_allowed_models(std::shared_ptr<AppState>, AllowedModelsJob job) override {
    std::lock_guard lock(mutex);
    catalogues.push_back(std::move(job));
    return {};
  }
  TaskHandle check_desktop_update(std::shared_ptr<AppState>, UpdateCheckJob job) override {
    std::lock_guard lock(mutex);
    checks.push_back(std::move(job));
    return {};
  }
  TaskHandle install_desktop_update(std::shared_ptr<AppState>, UpdateInstallJob job) override {
    std::lock_guard lock(mutex);
    installs.push_back(std::move(job));
    return {};
  }

  // Guards only the push_back calls. The tests read the vectors without it, which relies on an
  // operation having handed over its job by the time it returns.
  std::mutex mutex;
  std::vector<SignInJob> sign_ins;
  std::vector<ValidateProfileJob> validations;
  std::vector<LogoutJob> logouts;
  std::vector<AllowedModelsJob> catalogues;
  std::vector<UpdateCheckJob> checks;
  std::vector<UpdateInstallJob> installs;
};

// One fresh state over its own temporary folder, fake keyring and job recorder. Tests create
// further instances in the same body when a case must begin with untouched flags or settings.
struct OpsFixture {
  OpsFixture() {
    // Has to come before load_app_state, so that the state is loaded from the temporary folder.
    // on_disk looks for app-kv.json in the same folder.
    env.set("OSTREL_STATE_DIR", folder.path().string());
    state = load_app_state(std::make_shared<Runtime>(1), nullptr, keyring);
    install_service_jobs(*state, jobs);
  }
  // Reads the file again on each call instead of asking the state, so an expectation on it shows
  // that the value was really written out. The result is nullopt both when the file cannot be read
  // and when the key is absent.
  std::optional<std::string> on_disk(std::string_view key) const {
    auto file = kv_read_file(folder.path() / "app-kv.json");
    if (!file) return std::nullopt;
    auto found = file->entries.find(std::string(key));
    if (found == file->entries.end()) return std::nullopt;
    return found->second;
  }
  // Waits for the credentials work to finish. Call it between an operation that changes a secret
  // and a look into the keyring, which could otherwise still show the entry as it was.
  void settle() { state->credentials->wait_until_idle(); }
  void supported_updater() { state->update_state.write()->updater_supported = true; }

  // Members are destroyed in reverse order, so the fixture lets go of the state first, while the
  // jobs, the keyring, the environment setting and the folder still exist.
  testing::TempFolder folder;
  testing::ScopedEnv env;
  std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
  std::shared_ptr<RecordingServiceJobs> jobs = std::make_shared<RecordingServiceJobs>();
  std::shared_ptr<AppState> state;
};

TEST(ProviderOps, SaveProviderSettingsTable) {
  struct Case {
    float temperature;
    std::uint32_t max_tokens;
    ProviderKind kind;
    std::string temperature_text;
    std::string kind_text;
  };
  // The temperature is expected as the shortest decimal that gives the same float, written without
  // an exponent: 1e20F is stored as 1 followed by twenty zeros, not as the float's exact value,
  // and 0.1F as 0.1, not with the extra digits of a widening to double. The token limits 0 and
  // 4294967295, the ends of the 32-bit range, are stored as they are.
  for (const Case& c :
       std::vector<Case>{{0.2F, 2048, ProviderKind::DeepSeek, "0.2", "deepseek"},
                         {1.0F, 0, ProviderKind::Ollama, "1", "ollama"},
                         {0.75F, 4294967295U, ProviderKind::Ollama, "0.75", "ollama"},
                         {1e20F, 1, ProviderKind::DeepSeek, "100000000000000000000", "deepseek"},
                         {0.1F, 7, ProviderKind::DeepSeek, "0.1", "deepseek"},
                         {1.5e-7F, 7, ProviderKind::DeepSeek, "0.00000015", "deepseek"},
                         {-2.5F, 7, ProviderKind::DeepSeek, "-2.5", "deepseek"},
                         {0.0F, 7, ProviderKind::DeepSeek, "0", "deepseek"}}) {
    SCOPED_TRACE(c.temperature_text);
    OpsFixture f;
    {
      // The braces end the write access before save_provider_settings goes to the same settings.
      auto settings = f.state->provider_settings.write();
      settings->temperature = c.temperature;
      settings->max_tokens = c.max_tokens;
      settings->kind = c.kind;
      settings->api_key = "sk-secret";
      // The leading, doubled and trailing spaces are there to show that the prompt is stored
      // without trimming.
      settings->system_prompt = " keep  me ";
    }
    (void)kv_set(*f.state->kv.write(), keys::kProviderApiKey, "sk-legacy");
    save_provider_settings(*f.state);
    f.settle();
    EXPECT_EQ(f.on_disk("ide.provider.temperature"), c.temperature_text);
    EXPECT_EQ(f.on_disk("ide.provider.max_tokens"), std::to_string(c.max_tokens));
    EXPECT_EQ(f.on_disk("ide.provider.kind"), c.kind_text);
    EXPECT_EQ(f.on_disk("ide.provider.system_prompt"), " keep  me ");
    // The test sets neither the model nor the locale, so these two lines pin the defaults, which a
    // save writes out as well.
    EXPECT_EQ(f.on_disk("ide.provider.model"), "deepseek-chat");
    EXPECT_EQ(f.on_disk("ide.provider.locale"), "en");
    // The sk-legacy entry put into the key-value store above must be gone after the save. The key
    // is kept in the keyring alone, and there it is the one from the settings.
    EXPECT_EQ(f.on_disk("ide.provider.api_key"), std::nullopt);
    EXPECT_EQ(f.keyring->secret("provider.api_key"), "sk-secret");
  }
  // An empty key deletes the entry.
  OpsFixture f;
  // Put in after the state was loaded, so the settings still hold an empty key while the keyring
  // has an entry that the save can delete.
  f.keyring->put("provider.api_key", "old");
  save_provider_settings(*f.state);
  f.settle();
  EXPECT_EQ(f.keyring->secret("provider.api_key"), std::nullopt);
}

TEST(ProviderOps, SetUiLocaleSwitchesEveryPair) {
  OpsFixture f;
  // Taken before both calls, so the comparison at the end covers the switch that changes the
  // language as well as the one that does not.
  const auto revision = f.state->ui_revision.load();
  // The locale is matched by its full tag: "ru" leaves the labels in English, and only "ru-RU"
  // below turns them.
  set_ui_locale(*f.state, "ru");
  EXPECT_EQ(update_button_label(*f.state), "Check");
  set_ui_locale(*f.state, "ru-RU");
  EXPECT_EQ(update_button_label(*f.state), "Проверить");
  EXPECT_EQ(f.on_disk("ide.provider.locale"), "ru-RU");
  EXPECT_EQ(f.state->ui_revision.load(), revision) << "no redraw is asked for";
}

// What the state keeps in both languages changes language with the switch: the status text and
// the problems summary, while they are still the texts set with both forms; a status written since
// in one form stays as it is.
TEST(ProviderOps, ALanguageSwitchTurnsTheKeptTextsToo) {
  OpsFixture f;
  ASSERT_EQ(*f.state->status_text.read(), "Ready");
  {
    auto problems = f.state->problems.write();
    // The summary is handed over in both languages, so a later switch can pick the other text
    // without counting the problems again.
    set_problems_summary(*problems, {"6 problems across 1 files", "6 проблем в 1 файлах"}, false);
  }
  set_ui_locale(*f.state, "ru-RU");
  EXPECT_EQ(*f.state->status_text.read(), "Готово");
  EXPECT_EQ(f.state->problems.read()->summary, "6 проблем в 1 файлах");
  set_ui_locale(*f.state, "en");
  EXPECT_EQ(*f.state->status_text.read(), "Ready");
  EXPECT_EQ(f.state->problems.read()->summary, "6 problems across 1 files");

  // Set while the locale is English, so the Russian text read after the switch must come from the
  // stored pair.
  set_status_forms(*f.state, {"Problems cleared", "Проблемы очищены"});
  set_ui_locale(*f.state, "ru-RU");
  EXPECT_EQ(*f.state->status_text.read(), "Проблемы очищены");
  set_status(*f.state, "Saved a.ts");
  set_ui_locale(*f.state, "en");
  EXPECT_EQ(*f.state->status_text.read(), "Saved a.ts");
}

TEST(AccountOps, StartSignIn) {
  OpsFixture f;
  // A server field of spaces only falls back to kDefaultServerUrl, and that address goes both into
  // the job and to disk. The password, in contrast, is passed on with its spaces.
  start_sign_in(f.state, "   ", true, "dev@example.com", "  pw  ", "INV");
  ASSERT_EQ(f.jobs->sign_ins.size(), 1U);
  const SignInJob& job = f.jobs->sign_ins[0];
  EXPECT_EQ(job.server_url, kDefaultServerUrl);
  EXPECT_EQ(job.password, "  pw  ");
  EXPECT_EQ(job.invite_code, "INV");
  EXPECT_TRUE(job.register_account);
  const AccountSession account = *f.state->account.read();
  EXPECT_TRUE(account.busy);
  EXPECT_EQ(account.dialog_mode, kDialogRegister);
  EXPECT_EQ(f.on_disk("ide.auth.server_url"), kDefaultServerUrl);

  // The same server keeps the session; another one drops it before anything is sent.
  {
    // Filled in by hand because the recorded sign-in gives no answer. Saving the token to the
    // keyring afterwards matters for the end of the test, where the missing entry then proves a
    // deletion.
    auto session = f.state->account.write();
    session->token = "tok-1";
    session->user = AuthUser{"u", "e", "r"};
  }
  persist_account_credentials(*f.state);
  f.settle();
  // Without a scheme and with a trailing slash this still counts as the server used before, so
  // servers are not compared as plain text. The session survives and its token travels in the job
  // as token_at_start.
  start_sign_in(f.state, "api.ostrel.dev/", false, "e", "p", "");
  EXPECT_EQ(f.state->account.read()->token, "tok-1");
  EXPECT_EQ(f.jobs->sign_ins.back().token_at_start, "tok-1");
  EXPECT_EQ(f.state->account.read()->dialog_mode, kDialogLogin);
  // Another host clears the token and the user before the job is built, hence the empty
  // token_at_start, so the old server's token is not sent to the new one. The address itself is
  // passed on as typed, with its upper-case scheme.
  start_sign_in(f.state, "HTTPS://other.example.com", false, "e", "p", "");
  f.settle();
  EXPECT_EQ(f.state->account.read()->token, "");
  EXPECT_EQ(f.state->account.read()->user, std::nullopt);
  EXPECT_EQ(f.jobs->sign_ins.back().server_url, "HTTPS://other.example.com");
  EXPECT_EQ(f.jobs->sign_ins.back().token_at_start, "");
  EXPECT_EQ(f.keyring->secret("auth.token"), std::nullopt);
}

TEST(AccountOps, ValidationCatalogueAndCredentials) {
  OpsFixture f;
  {
    auto session = f.state->account.write();
    // A token of spaces only counts as no token. Validation then starts no job and instead resets
    // busy, the message and the user left over from before.
    session->token = "   ";
    session->busy = true;
    session->message = "old";
    session->user = AuthUser{"u", "e", "r"};
  }
  start_profile_validation(f.state);
  EXPECT_TRUE(f.jobs->validations.empty());
  EXPECT_FALSE(f.state->account.read()->busy);
  EXPECT_EQ(f.state->account.read()->message, std::nullopt);
  EXPECT_EQ(f.state->account.read()->user, std::nullopt);

  *f.state->allowed_models.write() = {AllowedModel{ProviderKind::Ollama, "m"}};
  // Without a token the list is emptied instead of keeping the earlier models, and no request is
  // made.
  refresh_allowed_models(f.state);
  EXPECT_TRUE(f.state->allowed_models.read()->empty());
  EXPECT_TRUE(f.jobs->catalogues.empty());

  f.state->account.write()->token = "tok-1";
  start_profile_validation(f.state);
  refresh_allowed_models(f.state);
  ASSERT_EQ(f.jobs->validations.size(), 1U);
  EXPECT_EQ(f.jobs->validations[0].token, "tok-1");
  EXPECT_TRUE(f.state->account.read()->busy);
  ASSERT_EQ(f.jobs->catalogues.size(), 1U);

  (void)kv_set(*f.state->kv.write(), keys::kAuthTokenFallback, "tok-legacy");
  // Once the token is saved to the keyring, the fallback entry placed above must disappear from
  // disk, so no old copy is left in the file.
  persist_account_credentials(*f.state);
  f.settle();
  EXPECT_EQ(f.keyring->secret("auth.token"), "tok-1");
  EXPECT_EQ(f.on_disk("ide.auth.token_fallback"), std::nullopt);
  for (const auto& call : f.keyring->calls()) {
    EXPECT_EQ(call.find("tok-1"), std::string::npos) << "the store is called by entry name";
  }

  open_account_dialog(*f.state, kDialogRegister);
  EXPECT_TRUE(*f.state->profile_modal.read());
  EXPECT_EQ(f.state->account.read()->dialog_mode, kDialogRegister);

  // The logout job has to take the token before the session is cleared: it still carries tok-1
  // although the keyring entry is gone afterwards.
  sign_out(f.state);
  f.settle();
  ASSERT_EQ(f.jobs->logouts.size(), 1U);
  EXPECT_EQ(f.jobs->logouts[0].token, "tok-1");
  EXPECT_EQ(*f.state->status_text.read(), "Signed out");
  EXPECT_EQ(f.keyring->secret("auth.token"), std::nullopt);
}

TEST(UpdateOps, BusyGuardsAndOneAutomaticCheck) {
  OpsFixture f;
  f.supported_updater();
  {
    auto update = f.state->update_state.write();
    update->busy = true;
    update->status = "installing";
  }
  check_for_updates(f.state);
  download_and_install_update(f.state);
  // A call turned away because of busy does not use up the one automatic check: the same call
  // further down still records a job.
  auto_check_updates_once(f.state);
  EXPECT_EQ(f.state->update_state.read()->status, "installing") << "nothing changes while busy";
  EXPECT_TRUE(f.jobs->checks.empty());
  EXPECT_TRUE(f.jobs->installs.empty());

  {
    auto update = f.state->update_state.write();
    update->busy = false;
    // The old error and progress are planted so that the start of a check can be seen to clear
    // them.
    update->last_error = "old";
    update->progress = UpdateProgress{5, 9};
    update->settings.channel = "beta";
  }
  auto_check_updates_once(f.state);
  ASSERT_EQ(f.jobs->checks.size(), 1U);
  EXPECT_EQ(f.jobs->checks[0].channel, "beta");
  // The version is a literal here and in DownloadAndInstall, so a change of the version that the
  // jobs carry has to be followed in both places.
  EXPECT_EQ(f.jobs->checks[0].current_version, "0.1.68");
  const UpdateState checking = *f.state->update_state.read();
  EXPECT_TRUE(checking.busy);
  EXPECT_TRUE(checking.checked);
  EXPECT_EQ(checking.status, "Checking for updates");
  EXPECT_EQ(checking.last_error, std::nullopt);
  EXPECT_EQ(checking.progress, std::nullopt);

  // Without this the next call would be stopped by the busy guard and would say nothing about the
  // once-per-run rule.
  f.state->update_state.write()->busy = false;
  auto_check_updates_once(f.state);
  EXPECT_EQ(f.jobs->checks.size(), 1U) << "one automatic check per run";
  check_for_updates(f.state);
  EXPECT_EQ(f.jobs->checks.size(), 2U) << "checks by hand always run";

  // A check by hand counts as the run's check too: the automatic one after it is skipped even
  // though busy is clear, and the count stays at 1.
  OpsFixture manual_first;
  manual_first.supported_updater();
  check_for_updates(manual_first.state);
  manual_first.state->update_state.write()->busy = false;
  auto_check_updates_once(manual_first.state);
  EXPECT_EQ(manual_first.jobs->checks.size(), 1U);

  // Two more reasons to skip the automatic check: the setting is off, or the updater is not
  // supported. In the second case checked stays false as well.
  OpsFixture off;
  off.supported_updater();
  off.state->update_state.write()->settings.auto_check = false;
  auto_check_updates_once(off.state);
  OpsFixture unsupported;
  auto_check_updates_once(unsupported.state);
  EXPECT_TRUE(off.jobs->checks.empty());
  EXPECT_TRUE(unsupported.jobs->checks.empty());
  EXPECT_FALSE(unsupported.state->update_state.read()->checked);
}

TEST(UpdateOps, DownloadAndInstall) {
  OpsFixture f;
  f.supported_updater();
  // With no manifest available only the status text changes. busy must stay false, since no job
  // exists that could end it.
  download_and_install_update(f.state);
  EXPECT_EQ(f.state->update_state.read()->status, "No update available");
  EXPECT_FALSE(f.state->update_state.read()->busy);
  EXPECT_TRUE(f.jobs->installs.empty());

  DesktopUpdateManifest manifest;
  manifest.version = "0.1.69";
  f.state->update_state.write()->available = manifest;
  f.state->update_state.write()->last_error = "old";
  download_and_install_update(f.state);
  ASSERT_EQ(f.jobs->installs.size(), 1U);
  EXPECT_EQ(f.jobs->installs[0].manifest, manifest);
  EXPECT_EQ(f.jobs->installs[0].current_version, "0.1.68");
  const UpdateState update = *f.state->update_state.read();
  EXPECT_EQ(update.status, "Downloading update");
  EXPECT_TRUE(update.busy);
  // Progress starts at 0 bytes with no total. How a missing total is shown is pinned in
  // LabelsStatusTextsAndSettings.
  EXPECT_EQ(update.progress, (UpdateProgress{0, std::nullopt}));
  EXPECT_EQ(update.last_error, std::nullopt);
}

TEST(UpdateOps, LabelsStatusTextsAndSettings) {
  struct Case {
    bool busy;
    bool available;
    std::optional<UpdateProgress> progress;
    std::string label;
    std::string label_ru;
    std::string text;
    std::string text_ru;
  };
  // For the button, busy wins over an available update, which wins over the plain check. For the
  // text, a total above 0 gives "7 / 9 bytes" even when not busy, while a total that is missing or
  // 0 gives the bytes alone and only while busy; otherwise the status is shown. "Idle" reads the
  // same in both languages here.
  const std::vector<Case> cases{
      {false, false, std::nullopt, "Check", "Проверить", "Idle", "Idle"},
      {false, true, std::nullopt, "Install", "Установить", "Idle", "Idle"},
      {true, true, UpdateProgress{1024, 4096}, "Working...", "Выполняется...", "1024 / 4096 bytes",
       "1024 / 4096 байт"},
      {true, true, UpdateProgress{1024, std::nullopt}, "Working...", "Выполняется...", "1024 bytes",
       "1024 байт"},
      {true, true, UpdateProgress{1024, 0}, "Working...", "Выполняется...", "1024 bytes",
       "1024 байт"},
      {false, true, UpdateProgress{1024, 0}, "Install", "Установить", "Idle", "Idle"},
      {false, true, UpdateProgress{7, 9}, "Install", "Установить", "7 / 9 bytes", "7 / 9 байт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpsFixture f;
    {
      auto update = f.state->update_state.write();
      update->busy = c.busy;
      if (c.available) update->available = DesktopUpdateManifest{};
      update->progress = c.progress;
    }
    EXPECT_EQ(update_button_label(*f.state), c.label);
    EXPECT_EQ(update_status_text(*f.state), c.text);
    // Set directly, without set_ui_locale, which shows that both functions choose the language
    // from the settings at each call.
    f.state->provider_settings.write()->locale = "ru-RU";
    EXPECT_EQ(update_button_label(*f.state), c.label_ru);
    EXPECT_EQ(update_status_text(*f.state), c.text_ru);
  }

  OpsFixture f;
  {
    auto update = f.state->update_state.write();
    update->settings = UpdateSettings{" https://u.example.com/ ", "beta", false};
  }
  save_update_settings(*f.state);
  // Read without settle: these values go to the key-value file and are there when the save
  // returns. The spaces around the address are kept.
  EXPECT_EQ(f.on_disk("ide.update.server_url"), " https://u.example.com/ ");
  EXPECT_EQ(f.on_disk("ide.update.channel"), "beta");
  EXPECT_EQ(f.on_disk("ide.update.auto_check"), "false");
  f.state->update_state.write()->settings.auto_check = true;
  save_update_settings(*f.state);
  EXPECT_EQ(f.on_disk("ide.update.auto_check"), "true");
}

}  // namespace
}  // namespace vy::app
