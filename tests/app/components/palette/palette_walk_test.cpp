// The walk's texts for names that are not UTF-8 and for roots written with a trailing "/".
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

TEST(WorkspaceWalkTexts, BytesThatAreNotUtf8ReadAsReplacements) {
  test::TempWorkspace ws{"vy-palette-walk-bytes"};
  ws.write_file("d\xff/x\xfe.txt", "");
  ws.write_file("\xd0/\xe0\xa0.txt", "");  // a cut-off lead, then a sequence missing its end
  ws.write_file("a\xff", "");
  ws.write_file("a\xfe", "");  // the same text as the one before: listed once
  ws.write_file("ok/файл.md", "");
  EXPECT_EQ(walk(ws.root(), ws.root()),
            (std::vector<std::string>{"d\uFFFD/x\uFFFD.txt", "ok/файл.md", "\uFFFD/\uFFFD.txt",
                                      "a\uFFFD"}));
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
