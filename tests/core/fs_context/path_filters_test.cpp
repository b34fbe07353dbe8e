/*
 * Checks the path rules that decide which files are looked at: normalizing to slashes, ignoring by
 * folder name, and choosing by file name. They work on the text of the path, so none of the files
 * named here has to exist.
 */
#include "core/fs_context/path_filters.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(SlashPathString, KeepsOnlyNormalComponents) {
  EXPECT_EQ(slash_path_string("src/app/main.ts"), "src/app/main.ts");
  EXPECT_EQ(slash_path_string("./src/./a.ts"), "src/a.ts");
  // ".." is dropped, not resolved, so the result is a name for comparing and may not lead to the
  // same file.
  EXPECT_EQ(slash_path_string("../lib/x.ts"), "lib/x.ts");
  EXPECT_EQ(slash_path_string("/abs/path/"), "abs/path");
  EXPECT_EQ(slash_path_string(""), "");
  EXPECT_EQ(slash_path_string(std::string("a/\xff.ts")), "a/\xEF\xBF\xBD.ts");
}

TEST(IsIgnoredPath, WholeComponentsOnly) {
  EXPECT_TRUE(is_ignored_path("node_modules/pkg/lib/index.js"));
  EXPECT_TRUE(is_ignored_path("a/node_modules/b/c.ts"));
  EXPECT_TRUE(is_ignored_path("target"));
  EXPECT_TRUE(is_ignored_path("src/build"));  // the last component counts too
  EXPECT_TRUE(is_ignored_path("/home/u/out/app/a.ts"));
  EXPECT_TRUE(is_ignored_path(".ostrel-staging/tx-AAAAAA/__backup/a.ts"));
  EXPECT_TRUE(is_ignored_path(".ostrel/task_journal.json"));
  EXPECT_FALSE(is_ignored_path(".ostrelx/a.ts"));
  EXPECT_FALSE(is_ignored_path("Target/a.rs"));
  EXPECT_FALSE(is_ignored_path("targets/a.rs"));
  EXPECT_FALSE(is_ignored_path("src/build.rs"));
}

TEST(IsIgnoredBelowRoot, RootComponentsDoNotCount) {
  // The root itself lies in a folder called build. Only src/a.ts is tested, or the whole workspace
  // would be ignored.
  EXPECT_FALSE(is_ignored_below_root("/home/u/build/app", "/home/u/build/app/src/a.ts"));
  EXPECT_TRUE(is_ignored_below_root("/home/u/build/app", "/home/u/build/app/dist/a.js"));
  EXPECT_FALSE(is_ignored_below_root("/home/u/build/app/", "/home/u/build/app/src/a.ts"));
  // A path outside the root is tested whole.
  EXPECT_TRUE(is_ignored_below_root("/w", "/elsewhere/build/a.ts"));
}

TEST(IsIndexableFile, NamesAndExtensions) {
  struct Case {
    const char* path;
    bool indexable;
  };
  // Extensions match in either letter case. Names without a listed extension must match whole:
  // Dockerfile passes, Dockerfile.dev does not.
  for (const Case& c :
       {Case{"src/main.ts", true}, Case{"README", true}, Case{"docs/Docker-Compose.YAML", true},
        Case{"NOTES.TXT", true}, Case{".env.example", true}, Case{".env", true},
        Case{"Dockerfile", true}, Case{"config.toml", true}, Case{"image.png", false},
        Case{"LICENSE", false}, Case{".gitignore", false}, Case{"Dockerfile.dev", false},
        Case{"Makefile", false}}) {
    EXPECT_EQ(is_indexable_file(c.path), c.indexable) << c.path;
  }
}

}  // namespace
}  // namespace vy
