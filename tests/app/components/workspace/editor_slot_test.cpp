// The editor inside the workspace window: a press anywhere in the code area reaches its input.
#include <gtest/gtest.h>

#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_regions.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

class EditorSlot : public WorkspaceWindowTest {
 protected:
  std::string text_of(const std::string& path) {
    for (const OpenDocument& d : *state->open_documents.read()) {
      if (d.path == path) return d.text;
    }
    return "(not open)";
  }
};

TEST_F(EditorSlot, APressRightOfALineOrBelowTheTextPlacesTheCaretThere) {
  ASSERT_TRUE(bind_code_input_keys(t.app()));
  std::filesystem::create_directories(folder.path() / "ws");
  set_workspace(folder.path() / "ws");
  open();
  state->open_documents.write()->push_back(OpenDocument{"a.js", "one\ntwo\n", "one\ntwo\n", false});
  *state->active_file.write() = "a.js";
  raise_ui_revision(*state);
  ASSERT_TRUE(t.run_until([&] {
    window->draw();
    return has("editor-input-holder");
  }));
  const ui::Bounds code = *bounds("editor-input-holder");
  const ui::Bounds area = *bounds("editor-scroll-body");
  // The input spans the code area beside the gutter, not just its own text.
  EXPECT_GT(code.size.width, area.size.width * 0.8f);
  const float line_one = code.origin.y + kCodeTopPadding + kCodeRowHeight / 2;
  window->click({code.origin.x + code.size.width * 0.9f, line_one});
  window->type("!");
  EXPECT_EQ(text_of("a.js"), "one!\ntwo\n");
  window->click({code.origin.x + code.size.width * 0.5f, code.origin.y + code.size.height - 8});
  window->type("?");
  EXPECT_EQ(text_of("a.js"), "one!\ntwo\n?");
}

}  // namespace
}  // namespace vy::app
