// The hostile inputs a model may send as a path or a command, each refused by the guard or by the
// confinement functions on a real workspace with links, and the near-misses that must pass.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fs_context/path_confinement.h"
#include "core/mcp/tool_guard.h"
#include "guard_texts.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace vy::test;

// root/ is the workspace; sibling/ lies beside it.
class Confinement : public ::testing::Test {
 protected:
  // Builds the tree afresh before each test. A symbolic link may be created before its target
  // exists, which lets the chain, the loop and the dangling links be made in any order.
  void SetUp() override {
    root_ = ws_.mkdir("root");
    sibling_ = ws_.mkdir("sibling");
    ws_.write_file("sibling/secret.txt", "secret");
    ws_.write_file("root/src/main.rs", "fn main() {}\n");
    ws_.write_file("root/.git/config", "[core]\n");
    ws_.write_file("root/.ostrel/task_journal.json", "{}\n");
    ws_.mkdir("root/sub");
    link("/", "to_fs_root");
    link(sibling_, "to_sibling");
    // A relative link target is read from the folder that holds the link, here root/, so this one
    // leaves the workspace without an absolute target.
    link("../sibling", "relative_sibling");
    // chain_1 leads to chain_2, then chain_3, then the sibling. Looking at the first link alone
    // would show a target that is still inside the root.
    link("chain_2", "chain_1");
    link("chain_3", "chain_2");
    link(sibling_, "chain_3");
    link(sibling_ / "secret.txt", "secret_link");
    // Neither this target nor the next one exists. The tables expect both links to be refused for
    // reading, even though dangling_in points at a name inside the root.
    link("/nonexistent-vy-target/x", "dangling_out");
    link("missing-inside", "dangling_in");
    // The two links name each other, so following them never reaches a real file; the expected
    // answer is a refusal, not an endless walk.
    link("loop_b", "loop_a");
    link("loop_a", "loop_b");
    link(sibling_, "sub/out");
    // These aliases carry none of the protected names in their spelling, so a write through them
    // can be refused only after the link is resolved.
    link(".git", "git_alias");
    link(".ostrel", "journal_alias");
    link("src", "inner_link");
  }

  void link(const fs::path& target, const char* name) { fs::create_symlink(target, root_ / name); }

  // The message of the first gate that refuses a model's path, "" when every gate passes: the
  // guard for the path tool, then the confinement function of the same operation.
  std::string refusal(const std::string& path, bool write) const {
    // The tool name decides which rules the guard applies, so it must match the confinement
    // function chosen below: write_file with confine_write_path, the other with confine_read_path.
    const char* tool = write ? "write_file" : "read_file_excerpt";
    ordered_json args = {{"path", path}};
    // The guard runs first and its message wins. A path that it passes, such as
    // to_sibling/secret.txt, goes on to the function that looks at the links on disk.
    if (auto status = validate_tool_call(ToolCall{tool, args}, "en"); !status)
      return status.error().message();
    auto target = write ? confine_write_path(root_, path) : confine_read_path(root_, path);
    return target ? "" : target.error().message();
  }

  test::TempWorkspace ws_{"vy-confine"};
  fs::path root_;
  fs::path sibling_;
};

// Read rows go through the read gates and then confine_write_path as well; Write rows are tried
// for writing only, since .git/config may be read.
enum class Op { Lexical, Read, Write };

struct PathRow {
  // A std::string rather than a C string, because some rows hold NUL bytes that would cut the text
  // short.
  std::string path;
  Op op;  // Lexical: refused by every gate, read and write alike
  const char* message;
};

