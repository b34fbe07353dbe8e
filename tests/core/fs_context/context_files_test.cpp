/*
 * Checks how a workspace is turned into context: which verify commands its marker files call for,
 * and what text is read from its files. Single reads are cut at a number of characters, repaired
 * to valid UTF-8 and refused for paths that leave the root or are not regular files. The
 * collecting function is then checked to skip what cannot be read and keep the rest in the order
 * asked for.
 */
#include "core/fs_context/context_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/fs_context/verify_commands.h"
#include "core/support/file_text.h"
#include "support/peak_rss.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using test::TempWorkspace;
using VK = VerifyCommandKind;

TEST(DetectVerifyCommands, MarkerTable) {
  struct Case {
    std::vector<std::string> files;
    std::vector<VK> expected;
  };
  // The result has a fixed order: Cargo, JavaScript, Python, Go. At most one JavaScript command is
  // chosen: a pnpm lock wins over a bun lock, no lock means npm, and a lock without package.json
  // gives nothing. Two Python markers still give one Pytest.
  const std::vector<Case> cases = {
      {{}, {}},
      {{"Cargo.toml", "package.json", "bun.lock"}, {VK::CargoCheck, VK::CargoTest, VK::BunTest}},
      {{"package.json", "pnpm-lock.yaml", "bun.lockb"}, {VK::PnpmTest}},
      {{"pnpm-lock.yaml"}, {}},
      {{"package.json"}, {VK::NpmTest}},
      {{"pyproject.toml", "setup.py"}, {VK::Pytest}},
      {{"Cargo.toml", "package.json", "pnpm-lock.yaml", "setup.py", "go.mod"},
       {VK::CargoCheck, VK::CargoTest, VK::PnpmTest, VK::Pytest, VK::GoBuild, VK::GoTest}},
  };
  for (const Case& c : cases) {
    TempWorkspace ws;
    // The content "x" is valid for none of these formats, so the presence of the file is what
    // counts.
    for (const std::string& file : c.files) ws.write_file(file, "x");
    EXPECT_EQ(detect_verify_commands(ws.root()), c.expected) << ::testing::PrintToString(c.files);
  }
  TempWorkspace folder_marker;
  // A folder with a marker's name is no marker.
  folder_marker.mkdir("go.mod");
  EXPECT_TRUE(detect_verify_commands(folder_marker.root()).empty());
}

// Program and arguments are kept apart, so "./..." reaches go as one argument of its own.
TEST(VerifyCommandSpec, FixedCommands) {
  EXPECT_EQ(verify_command_spec(VK::NpmRunBuild), (VerifyCommand{"npm", {"run", "build"}}));
  EXPECT_EQ(verify_command_spec(VK::ArchCheck), (VerifyCommand{"echo", {"arch-check"}}));
  EXPECT_EQ(verify_command_spec(VK::GoTest), (VerifyCommand{"go", {"test", "./..."}}));
  EXPECT_EQ(verify_command_spec(VK::Pytest), (VerifyCommand{"pytest", {"--tb=short"}}));
}

TEST(ReadContextFile, CutsOnCharacterBoundaries) {
  TempWorkspace ws;
  ws.write_file("exact.txt", std::string(16000, 'a'));
  ws.write_file("long.txt", std::string(16001, 'b'));
  // 15999 ASCII characters and then a three-byte character at the limit.
  ws.write_file("multi.txt", std::string(15999, 'c') + "\xE2\x82\xAC" + "tail");
  auto exact = read_context_file(ws.root(), 16000, "exact.txt");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->content.size(), 16000u);
  // A file of exactly the limit is not marked as cut; one character more is.
  EXPECT_FALSE(exact->truncated);
  auto longer = read_context_file(ws.root(), 16000, "long.txt");
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->content, std::string(16000, 'b'));
  EXPECT_TRUE(longer->truncated);
  auto multi = read_context_file(ws.root(), 16000, "multi.txt");
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->content, std::string(15999, 'c') + "\xE2\x82\xAC");
}

