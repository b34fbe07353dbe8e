// The window at its narrowest, 1024 × 700, in both languages: the editor keeps its bars and buttons
// clear of the "Local changes" panel, the language-server cards and the review panel leave code
// rows in view and draw over none of them, and the explorer's cards keep their content inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/components/editor/editor_regions.h"
#include "app/components/editor/editor_texts.h"
#include "app/state/review_state.h"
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

// A painted text run and the part of its line box left inside the clips around it.
struct VisibleRun {
  std::string text;
  ui::Bounds shown;
};

std::vector<VisibleRun> visible_runs(const ui::Scene& scene) {
  std::vector<VisibleRun> out;
  std::vector<ui::Bounds> clips;
  for (const ui::Primitive& primitive : scene.primitives) {
    if (const auto* push = std::get_if<ui::PushClipPrim>(&primitive)) {
      clips.push_back(clips.empty() ? push->bounds : clips.back().intersect(push->bounds));
    } else if (std::holds_alternative<ui::PopClipPrim>(primitive)) {
      clips.pop_back();
    } else if (const auto* run = std::get_if<ui::TextPrim>(&primitive)) {
      const std::string& line = run->line->text();
      const std::size_t end = std::min(run->end, line.size());
      if (run->start >= end) continue;
      const float width = run->line->x_for_index(end) - run->line->x_for_index(run->start);
      ui::Bounds box{run->origin, {width, run->line_height}};
      if (!clips.empty()) box = box.intersect(clips.back());
      if (box.empty()) continue;
      out.push_back({line.substr(run->start, end - run->start), box});
    }
  }
  return out;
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

// Hover, then a rename, then code actions, with the execution panel open: the cards scroll in what
// the code leaves them, so code rows stay in view below them and no text is drawn over another,
// with or without the diff panel below the editor.
TEST_P(NarrowWindow, TheCardsLeaveCodeRowsInViewAndCoverNone) {
  for (const bool dirty : {false, true}) {
    SCOPED_TRACE(dirty ? "with the diff panel" : "without the diff panel");
    open_file(dirty);
    *state->execution_visible.write() = true;
    {
      auto lsp = state->lsp_results.write();
      lsp->hover =
          "```typescript\nfunction twice(n: number): number\n```\nDoubles n.\n\n"
          "@param n the number\n@returns twice n\n@example twice(2)";
      lsp->last_action = "Rename finished: 3 edits in 1 file";
      lsp->code_actions = {
          CodeActionEntry{"{}", "Convert to arrow function", "refactor.rewrite", std::nullopt},
          CodeActionEntry{"{}", "Add missing return type", "quickfix", std::nullopt},
          CodeActionEntry{"{}", "Organize imports", "source.organizeImports", std::nullopt}};
    }
    open({1024, 700});
    workspace().editor.update(t.app(), [](EditorView& v, ui::Context<EditorView>& cx) {
      v.lsp_request_file = "src/immer.ts";
      cx.notify();
    });
    window->draw();
    const ui::Bounds editor = box("editor-slot");
    const ui::Bounds cards = box("editor-info-cards");
    const ui::Bounds code = box("editor-scroll-body");
    EXPECT_GT(box("editor-hover-block").size.height, 0);
    EXPECT_GT(box("editor-results-block").size.height, 0);
    EXPECT_LE(cards.bottom(), code.top() + kSlack);
    EXPECT_GE(code.size.height, kCodeTopPadding + 4 * kCodeRowHeight);
    EXPECT_TRUE(inside(box("editor-status-line"), editor));
    // Before and after the cards are scrolled to their end: the code's first line is shown in the
    // code area, the code actions' labels (once in view) in the cards, and no text over another.
    for (const bool scrolled : {false, true}) {
      SCOPED_TRACE(scrolled ? "cards scrolled" : "cards at their top");
      if (scrolled) window->scroll_wheel(center_of("editor-info-cards"), {0, -40});
      std::vector<VisibleRun> in_editor;
      for (const VisibleRun& run : visible_runs(window->window().scene())) {
        if (overlap(run.shown, editor)) in_editor.push_back(run);
      }
      bool code_shown = false, label_shown = false, last_shown = false;
      for (const VisibleRun& run : in_editor) {
        if (run.text.find("export const answer") != std::string::npos) {
          code_shown = true;
          EXPECT_TRUE(inside(run.shown, code));
        }
        if (run.text == "quickfix" || run.text == "source.organizeImports") {
          (run.text == "quickfix" ? label_shown : last_shown) = true;
          EXPECT_TRUE(inside(run.shown, cards));
        }
      }
      EXPECT_TRUE(code_shown);
      EXPECT_EQ(last_shown, scrolled);
      // With the diff panel below the editor the cards keep two lines or so.
      if (!dirty) {
        EXPECT_EQ(label_shown, scrolled);
      }
      for (std::size_t i = 0; i < in_editor.size(); ++i) {
        for (std::size_t j = i + 1; j < in_editor.size(); ++j) {
          EXPECT_FALSE(overlap(in_editor[i].shown, in_editor[j].shown))
              << "\"" << in_editor[i].text << "\" is drawn over \"" << in_editor[j].text << "\"";
        }
      }
    }
    window.reset();
  }
}

// A proposal of thirty hunks under review: its panel scrolls in what the review rows leave it, and
// the rows and the status line stay in view.
TEST_P(NarrowWindow, TheReviewPanelLeavesReviewRowsInView) {
  open_file(false);
  *state->execution_visible.write() = true;
  std::string original, proposed;
  for (int i = 0; i < 30; ++i) {
    original += "keep " + std::to_string(i) + "\nold " + std::to_string(i) + "\n";
    proposed += "keep " + std::to_string(i) + "\nnew " + std::to_string(i) + "\n";
  }
  *state->open_documents.write() = {OpenDocument{"src/immer.ts", original, original, false}};
  ProposalFile file;
  file.path = "src/immer.ts";
  file.original = original;
  file.proposed = proposed;
  set_review_proposal(*state, "request", "Rename the counters", {file});
  open({1024, 700});
  ASSERT_TRUE(t.run_until([&] {
    window->draw();
    return has("review-panel");
  }));
  const ui::Bounds editor = box("editor-slot");
  const ui::Bounds panel = box("review-panel-region");
  const ui::Bounds code = box("editor-scroll-body");
  EXPECT_GT(panel.size.height, 0);
  EXPECT_LE(panel.bottom(), box("editor-review-header-wrapper").top() + kSlack);
  EXPECT_GE(code.size.height, kCodeTopPadding + 4 * kCodeRowHeight);
  EXPECT_TRUE(inside(code, editor));
  EXPECT_TRUE(inside(box("editor-status-line"), editor));
}

// A proposal of many files in the whole window at 1024 × 700 and 1920 × 1080: the card's Apply and
// Discard and the composer stay in the window, inside the assistant panel, and the file list
// scrolls inside the card.
TEST_P(NarrowWindow, AProposalOfManyFilesKeepsTheCardsActionsAndTheComposerInView) {
  open_file(false);
  const std::string apply = russian() ? "Применить" : "Apply";
  const std::string discard = russian() ? "Отменить" : "Discard";
  for (const ui::Size size : {ui::Size{1024, 700}, ui::Size{1920, 1080}}) {
    for (const int count : {16, 41, 150}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(size.width)) + " wide, files " +
                   std::to_string(count));
      std::vector<ProposalFile> files;
      for (int i = 0; i < count; ++i) {
        ProposalFile file;
        file.path = "src/module_" + std::to_string(i) + ".ts";
        file.original = "export const n = " + std::to_string(i) + ";\n";
        file.proposed = "export const n = " + std::to_string(i + 1) + ";\n";
        files.push_back(std::move(file));
      }
      set_review_proposal(*state, "request", "Touch every module", std::move(files));
      open(size);
      const ui::Bounds panel = box("assistant");
      const ui::Bounds list = box("proposal-card-files");
      EXPECT_TRUE(inside(list, panel));
      for (const std::string& label : {apply, discard, std::string("@")}) {
        std::optional<ui::ElementInfo> in_panel;
        for (const ui::ElementInfo& e : window->find_all_by_text(label)) {
          if (panel.contains(e.center())) in_panel = e;
        }
        ASSERT_TRUE(in_panel) << label;
        EXPECT_TRUE(inside(in_panel->bounds, panel)) << label << " at " << in_panel->bounds.top();
        EXPECT_GE(in_panel->bounds.top(), list.bottom() - kSlack) << label;
      }
      window.reset();
    }
  }
}