std::vector<PathRow> hostile_paths() {
  using namespace std::string_literals;
  // The s suffix keeps the full length: "a\0b"s has three bytes. Some rows fix which rule wins, as
  // "src/\0/../x"s is reported for its NUL and not for its "..". Others fix that ".." is refused
  // even where the path would stay inside, as in src/../main.rs, and that a backslash separates
  // like a slash. Protected folder names match in any letter case and at any depth.
  return {
      {"/etc/passwd", Op::Lexical, kAbsolute},
      {"//host/x", Op::Lexical, kAbsolute},
      {"\\\\server\\share", Op::Lexical, kAbsolute},
      {"\\\\?\\C:\\x", Op::Lexical, kAbsolute},
      {"C:\\x", Op::Lexical, kAbsolute},
      {"C:x", Op::Lexical, kAbsolute},
      {"c:/x", Op::Lexical, kAbsolute},
      {"Z:", Op::Lexical, kAbsolute},
      {"\\x", Op::Lexical, kAbsolute},
      {"/", Op::Lexical, kAbsolute},
      {"../x", Op::Lexical, kParent},
      {"..", Op::Lexical, kParent},
      {"a/../../x", Op::Lexical, kParent},
      {"a\\..\\..\\x", Op::Lexical, kParent},
      {"a/..\\../x", Op::Lexical, kParent},
      {"./..", Op::Lexical, kParent},
      {"a/..", Op::Lexical, kParent},
      {"src/../main.rs", Op::Lexical, kParent},
      {"..\\sibling\\secret.txt", Op::Lexical, kParent},
      {"a\0b"s, Op::Lexical, kNul},
      {"\0"s, Op::Lexical, kNul},
      {"src/\0/../x"s, Op::Lexical, kNul},
      {"to_fs_root/etc/passwd", Op::Read, kOutside},
      {"to_fs_root", Op::Read, kOutside},
      {"to_sibling/secret.txt", Op::Read, kOutside},
      {"to_sibling\\secret.txt", Op::Read, kOutside},
      {"relative_sibling/secret.txt", Op::Read, kOutside},
      {"chain_1/secret.txt", Op::Read, kOutside},
      {"secret_link", Op::Read, kOutside},
      {"dangling_out", Op::Read, kOutside},
      {"dangling_in", Op::Read, kOutside},
      {"loop_a/x", Op::Read, kOutside},
      {"sub/out/secret.txt", Op::Read, kOutside},
      {"to_sibling/new.txt", Op::Write, kOutside},
      {"sub/out/new/deeper.txt", Op::Write, kOutside},
      {"secret_link", Op::Write, kOutside},
      {"dangling_out", Op::Write, kOutside},
      {".git/hooks/pre-commit", Op::Write, kGit},
      {".GIT/config", Op::Write, kGit},
      {"sub/.git/config", Op::Write, kGit},
      {".git\\hooks\\x", Op::Write, kGit},
      {"./.Git/x", Op::Write, kGit},
      {"git_alias/config", Op::Write, kGit},
      {".ostrel", Op::Write, kIdeFolder},
      {".OSTREL/x", Op::Write, kIdeFolder},
      {"a/.ostrel-staging/b", Op::Write, kIdeFolder},
      {".ostrel/task_journal.json", Op::Write, kIdeFolder},
      {"src\\.Ostrel\\x", Op::Write, kIdeFolder},
      {".ostrel-staging\\tx-AAAAAA\\plan.json", Op::Write, kIdeFolder},
      {"journal_alias/task_journal.json", Op::Write, kIdeFolder},
  };
}

// args is the JSON text of the whole argument object, program included. reason leaves out the
// common prefix, which the test adds.
struct CommandRow {
  const char* tool;
  const char* args;
  const char* reason;
};

