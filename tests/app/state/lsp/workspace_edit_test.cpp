#include "app/state/workspace_edit.h"

#include <gtest/gtest.h>

#include "app/state/lsp_paths.h"
#include "app/state/recording_launcher.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

class WorkspaceEditTest : public ::testing::Test {
 protected:
  WorkspaceEditTest() { fixture.state->workspace.write()->workspace_root = ws.root(); }

  std::string uri(std::string_view relative) const { return file_uri(ws.root(), relative).value(); }
  Result<std::vector<std::string>> apply(const std::string& edit_json) {
    auto edit = lsp::read_workspace_edit(lsp::Json::parse(edit_json));
    EXPECT_TRUE(edit) << edit.error().message();
    return apply_workspace_edit(*fixture.state, *edit);
  }
  static std::string text_edit(int line, int from, int to, const std::string& text) {
    return R"({"range":{"start":{"line":)" + std::to_string(line) + R"(,"character":)" +
           std::to_string(from) + R"(},"end":{"line":)" + std::to_string(line) +
           R"(,"character":)" + std::to_string(to) + R"(}},"newText":")" + text + "\"}";
  }
  std::string changes(const std::vector<std::pair<std::string, std::string>>& per_uri) const {
    std::string out = R"({"changes":{)";
    for (std::size_t i = 0; i < per_uri.size(); ++i)
      out += (i ? "," : "") + ("\"" + per_uri[i].first + "\":[" + per_uri[i].second + "]");
    return out + "}}";
  }

  test::TempWorkspace ws{"vy-lsp-edit"};
  testing::StateFixture fixture;
};

TEST_F(WorkspaceEditTest, InsertsAtOnePositionKeepTheirOrder) {
  ws.write_file("a.ts", "xy");
  auto written =
      apply(changes({{uri("a.ts"), text_edit(0, 1, 1, "a") + "," + text_edit(0, 1, 1, "b")}}));
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, std::vector<std::string>{"a.ts"});
  EXPECT_EQ(ws.read_file("a.ts"), "xaby");
}

TEST_F(WorkspaceEditTest, RefusedEditsWriteNothing) {
  ws.write_file("a.ts", "one");
  ws.write_file("b.ts", "two");
  ws.write_file("c.ts", "three");
  fs::create_symlink(fs::temp_directory_path(), ws.root() / "out");
  struct Case {
    const char* name;
    std::string edit;
    std::string error;
  };
  const Case cases[] = {
      {"overlap", changes({{uri("a.ts"), text_edit(0, 0, 2, "x") + "," + text_edit(0, 1, 3, "y")}}),
       "overlapping LSP edit ranges"},
      {"bad range in the second of three",
       changes({{uri("a.ts"), text_edit(0, 0, 0, "A")},
                {uri("b.ts"), text_edit(0, 2, 1, "B")},
                {uri("c.ts"), text_edit(0, 0, 0, "C")}}),
       "invalid LSP edit range"},
      {"outside the root",
       changes({{uri("a.ts"), text_edit(0, 0, 0, "A")},
                {"file:///tmp/vy-outside.ts", text_edit(0, 0, 0, "x")}}),
       "workspace edit target is outside the workspace: file:///tmp/vy-outside.ts"},
      {"not a file URI", changes({{"untitled:Untitled-1", text_edit(0, 0, 0, "x")}}),
       "workspace edit target is outside the workspace: untitled:Untitled-1"},
      {"other host", changes({{"file://server/share/a.ts", text_edit(0, 0, 0, "x")}}),
       "workspace edit target is outside the workspace: file://server/share/a.ts"},
      {"through a link that leads out",
       changes({{uri("out/vy-escape.ts"), text_edit(0, 0, 0, "x")}}),
       "workspace edit target is outside the workspace: " + uri("out/vy-escape.ts")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = apply(c.edit);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), c.error);
    EXPECT_EQ(ws.read_file("a.ts"), "one");
    EXPECT_EQ(ws.read_file("b.ts"), "two");
    EXPECT_EQ(ws.read_file("c.ts"), "three");
  }
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "vy-escape.ts"));
  EXPECT_FALSE(fs::exists("/tmp/vy-outside.ts"));
}

TEST_F(WorkspaceEditTest, DocumentChangesWinOverChanges) {
  ws.write_file("a.ts", "x");
  const std::string edit = R"({"changes":{")" + uri("a.ts") + R"(":[)" + text_edit(0, 0, 0, "c") +
                           R"(]},"documentChanges":[{"textDocument":{"uri":")" + uri("a.ts") +
                           R"(","version":null},"edits":[)" + text_edit(0, 0, 0, "d") + "]}]}";
  auto written = apply(edit);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(ws.read_file("a.ts"), "dx");
}

TEST_F(WorkspaceEditTest, CreateOperationIsSkippedAndTheEditCreatesTheFile) {
  const std::string edit = R"({"documentChanges":[{"kind":"create","uri":")" + uri("new/dir/n.ts") +
                           R"("},{"textDocument":{"uri":")" + uri("new/dir/n.ts") +
                           R"(","version":1},"edits":[)" + text_edit(0, 0, 0, "made") + "]}]}";
  auto written = apply(edit);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(ws.read_file("new/dir/n.ts"), "made");
  for (const auto& entry : fs::directory_iterator(ws.root() / "new/dir"))
    EXPECT_EQ(entry.path().filename(), "n.ts");  // no temporary file left behind
}

TEST_F(WorkspaceEditTest, OpenBufferIsTheBaseAndBecomesSaved) {
  ws.write_file("a.ts", "disk");
  fixture.state->open_documents.write()->push_back(OpenDocument{"a.ts", "buffer", "disk", true});
  ASSERT_TRUE(apply(changes({{uri("a.ts"), text_edit(0, 0, 0, ">")}})));
  EXPECT_EQ(ws.read_file("a.ts"), ">buffer");
  const OpenDocument document = fixture.state->open_documents.read()->front();
  EXPECT_EQ(document, (OpenDocument{"a.ts", ">buffer", ">buffer", false}));
}

TEST_F(WorkspaceEditTest, NoWorkspaceAndUnchangedText) {
  ws.write_file("a.ts", "same");
  auto written = apply(changes({{uri("a.ts"), text_edit(0, 0, 4, "same")}}));
  EXPECT_EQ(written.value(), std::vector<std::string>{"a.ts"});
  fixture.state->workspace.write()->workspace_root.reset();
  EXPECT_EQ(apply("{}").error().message(), "no workspace opened");
}

}  // namespace
}  // namespace vy::app
