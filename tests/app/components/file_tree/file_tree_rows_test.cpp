// The tree rows over real folders: order, hidden names, expansion, links, odd entries.

#include "app/components/file_tree/file_tree_rows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using Expanded = std::unordered_set<std::string>;

// Starts at the root with an empty path and depth 0, so the row paths come out relative to it, the
// same form the expanded set uses. With the default empty set only the top level is listed.
std::vector<FileTreeRow> tree(const std::filesystem::path& root, const Expanded& expanded = {}) {
  std::vector<FileTreeRow> rows;
  build_file_tree(root, "", 0, expanded, rows);
  return rows;
}

// Keeps the row order, so comparing the result checks the sorting as well as which entries are
// there.
std::vector<std::string> paths(const std::vector<FileTreeRow>& rows) {
  std::vector<std::string> out;
  for (const FileTreeRow& r : rows) out.push_back(r.path);
  return out;
}

TEST(FileTreeRows, FoldersFirstThenFilesEachByteWise) {
  test::TempWorkspace ws;
  for (const char* d : {"b", "B", "a"}) ws.mkdir(d);
  for (const char* f : {"Z.txt", "a.txt", ".env"}) ws.write_file(f, "");
  // In byte order "B" (0x42) comes before "a" (0x61), and "." (0x2E) before "Z" (0x5A). ".env"
  // still follows "b", because the folder group comes first whatever the bytes say.
  EXPECT_EQ(paths(tree(ws.root())),
            (std::vector<std::string>{"B", "a", "b", ".env", "Z.txt", "a.txt"}));
}

TEST(FileTreeRows, SkippedNamesHideFoldersAndFilesButOnlyExactNames) {
  test::TempWorkspace ws;
  for (const char* d :
       {"node_modules", "build", "Build", ".git", "target", "src", ".ostrel", ".ostrel-staging"})
    ws.mkdir(d);
  // These two are plain files, so the skipping is not limited to folders. "outline.md" begins with
  // "out" and "Build" differs only in case, and both stay.
  ws.write_file("dist", "");
  ws.write_file("out", "");
  ws.write_file("outline.md", "");
  // "src" is expanded, yet its only entry is a skipped name, so no row appears below it.
  ws.write_file("src/build/x.o", "");
  EXPECT_EQ(paths(tree(ws.root(), {"src"})),
            (std::vector<std::string>{"Build", "src", "outline.md"}));
}

TEST(FileTreeRows, AWorkspaceInsideABuildFolderListsEverything) {
  test::TempWorkspace ws;
  ws.write_file("build/app/main.rs", "");
  ws.write_file("build/app/lib.rs", "");
  // Only the names found below the root are checked, not the folders on the way to it, so "build"
  // in the root's own path hides nothing.
  EXPECT_EQ(paths(tree(ws.path("build/app"))), (std::vector<std::string>{"lib.rs", "main.rs"}));
}

TEST(FileTreeRows, ExpandedFoldersNestInPreOrderAndKeepTheirStateUnderACollapsedParent) {
  test::TempWorkspace ws;
  ws.write_file("src/lib/a.rs", "");
  ws.write_file("src/main.rs", "");
  ws.write_file("src/zeta/z.rs", "");
  ws.write_file("README", "");
  const auto rows = tree(ws.root(), {"src", "src/lib"});
  // Each folder is followed at once by its own rows: "src/lib/a.rs" comes before "src/zeta", and
  // the rest of "src" before the top-level "README".
  EXPECT_EQ(paths(rows), (std::vector<std::string>{"src", "src/lib", "src/lib/a.rs", "src/zeta",
                                                   "src/main.rs", "README"}));
  // Counted from the root: "src" is 0, "src/lib" is 1, "src/lib/a.rs" is 2.
  EXPECT_EQ(rows[2].depth, 2u);
  EXPECT_TRUE(rows[1].expanded);
  EXPECT_FALSE(rows[3].expanded);
  // src collapsed: nothing below it, although src/lib is still in the set.
  EXPECT_EQ(paths(tree(ws.root(), {"src/lib"})), (std::vector<std::string>{"src", "README"}));
}

TEST(FileTreeRows, LinksFifosAndOddNames) {
  test::TempWorkspace ws;
  ws.write_file("real/inner.txt", "");
  // A link to a folder is a folder row: it sorts with the folders, can be expanded, and its
  // content is named through the link, "linked/inner.txt".
  std::filesystem::create_directory_symlink(ws.path("real"), ws.path("linked"));
  // Its target does not exist, so it cannot count as a folder and is listed among the files.
  std::filesystem::create_symlink(ws.path("missing"), ws.path("dangling"));
  ASSERT_EQ(mkfifo(ws.path("pipe").c_str(), 0600), 0);
  ws.write_file("back\\slash", "");
  // The byte 0xFF cannot occur in UTF-8, so the row shows it as ⟨0xFF⟩ and carries a fault.
  ws.write_file(std::string("bad\xff") + "name", "");
  const auto rows = tree(ws.root(), {"linked"});
  struct Case {
    std::string path;
    bool is_dir;
    std::uint64_t depth;
  };
  const std::vector<Case> expected = {
      {"linked", true, 0},       {"linked/inner.txt", false, 1}, {"real", true, 0},
      {"back\\slash", false, 0}, {"bad⟨0xFF⟩name", false, 0},    {"dangling", false, 0},
      {"pipe", false, 0},
  };
  // Stops the test on a different count, as the loop below indexes both lists with one counter.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].path, expected[i].path) << i;
    EXPECT_EQ(rows[i].is_dir, expected[i].is_dir) << rows[i].path;
    EXPECT_EQ(rows[i].depth, expected[i].depth) << rows[i].path;
  }
  EXPECT_EQ(rows[3].name, "back\\slash");
  EXPECT_EQ(rows[4].fault, NameFault::NotUtf8);
  EXPECT_EQ(rows[3].fault, NameFault::None);
}

// A folder whose name no path can stand for passes its fault to what it holds: their paths are
// made of its drawn name and open nothing.
TEST(FileTreeRows, RowsBelowAFolderWithAFaultyNameKeepItsFault) {
  test::TempWorkspace ws;
  ws.write_file("two\nparts/inner.py", "");
  ws.write_file("fine/inner.py", "");
  // The set holds paths as the rows show them, so the folder with the line break is expanded by
  // its drawn name, not its name on disk.
  const auto rows = tree(ws.root(), {"fine", "two⟨U+000A⟩parts"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].path, "fine");
  EXPECT_EQ(rows[1].path, "fine/inner.py");
  EXPECT_EQ(rows[1].fault, NameFault::None);
  EXPECT_EQ(rows[2].path, "two⟨U+000A⟩parts");
  EXPECT_EQ(rows[2].fault, NameFault::ControlCharacter);
  EXPECT_EQ(rows[3].path, "two⟨U+000A⟩parts/inner.py");
  EXPECT_EQ(rows[3].fault, NameFault::ControlCharacter);
}

TEST(FileTreeRows, AMissingFolderGivesNoRows) {
  test::TempWorkspace ws;
  EXPECT_TRUE(tree(ws.path("nope")).empty());
  // A root that is a file gives an empty list too, not a row for the file itself.
  ws.write_file("file", "");
  EXPECT_TRUE(tree(ws.path("file")).empty());
}

}  // namespace
}  // namespace vy::app
