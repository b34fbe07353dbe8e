// The window at its narrowest, 1024 × 700, in both languages: the editor keeps its bars and buttons
// clear of the "Local changes" panel.
#include <gtest/gtest.h>

#include <string>

#include "app/components/editor/editor_texts.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

constexpr float kSlack = 0.5f;

bool inside(const ui::Bounds& inner, const ui::Bounds& outer) {
  return inner.left() >= outer.left() - kSlack && inner.right() <= outer.right() + kSlack &&
         inner.top() >= outer.top() - kSlack && inner.bottom() <= outer.bottom() + kSlack;
}
bool overlap(const ui::Bounds& a, const ui::Bounds& b) {
  return a.left() < b.right() - kSlack && b.left() < a.right() - kSlack &&
         a.top() < b.bottom() - kSlack && b.top() < a.bottom() - kSlack;
}

class NarrowWindow : public WorkspaceWindowTest, public ::testing::WithParamInterface<const char*> {
 protected:
  bool russian() const { return std::string(GetParam()) == "ru-RU"; }
  std::string hint(EditorText id) const { return std::string(editor_text(id, russian())); }
  std::string button(EditorText id) const { return "editor-button:" + hint(id); }
  ui::Bounds box(const std::string& id) {
    auto b = bounds(id);
    EXPECT_TRUE(b) << id;
    return b.value_or(ui::Bounds{});
  }
  void open_file(bool dirty) {
    set_workspace(folder.path());
    state->provider_settings.write()->locale = GetParam();
    const std::string text =
        "export const answer = 42;\nexport function twice(n: number) {\n"
        "  return n * 2;\n}\n";
    *state->open_documents.write() = {
        OpenDocument{"src/immer.ts", text, dirty ? text + "x" : text, dirty}};
    *state->active_file.write() = "src/immer.ts";
  }
};

// Beside the panel the editor keeps 320 px and the panel narrows from 320 to 260; a centre too
// narrow for both (1024 × 700 leaves it 480) lays the panel below the editor. Either way the
// editor's caption is whole and every button of its bar, the rename row's too, is pressable.
TEST_P(NarrowWindow, TheEditorKeepsItsBarClearOfTheDiffPanelAtEverySize) {
  struct Case {
    ui::Size size;
    bool below;
    float diff_width;  // beside the editor
  };
  const Case cases[] = {{{1920, 1080}, false, 320},
                        {{1280, 800}, false, 282},
                        {{1240, 760}, true, 0},
                        {{1024, 700}, true, 0}};
  const EditorText buttons[] = {EditorText::HoverInformation,
                                EditorText::GoToDefinition,
                                EditorText::ShowReferences,
                                EditorText::CodeActions,
                                EditorText::RenameSymbol,
                                EditorText::ReloadFromDisk,
                                EditorText::Save};
  open_file(true);
  open({1920, 1080});
  const float caption_width = window->find_by_text("immer.ts")->bounds.size.width;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    window->resize(c.size);
    window->draw();
    const ui::Bounds centre = box("centre-column");
    const ui::Bounds editor = box("editor-slot");
    const ui::Bounds diff = box("diff-panel");
    EXPECT_GE(editor.size.width, 320);
    if (c.below) {
      EXPECT_FLOAT_EQ(editor.size.width, centre.size.width);
      EXPECT_FLOAT_EQ(diff.size.width, centre.size.width);
      EXPECT_GE(diff.top(), editor.bottom());
      EXPECT_GT(diff.size.height, 100);
    } else {
      EXPECT_FLOAT_EQ(diff.size.width, c.diff_width);
      EXPECT_GE(diff.left(), editor.right());
    }
    EXPECT_FALSE(overlap(box("editor-status-line"), diff));
    EXPECT_TRUE(inside(box("editor-status-line"), editor));
    EXPECT_FLOAT_EQ(window->find_by_text("immer.ts")->bounds.size.width, caption_width);
    for (EditorText id : buttons) {
      const ui::Bounds b = box(button(id));
      EXPECT_TRUE(inside(b, editor)) << hint(id);
      EXPECT_FALSE(overlap(b, diff)) << hint(id);
    }
    // The presses reach the buttons: the rename row opens, and its own buttons are in the editor.
    window->click(center_of(button(EditorText::RenameSymbol)));
    ASSERT_TRUE(workspace().editor.read(t.app()).rename_open);
    for (EditorText id : {EditorText::ApplyNewName, EditorText::CloseRename}) {
      const ui::Bounds b = box(button(id));
      EXPECT_TRUE(inside(b, editor)) << hint(id);
      EXPECT_FALSE(overlap(b, diff)) << hint(id);
    }
    EXPECT_TRUE(inside(box("editor-rename-box"), editor));
    window->click(center_of(button(EditorText::CloseRename)));
    EXPECT_FALSE(workspace().editor.read(t.app()).rename_open);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, NarrowWindow, ::testing::Values("en", "ru-RU"),
                         [](const auto& info) {
                           return std::string(info.param) == "en" ? "English" : "Russian";
                         });

}  // namespace
}  // namespace vy::app
