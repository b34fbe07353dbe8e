// The walk's texts: names no text path can stand for left out, roots written with a trailing "/".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/components/palette/workspace_file_walk.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

std::vector<std::string> walk(const std::filesystem::path& root,
                              const std::filesystem::path& folder) {
  std::vector<std::string> out;
  collect_workspace_files(root, folder, out);
  return out;
}

// A name that is not UTF-8 or holds a line break names no file a row could open: it is left out
// (the explorer lists it and says why), and so is everything below such a folder. Names with
// direction or invisible characters are listed as they are; the rows draw them visibly.
TEST(WorkspaceWalkTexts, NamesNoTextPathCanStandForAreLeftOut) {
  test::TempWorkspace ws{"vy-palette-walk-bytes"};
  ws.write_file("d\xff/x.txt", "");
  ws.write_file("\xd0/\xe0\xa0.txt", "");  // a cut-off lead, then a sequence missing its end
  ws.write_file("a\xff", "");
  ws.write_file("two\nlines.py", "");
  ws.write_file("ok/файл.md", "");
  ws.write_file("ok/\u202eyp.slitu", "");
  EXPECT_EQ(walk(ws.root(), ws.root()),
            (std::vector<std::string>{"ok/файл.md", "ok/\u202eyp.slitu"}));
}

TEST(WorkspaceWalkTexts, RootsWithATrailingSlashAndFoldersBelowThem) {
  test::TempWorkspace ws{"vy-palette-walk-roots"};
  ws.write_file("sub/deep/a.rs", "");
  ws.write_file("sub/b.rs", "");
  ws.write_file("top.rs", "");
  const std::string root = ws.root().string() + "/";
  EXPECT_EQ(walk(root, root), (std::vector<std::string>{"sub/deep/a.rs", "sub/b.rs", "top.rs"}));
  EXPECT_EQ(walk(ws.root(), ws.path("sub")),
            (std::vector<std::string>{"sub/deep/a.rs", "sub/b.rs"}));
  // A file outside the root keeps its whole text.
  EXPECT_EQ(walk(ws.path("sub/deep"), ws.path("sub")),
            (std::vector<std::string>{"a.rs", ws.path("sub/b.rs").string()}));
}

}  // namespace
}  // namespace vy::app