TEST(ReadContextFile, AHugeFileIsReadOnlyAsFarAsTheCut) {
  TempWorkspace ws;
  // 512 MB that take no disk: a sparse file of NUL bytes with text at its start.
  ws.write_file("huge.log", std::string(20000, 'h'));
  ASSERT_EQ(::truncate(ws.path("huge.log").c_str(), 512LL << 20), 0);
  std::string error;
  auto growth = test::peak_rss_growth(
      [&] {
        // The callback packs size, flag and comparison into one string, which comes back as the
        // note: "16000 cut same".
        auto entry = read_context_file(ws.root(), 16000, "huge.log");
        if (!entry) return std::string("unread");
        return std::to_string(entry->content.size()) + (entry->truncated ? " cut" : " whole") +
               (entry->content == std::string(16000, 'h') ? " same" : " different");
      },
      &error);
  ASSERT_TRUE(growth) << error;
  EXPECT_EQ(growth->note, "16000 cut same");
  // 4 MiB is far below the 512 MiB of the file, so reading it whole before cutting would fail
  // here.
  EXPECT_LE(growth->peak_growth_bytes, 4u << 20);
}

TEST(ReadContextFile, InvalidUtf8BecomesReplacement) {
  TempWorkspace ws;
  // 0xE9 is a whole letter in Latin-1, but in UTF-8 it opens a three-byte sequence that never
  // comes. It is replaced by U+FFFD, the bytes EF BF BD.
  ws.write_file("latin1.txt", "caf\xE9");
  auto entry = read_context_file(ws.root(), 100, "latin1.txt");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->content, "caf\xEF\xBF\xBD");
}

TEST(ReadContextFile, RefusesPathsOutsideTheRootAndNonRegularFiles) {
  TempWorkspace outside;
  outside.write_file("secret.txt", "secret");
  TempWorkspace ws;
  ws.write_file("ok.txt", "fine");
  std::filesystem::create_symlink(outside.path("secret.txt"), ws.path("link.txt"));
  ASSERT_EQ(::mkfifo(ws.path("pipe.txt").c_str(), 0600), 0);
  EXPECT_FALSE(read_context_file(ws.root(), 100,
                                 "../" + outside.root().filename().string() + "/secret.txt"));
  EXPECT_FALSE(read_context_file(ws.root(), 100, outside.path("secret.txt").string()));
  EXPECT_FALSE(read_context_file(ws.root(), 100, "link.txt"));  // resolves outside the root
  EXPECT_FALSE(read_context_file(ws.root(), 100, "pipe.txt"));  // would block on open/read
  // The 8 characters are "ok.txt", a NUL and "x". Passed on as a C string, the path would end at
  // the NUL and open ok.txt, which is readable, as the last check shows.
  EXPECT_FALSE(read_context_file(ws.root(), 100, std::string("ok.txt\0x", 8)));
  EXPECT_FALSE(read_context_file(ws.root(), 100, "missing.txt"));
  EXPECT_TRUE(read_context_file(ws.root(), 100, "ok.txt"));
}

TEST(CollectFileContext, KeepsReadableEntriesInOrder) {
  TempWorkspace ws;
  ws.write_file("a.txt", "A");
  ws.write_file("d.txt", "D");
  // Five paths give three entries: the missing one and the one leaving the root are dropped
  // without an error, and the repeated a.txt is read twice.
  auto entries =
      collect_file_context(ws.root(), {"a.txt", "missing.txt", "../a.txt", "d.txt", "a.txt"}, 10);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (FileContextEntry{"a.txt", "A", false}));
  EXPECT_EQ(entries[1], (FileContextEntry{"d.txt", "D", false}));
  EXPECT_EQ(entries[2].path, "a.txt");
  EXPECT_TRUE(collect_file_context(ws.root(), {}, 10).empty());
}

TEST(ReadRegularFile, RefusesFolders) {
  TempWorkspace ws;
  ws.mkdir("dir");
  // On Linux a folder can be opened for reading, so the refusal needs a check of the file type.
  auto read = read_regular_file(ws.path("dir"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "not a regular file");
}

}  // namespace
}  // namespace vy
