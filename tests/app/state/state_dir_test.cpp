/*
 * Checks which folder is chosen for the state and which errors come back when none can be. The
 * first two tests go through the process environment with state_dir(), while the table hands
 * explicit values to state_dir_in() and so needs no environment changes. The expected order is the
 * override, the XDG data folder, the home folder, then the XDG config folder.
 */
#include "app/state/state_dir.h"

#include <gtest/gtest.h>

#include "app/state/state_test_env.h"

namespace vy::app {
namespace {

using testing::ScopedEnv;

TEST(StateDirTest, OstrelStateDirIsTakenVerbatimAndEmptyIsAnError) {
  ScopedEnv env;
  env.set("OSTREL_STATE_DIR", " relative/dir ");
  auto dir = state_dir();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, std::filesystem::path(" relative/dir "));

  env.set("OSTREL_STATE_DIR", "");
  dir = state_dir();
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message(), "OSTREL_STATE_DIR is empty");
}

TEST(StateDirTest, ProcessEnvironmentFallsBackToXdgFolders) {
  ScopedEnv env;
  env.set("OSTREL_STATE_DIR", std::nullopt)
      .set("XDG_DATA_HOME", "/data")
      .set("XDG_CONFIG_HOME", "/config")
      .set("HOME", "/home/u");
  EXPECT_EQ(state_dir().value(), std::filesystem::path("/data/vy-ide/state"));
  // Unlike the override, an empty XDG value counts as unset. HOME is tried next and wins over the
  // config folder, which is still set.
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(state_dir().value(), std::filesystem::path("/home/u/.local/share/vy-ide/state"));
}

// The env initialisers in the table list the override, the XDG data folder, the XDG config folder
// and the home folder, in that order.
struct StateDirCase {
  const char* name;
  StateDirEnvironment env;
  const char* expected;  // a path, or the error text after "error: "
};

TEST(StateDirTest, ResolutionTable) {
  const std::vector<StateDirCase> cases = {
      {"override wins", {"/s", "/data", "/config", "/home/u"}, "/s"},
      {"empty override", {"", "/data", "/config", "/home/u"}, "error: OSTREL_STATE_DIR is empty"},
      {"xdg data home", {std::nullopt, "/data", "/config", "/home/u"}, "/data/vy-ide/state"},
      {"home data folder",
       {std::nullopt, std::nullopt, "/config", "/home/u"},
       "/home/u/.local/share/vy-ide/state"},
      {"relative xdg value is ignored",
       {std::nullopt, "rel/data", std::nullopt, "/home/u"},
       "/home/u/.local/share/vy-ide/state"},
      {"no home: xdg config home",
       {std::nullopt, std::nullopt, "/config", std::nullopt},
       "/config/vy-ide/state"},
      {"nothing resolves",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       "error: local data directory is unavailable"},
      {"only relative values",
       {std::nullopt, "data", "config", std::nullopt},
       "error: local data directory is unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = state_dir_in(c.env);
    // Folds both outcomes into one string, so a single comparison also catches a path where an
    // error was due, and the reverse.
    std::string got = dir ? dir->string() : "error: " + dir.error().message();
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace vy::app
