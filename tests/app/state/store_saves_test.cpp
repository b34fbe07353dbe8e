// A save of the store that fails is never silent: each is logged with its reason, the first of a
// run of failures leaves a notice for the status line that no later status replaces, and a later
// save that succeeds clears it.

#include "app/state/store_saves.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>

#include "app/state/account_ops.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/provider_ops.h"
#include "app/state/recording_launcher.h"
#include "app/state/terminal_ops.h"
#include "app/state/update_ops.h"
#include "app/state/workspace_ops.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using testing::StateFixture;

// The process's log lines while it lives.
class CapturedLog {
 public:
  CapturedLog() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
    sink->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("captured", sink);
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
  }
  ~CapturedLog() { spdlog::set_default_logger(previous_); }
  std::string text() const { return lines_.str(); }
  size_t count(const std::string& part) const {
    const std::string all = text();
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream lines_;
  std::shared_ptr<spdlog::logger> previous_;
};

// A folder where the store's lock file must be: opening it fails, so every save does.
struct BlockedSaves {
  explicit BlockedSaves(const fs::path& state_folder) : lock(state_folder / "app-kv.json.lock") {
    fs::remove(lock);  // the lock file the start's load made
    fs::create_directories(lock);
  }
  void lift() const { fs::remove(lock); }
  fs::path lock;
};

const std::string kReason = "Is a directory (os error 21)";
const std::string kShown = "Settings could not be saved: " + kReason;
// The Russian notice names the cause in Russian too.
const std::string kShownRu = "Не удалось сохранить настройки: это папка (os error 21)";

std::optional<std::string> notice(const AppState& state) {
  const std::optional<KeptText> failure = *state.store_save_failure.read();
  if (!failure) return std::nullopt;
  return failure->english;
}

// The state folder bind-mounted read-only over itself, as root may; unmounted at the end.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(fs::path folder) : at_(std::move(folder)) {
    if (::mount(at_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, at_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      failure_ = std::strerror(errno);
      lift();
    }
  }
  ~ReadOnlyMount() { lift(); }
  const std::string& failure() const { return failure_; }
  void lift() {
    if (!lifted_) ::umount2(at_.c_str(), MNT_DETACH);
    lifted_ = true;
  }

 private:
  fs::path at_;
  std::string failure_;
  bool lifted_ = false;
};

TEST(StoreSaves, EverySaveOfTheApplicationReportsItsFailure) {
  struct Save {
    std::string name;
    std::function<void(AppState&)> run;
  };
  const std::vector<Save> saves = {
      {"layout", [](AppState& s) { toggle_explorer(s); }},
      {"session", [](AppState& s) { save_session(s); }},
      {"theme", [](AppState& s) { set_theme_mode(s, "light"); }},
      {"recent workspaces", [](AppState& s) { add_recent_workspace(s, "/ws"); }},
      {"chat threads", [](AppState& s) { persist_chat_threads(s); }},
      {"terminal history", [](AppState& s) { push_terminal_history(s, "ls"); }},
      {"provider settings", [](AppState& s) { save_provider_settings(s); }},
      {"update settings", [](AppState& s) { save_update_settings(s); }},
      {"account", [](AppState& s) { persist_account_credentials(s); }},
  };
  for (const Save& save : saves) {
    SCOPED_TRACE(save.name);
    StateFixture f;
    BlockedSaves blocked(f.folder.path());
    CapturedLog log;
    save.run(*f.state);
    EXPECT_EQ(*f.state->store_save_failure.read(), (KeptText{kShown, kShownRu}));
    EXPECT_EQ(log.count("warning settings could not be saved to " +
                        (f.folder.path() / "app-kv.json").string() + ": " + kReason),
              1u)
        << log.text();
    EXPECT_FALSE(fs::exists(f.folder.path() / "app-kv.json"));
  }
}