// The explorer narrowed to 170 px: the bar takes the card's width and the fill its share of it; a
// recent project's path longer than its row wraps inside it.
TEST_P(NarrowWindow, TheExplorersCardsKeepTheirContentInside) {
  set_workspace(folder.path());
  state->provider_settings.write()->locale = GetParam();
  const std::string recent = "/home/user/projects/averyveryverylongprojectfoldername";
  *state->recent_workspaces.write() = {recent};
  {
    auto ws = state->workspace.write();
    ws->indexing_visible = true;
    ws->indexing_done = 50;
    ws->indexing_total = 200;
    ws->indexing_phase = kIndexingFiles;
  }
  for (const ui::Size size : {ui::Size{1024, 700}, ui::Size{1920, 1080}}) {
    SCOPED_TRACE(size.width);
    open(size);
    const ui::Bounds card = box("explorer-indexing");
    const ui::Bounds track = box("explorer-indexing-track");
    const ui::Bounds fill = box("explorer-indexing-fill");
    EXPECT_LE(track.right(), card.right() - 8 - 1 + kSlack);
    EXPECT_TRUE(inside(fill, track));
    EXPECT_NEAR(fill.size.width, track.size.width / 4, 0.5);
    EXPECT_NEAR(track.size.width, size.width == 1024 ? card.size.width - 18 : 188, 0.5);
    const ui::Bounds path = window->find_by_text(recent)->bounds;
    EXPECT_LE(path.right(), box("explorer-recent").right() - 12 + kSlack);
    window.reset();
  }
}