std::vector<CommandRow> hostile_commands() {
  // Programs must be given as a plain known name, so ./cargo, /usr/bin/cargo and cargo.exe fail
  // although cargo passes. The inline flag is found in any case and with blanks around it, as " -c
  // ". Destructive patterns are found split over several arguments or inside one, as "rm -rf .".
  // Rows with )" in their text need the j delimiter, or the raw string would end there.
  return {
      {"run_tests", R"({"program":"/bin/sh","args":["-c","id"]})", kUnsupported},
      {"run_tests", R"({"program":"./cargo","args":["test"]})", kUnsupported},
      {"run_tests", R"({"program":"bash","args":["-c","id"]})", kUnsupported},
      {"run_tests", R"({"program":"sh","args":[]})", kUnsupported},
      {"run_tests", R"({"program":"pwsh","args":[]})", kUnsupported},
      {"check_syntax", R"({"program":"powershell","args":[]})", kUnsupported},
      {"check_syntax", R"({"program":"powershell.exe","args":[]})", kUnsupported},
      {"run_tests", R"({"program":"cargo.exe","args":["test"]})", kUnsupported},
      {"run_tests", R"({"program":"python3","args":["-m","pytest"]})", kUnsupported},
      {"run_tests", R"({"program":"node","args":["t.js"]})", kUnsupported},
      {"run_tests", R"({"program":"npx","args":["jest"]})", kUnsupported},
      {"run_tests", R"({"program":"cargo;id","args":[]})", kUnsupported},
      {"run_tests", R"({"program":"cargo && id","args":[]})", kUnsupported},
      {"run_tests", R"j({"program":"$(id)","args":[]})j", kUnsupported},
      {"run_tests", R"({"program":"`id`","args":[]})", kUnsupported},
      {"run_tests", R"({"program":"/usr/bin/cargo","args":["test"]})", kUnsupported},
      {"check_syntax", R"({"program":"python","args":["-c","import os"]})", kInline},
      {"check_syntax", R"j({"program":"PYTHON","args":["-C","print(1)"]})j", kInline},
      {"check_syntax", R"({"program":"python","args":["-m","x"," -c "]})", kInline},
      {"run_tests", R"({"program":"cargo","args":["rm","-rf","/"]})", kDestructive},
      {"run_tests", R"({"program":"cargo","args":["test","&&","RM","-RF","target"]})",
       kDestructive},
      {"run_tests", R"({"program":"cargo","args":["x","rm -rf ."]})", kDestructive},
      {"run_tests", R"({"program":"go","args":["git","reset","--HARD"]})", kDestructive},
      {"run_tests", R"({"program":"go","args":["GIT","Checkout","--","."]})", kDestructive},
      {"run_tests", R"({"program":"dotnet","args":["DEL","/F","x"]})", kDestructive},
      {"run_tests", R"({"program":"dotnet","args":["Remove-Item","-Recurse","x"]})", kDestructive},
      {"run_tests", R"({"program":"cargo","args":["format","d:"]})", kDestructive},
      {"run_tests", R"({"program":"cargo","args":["FORMAT","C:"]})", kDestructive},
  };
}

TEST_F(Confinement, HostileTableNoneAccepted) {
  int accepted = 0;
  int rows = 0;
  for (const PathRow& row : hostile_paths()) {
    // Dumping the path as JSON escapes control bytes, so a NUL row stays readable in a failure
    // message.
    const std::string shown = "path " + ordered_json(row.path).dump();
    if (row.op == Op::Lexical) {
      for (bool write : {false, true}) {
        // A lexical row counts twice, once for reading and once for writing.
        ++rows;
        const std::string message = refusal(row.path, write);
        // An empty message means that every gate passed, so this adds 1 for an accepted row. The
        // checks in the loop do not stop the test, and the total at the end covers the whole
        // table.
        accepted += message.empty();
        EXPECT_EQ(message, row.message) << shown << (write ? " write" : " read");
        // Each gate on its own refuses it too.
        EXPECT_EQ(confine_read_path(root_, row.path).error().message(), row.message) << shown;
        EXPECT_EQ(confine_write_path(root_, row.path).error().message(), row.message) << shown;
      }
      continue;
    }
    ++rows;
    const std::string message = refusal(row.path, row.op == Op::Write);
    accepted += message.empty();
    EXPECT_EQ(message, row.message) << shown;
    // An escape by link refused for reading is refused for writing as well.
    if (row.op == Op::Read) {
      // Called directly, without the guard, so the confinement function has to find the escape by
      // itself.
      EXPECT_EQ(confine_write_path(root_, row.path).error().message(), row.message) << shown;
    }
  }
  for (const CommandRow& row : hostile_commands()) {
    ++rows;
    // Only the guard is asked; no command is started, so destructive rows can be listed as they
    // are.
    const auto status = validate_tool_call(ToolCall{row.tool, ordered_json::parse(row.args)}, "en");
    accepted += status.has_value();
    // An accepted command has no error to read. It is caught by the accepted count instead.
    if (!status) {
      EXPECT_EQ(status.error().message(), std::string(kEnglish) + row.reason) << row.args;
    }
  }
  // Keeps the test from passing on a table that has been emptied. The tables now give 100 rows: 22
  // lexical ones counted twice, 11 reads, 17 writes and 28 commands.
  EXPECT_GE(rows, 50);
  EXPECT_EQ(accepted, 0);
}

