// The execution context: canonical roots, the invalid-root and outside-root texts, and the
// lexical working-folder check.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/execution/execution_context.h"
#include "core/i18n/translator.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

// Checks how a command's working folder is settled in two steps and how a context is made from a
// typed root. resolve_cwd works on the text of the path alone, while confine_cwd also looks at
// where symbolic links lead; both give no value for a refused folder. new_execution_context
// resolves the root to its real location, fills in the defaults and words its errors in the locale
// it is given.
TEST(ResolveCwd, StaysInsideTheRootByTextAlone) {
  // Need not exist, since nothing here reads the disk.
  const fs::path root = "/ws/root";
  struct Case {
    std::string cwd;
    std::optional<fs::path> expected;
  };
  // What counts is whether the path ever climbs above the root. "a/b/../../c" goes down two and up
  // two, then gives c; "a/../.." goes down one and up two and is refused. Backslashes separate
  // folders, and a leading separator or drive letter is refused. The string with the zero byte is
  // given its length, as a plain literal would end at "a".
  const Case cases[] = {
      {"", root},
      {".", root},
      {"src/./lib", root / "src/lib"},
      {"a/../b", root / "b"},
      {"a/b/../../c", root / "c"},
      {"src\\lib", root / "src/lib"},
      {"src\\..\\b", root / "b"},
      {"a//b/", root / "a/b"},
      {"no/such/folder", root / "no/such/folder"},
      {"a/../..", std::nullopt},
      {"..", std::nullopt},
      {"../x", std::nullopt},
      {"..\\x", std::nullopt},
      {"/x", std::nullopt},
      {"\\x", std::nullopt},
      {"C:\\x", std::nullopt},
      {"C:x", std::nullopt},
      {"c:", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"ab:c", root / "ab:c"},  // a colon after the first two characters is an ordinary one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_cwd(root, c.cwd), c.expected) << "cwd_rel: " << c.cwd;
  }
}

// A symbolic link that leads out of the root refuses the folder, wherever it lies on the way.
TEST(ConfineCwd, RefusesAFolderWhoseRealLocationIsOutside) {
  test::TempWorkspace outside;
  outside.mkdir("ssl");
  test::TempWorkspace ws;
  ws.mkdir("crates/core");
  fs::create_directory_symlink(outside.root(), ws.path("etc_link"));
  fs::create_directory_symlink(outside.root(), ws.path("crates/out"));
  // A relative target is read from the folder that holds the link, so this one leads to
  // crates/core in the workspace.
  fs::create_directory_symlink("crates/core", ws.path("core_link"));
  // The target does not exist, so its real location cannot be shown to be inside. It is refused,
  // while "not/there", a plain missing folder, is accepted.
  fs::create_directory_symlink("missing", ws.path("dangling"));
  const fs::path root = ws.root();
  // An accepted folder comes back as the path under the root with its links unresolved: core_link
  // stays core_link. The text is folded first, so "crates/x/../core" passes although crates/x does
  // not exist.
  const struct {
    const char* cwd;
    std::optional<fs::path> expected;
  } cases[] = {
      {"crates/core", root / "crates/core"},
      {"core_link", root / "core_link"},  // a link that stays inside
      {"crates/x/../core", root / "crates/core"},
      {"etc_link/..", root},  // ".." is taken by text, so this never runs in the link's parent
      {"not/there", root / "not/there"},
      {"", root},
      {"etc_link", std::nullopt},
      {"etc_link/ssl", std::nullopt},
      {"crates\\out", std::nullopt},
      {"crates/../etc_link", std::nullopt},
      {"dangling", std::nullopt},
      {"../x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(confine_cwd(root, c.cwd), c.expected) << c.cwd;
}

TEST(NewExecutionContext, CanonicalRootAndDefaults) {
  test::TempWorkspace ws;
  ws.mkdir("real");
  fs::create_directory_symlink(ws.path("real"), ws.path("link"));
  auto context = new_execution_context(ws.path("link/."), "en");
  ASSERT_TRUE(context) << context.error().message();
  // Both the link and the trailing "." are gone from the stored root.
  EXPECT_EQ(context->root, ws.path("real"));
  EXPECT_EQ(context->locale, "en");
  EXPECT_EQ(context->timeout, std::chrono::seconds(60));
  EXPECT_EQ(context->max_output_chars, 120'000U);
  EXPECT_EQ(context->sandbox, default_sandbox_config());
  EXPECT_FALSE(context->docker_available->peek()) << "no probe when the context is made";
  const SandboxConfig defaults = default_sandbox_config();
  EXPECT_EQ(defaults.rust_image, "rust:1.78-slim");
  EXPECT_EQ(defaults.node_image, "node:20-slim");
  EXPECT_EQ(defaults.default_image, "debian:bookworm-slim");
  EXPECT_EQ(defaults.cpus, "1.0");
  EXPECT_EQ(defaults.memory, "2048m");
  EXPECT_EQ(defaults.pids_limit, "256");
}

TEST(NewExecutionContext, MissingRootAndFileRoot) {
  test::TempWorkspace ws;
  auto missing = new_execution_context(ws.path("gone"), "en");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");

  ws.write_file("file.txt", "x");
  // The root is typed through a link, so the typed path and the real one differ and the message
  // shows which was used.
  fs::create_symlink(ws.path("file.txt"), ws.path("typed"));
  for (const char* locale : {"en", "ru-RU"}) {
    auto file_root = new_execution_context(ws.path("typed"), locale);
    ASSERT_FALSE(file_root);
    // The canonical path of the file, not the path as typed.
    EXPECT_EQ(file_root.error().message(), translate(locale, "execution-invalid-root",
                                                     {{"path", ws.path("file.txt").string()}}));
  }
  // The comparison above has translate() on both sides and would hold for a wrong text too; these
  // prefixes pin the wording itself.
  auto english = new_execution_context(ws.path("typed"), "en");
  EXPECT_TRUE(english.error().message().starts_with("Invalid workspace root: "));
  auto russian = new_execution_context(ws.path("typed"), "ru-RU");
  EXPECT_TRUE(russian.error().message().starts_with("Некорректный корень воркспейса: "));
}

TEST(CwdOutsideRootError, WordsTheFolderAsGivenInTheLocale) {
  test::TempWorkspace ws;
  auto english = new_execution_context(ws.root(), "en");
  auto russian = new_execution_context(ws.root(), "ru-RU");
  // Both are checked before either is dereferenced below.
  ASSERT_TRUE(english && russian);
  const std::string en = cwd_outside_root_error(*english, "../x").message();
  const std::string ru = cwd_outside_root_error(*russian, "../x").message();
  EXPECT_TRUE(en.starts_with("Working directory is outside workspace root: ")) << en;
  EXPECT_TRUE(ru.starts_with("Рабочая директория находится вне корня воркспейса: ")) << ru;
  // The folder appears as it was typed, not joined to the root.
  EXPECT_NE(en.find("../x"), std::string::npos);
  EXPECT_EQ(en, translate("en", "execution-cwd-outside-root", {{"cwd", "../x"}}));
}

}  // namespace
}  // namespace vy