// At 1024 × 700 the rename field's placeholder is painted whole inside its border, and the refusal
// of a save over a file changed on disk keeps both keys it names in view on the status bar; the
// pointer on it shows its whole text above the bar.
TEST_P(NarrowWindow, TheRenameFieldAndTheChangedOnDiskRefusalKeepTheirTextInView) {
  open_file(true);
  open({1024, 700});
  window->click(center_of(button(EditorText::RenameSymbol)));
  window->mouse_move({600, 400});  // off the button, whose hint would lie over the field
  window->draw();
  const ui::Bounds field = box("editor-rename-box");
  const std::string placeholder = hint(EditorText::RenamePlaceholder);
  std::string inside_field;
  for (const VisibleRun& run : visible_runs(window->window().scene())) {
    if (!overlap(run.shown, field)) continue;
    EXPECT_TRUE(inside(run.shown, field)) << "\"" << run.text << "\" crosses the field's border";
    inside_field += run.text;
  }
  EXPECT_EQ(inside_field, placeholder);

  const std::string refusal =
      fill_text(editor_text(EditorText::ChangedOnDisk, russian()), {"src/immer.ts"});
  set_status(*state, refusal);
  window->draw();
  const ui::Bounds bar = box("status-bar");
  std::string shown;
  for (const VisibleRun& run : visible_runs(window->window().scene())) {
    if (inside(run.shown, bar)) shown += run.text;
  }
  EXPECT_NE(shown.find("Ctrl+S"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Ctrl+R"), std::string::npos) << shown;
  window->mouse_move(center_of("status-message"));
  window->draw();
  const ui::Bounds tip = box("status-message-tip");
  EXPECT_LE(tip.bottom(), bar.top() + kSlack);
  EXPECT_GE(tip.left(), 0);
  EXPECT_LE(tip.right(), 1024 + kSlack);
  EXPECT_GE(window->find_all_by_text(refusal).size(), 2u);  // the line and the tip

  // A message wider than the tip wraps inside it: every character of it painted, none cut.
  const std::string longer = fill_text(
      editor_text(EditorText::ChangedOnDisk, russian()),
      {"src/a-folder-name-long-enough-for-two-lines/and-another-level-of-folders/immer.ts"});
  set_status(*state, longer);
  window->draw();
  const ui::Bounds wide_tip = box("status-message-tip");
  std::string in_tip;
  for (const VisibleRun& run : visible_runs(window->window().scene())) {
    // The runs of the tip (the chat's under it are not the message's).
    if (inside(run.shown, wide_tip) && longer.find(run.text) != std::string::npos) {
      in_tip += run.text;
    }
  }
  const auto without_spaces = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  EXPECT_EQ(without_spaces(in_tip), without_spaces(longer));
  EXPECT_LE(wide_tip.bottom(), bar.top() + kSlack);
}

INSTANTIATE_TEST_SUITE_P(Languages, NarrowWindow, ::testing::Values("en", "ru-RU"),
                         [](const auto& info) {
                           return std::string(info.param) == "en" ? "English" : "Russian";
                         });

}  // namespace
}  // namespace vy::app