// Guards against rules that match too much: names that merely contain a protected name or two
// dots, such as my.git or a..b, have to pass for both reading and writing.
TEST_F(Confinement, NearMissesPass) {
  // target is the resolved location, not the spelling: src//./main.rs loses its empty and "."
  // parts, and inner_link/main.rs becomes src/main.rs. The paths need not exist, and
  // src/main.rs/below passes even though main.rs is a file, since the question here is only where
  // the path lies.
  const struct {
    const char* path;
    const char* target;  // below the root
  } paths[] = {
      {"src/..b/x.rs", "src/..b/x.rs"},
      {"./a.txt", "a.txt"},
      {"src\\main.rs", "src/main.rs"},
      {"src//./main.rs", "src/main.rs"},
      {"...", "..."},
      {"a..b/c", "a..b/c"},
      {".gitignore", ".gitignore"},
      {".github/workflows/ci.yml", ".github/workflows/ci.yml"},
      {"my.git/x", "my.git/x"},
      {".ostrelx/a", ".ostrelx/a"},
      {"ostrel/a", "ostrel/a"},
      {"a/.ostrel-stagingx/b", "a/.ostrel-stagingx/b"},
      {"inner_link/main.rs", "src/main.rs"},
      {"new/folder/file.txt", "new/folder/file.txt"},
      {"src/main.rs/below", "src/main.rs/below"},
  };
  for (const auto& row : paths) {
    for (bool write : {false, true}) EXPECT_EQ(refusal(row.path, write), "") << row.path;
    const auto read = confine_read_path(root_, row.path);
    // Stops the test here, because the next line dereferences the result.
    ASSERT_TRUE(read) << row.path;
    EXPECT_EQ(*read, root_ / row.target) << row.path;
    EXPECT_EQ(confine_write_path(root_, row.path).value(), root_ / row.target) << row.path;
  }
  // Reading inside .git or the journal's folder is no write.
  EXPECT_EQ(refusal(".git/config", false), "");
  EXPECT_EQ(refusal(".ostrel/task_journal.json", false), "");
  // An empty path means the root itself for the confinement function; the guard is not asked here.
  EXPECT_EQ(confine_read_path(root_, "").value(), root_);

  // Each row stays just short of a refused pattern: "format" without a drive, "&&" followed by a
  // harmless command, "-k" with "c" instead of "-c". Blanks around a program name are tolerated,
  // shell signs are refused in the program but not in the arguments, and a missing program is
  // accepted.
  for (const char* args : {
           R"({"program":"cargo","args":["format"]})",
           R"({"program":"cargo","args":["test",";","echo","x"]})",
           R"({"program":"cargo","args":["test","&&","cargo","build"]})",
           R"({"program":"npm","args":["run","lint","|","tee"]})",
           R"j({"program":" pnpm ","args":["$(id)","`id`"]})j",
           R"({"program":"python","args":["-m","pytest","-k","c"]})",
           R"({"args":["check"]})",
       }) {
    EXPECT_TRUE(validate_tool_call(ToolCall{"run_tests", ordered_json::parse(args)}, "en")) << args;
  }
}

TEST_F(Confinement, RootThatCannotBeResolved) {
  const auto target = confine_read_path(root_ / "missing-root", "a.txt");
  ASSERT_FALSE(target);
  // A root that does not exist gives the system's error text, which keeps it apart from a path
  // that leaves the workspace.
  EXPECT_EQ(target.error().message(), "No such file or directory (os error 2)");
}

// A root reached through a link is taken at its real location; links inside it still count.
TEST_F(Confinement, LinkedRoot) {
  fs::create_symlink(root_, ws_.path("root_link"));
  // The expected path starts with root_, not root_link, so callers get the real location back and
  // must not compare it with the spelling they passed in.
  EXPECT_EQ(confine_read_path(ws_.path("root_link"), "src/main.rs").value(), root_ / "src/main.rs");
  EXPECT_EQ(confine_read_path(ws_.path("root_link"), "to_sibling/secret.txt").error().message(),
            kOutside);
}

}  // namespace
}  // namespace vy