TEST(StoreSaves, AFailureStandsUntilASaveSucceedsWhichClearsIt) {
  StateFixture f;
  AppState& s = *f.state;
  BlockedSaves blocked(f.folder.path());
  CapturedLog log;

  const auto before_failure = s.ui_revision.load();
  toggle_explorer(s);
  EXPECT_EQ(notice(s), kShown);
  EXPECT_GT(s.ui_revision.load(), before_failure) << "the status bar redraws with the failure";
  set_status(s, "Indexed 3 files");
  toggle_explorer(s);
  save_session(s);
  EXPECT_EQ(notice(s), kShown) << "a later status does not hide it";
  EXPECT_EQ(*s.status_text.read(), "Indexed 3 files") << "nor does it replace the status";
  EXPECT_EQ(log.count("warning settings could not be saved to "), 3u) << log.text();
  EXPECT_EQ(log.count("warning "), 3u) << "nothing else, at every save: " << log.text();

  blocked.lift();
  set_theme_mode(s, "light");
  EXPECT_EQ(notice(s), std::nullopt);
  EXPECT_EQ(*s.status_text.read(), "Indexed 3 files");
  EXPECT_EQ(f.on_disk(keys::kThemeMode), "light");
  EXPECT_EQ(f.on_disk(keys::kSession), f.stored(keys::kSession)) << "the later save wrote all";
  EXPECT_EQ(log.count("info settings saved again"), 1u) << log.text();

  // The next run of failures shows again; its recovery clears it and redraws.
  BlockedSaves again(f.folder.path());
  toggle_execution_panel(s);
  EXPECT_EQ(notice(s), kShown);
  again.lift();
  const auto before_clear = s.ui_revision.load();
  toggle_execution_panel(s);
  EXPECT_EQ(notice(s), std::nullopt);
  EXPECT_GT(s.ui_revision.load(), before_clear) << "the status bar redraws without the failure";
}

TEST(StoreSaves, AChangeThatNeedsNoSaveWritesNothing) {
  StateFixture f;
  BlockedSaves blocked(f.folder.path());
  save_store_change(*f.state, [](KvStore&) { return false; });
  EXPECT_EQ(*f.state->status_text.read(), "Ready");
}

// As root, file modes stop no write: a read-only mount of the state folder makes saves fail.
TEST(StoreSaves, AReadOnlyStateFolderIsReportedAndLeftAsItIs) {
  StateFixture f;
  AppState& s = *f.state;
  const fs::path folder = f.folder.path();
  ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  toggle_explorer(s);  // fails for any user but root, whom modes do not stop
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0500u) << "never made writable behind the user's back";
  if (::geteuid() != 0) {
    EXPECT_EQ(notice(s).value_or("").find("Settings could not be saved: Permission denied"), 0u);
    return;
  }
  ReadOnlyMount mount(folder);
  if (!mount.failure().empty()) {
    GTEST_SKIP() << "cannot bind-mount the state folder read-only: " << mount.failure();
  }
  CapturedLog log;
  toggle_explorer(s);
  EXPECT_EQ(notice(s), "Settings could not be saved: Read-only file system (os error 30)");
  EXPECT_NE(log.text().find("Read-only file system"), std::string::npos) << log.text();
  mount.lift();
  toggle_explorer(s);
  EXPECT_EQ(notice(s), std::nullopt);
  EXPECT_EQ(f.on_disk(keys::kLayout),
            R"({"explorer_visible":false,"assistant_visible":true,"execution_visible":false})");
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0500u);
}

// A read-only mount under a folder the program would narrow (0755): the program cannot narrow it
// either, which it tells once, not at every save; the open job's status does not hide the notice.
TEST(StoreSaves, AReadOnlyMountIsToldOnceAndShownWhateverFollows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may mount";
  StateFixture f;
  AppState& s = *f.state;
  const fs::path folder = f.folder.path() / "mounted";
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  f.env.set("OSTREL_STATE_DIR", folder.string());
  ReadOnlyMount mount(folder);
  if (!mount.failure().empty()) {
    GTEST_SKIP() << "cannot bind-mount the state folder read-only: " << mount.failure();
  }
  CapturedLog log;
  toggle_explorer(s);
  set_status(s, "Indexed 3 files");
  save_session(s);
  persist_chat_threads(s);
  const std::string shown = "Settings could not be saved: Read-only file system (os error 30)";
  EXPECT_EQ(notice(s), shown);
  EXPECT_EQ(*s.status_text.read(), "Indexed 3 files");
  EXPECT_EQ(log.count("warning could not make the state folder private: Read-only file system"), 1u)
      << log.text();
  EXPECT_EQ(log.count("warning settings could not be saved to " +
                      (folder / "app-kv.json").string() + ": Read-only file system"),
            3u)
      << log.text();
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  mount.lift();
  save_session(s);
  EXPECT_EQ(notice(s), std::nullopt);
  EXPECT_TRUE(fs::exists(folder / "app-kv.json"));
}

}  // namespace
}  // namespace vy::app
