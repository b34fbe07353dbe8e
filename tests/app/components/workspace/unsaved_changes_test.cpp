// The unsaved-changes modal of the workspace window: its texts, what each answer does, a save that
// fails, the window's close (toolbar and window manager) and every way of leaving the workspace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/components/palette/palette_actions.h"
#include "app/state/buffer_revisions.h"
#include "core/support/file_replace.h"
#include "support/temp_workspace.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

class UnsavedChanges : public WorkspaceWindowTest {
 protected:
  void SetUp() override {
    WorkspaceWindowTest::SetUp();
    root = ws.mkdir("project");
    other = ws.mkdir("other");
    ws.write_file("project/a.txt", "alpha\n");
    ws.write_file("project/b.txt", "beta\n");
    set_workspace(root);
    edit("a.txt", "alpha\n", "alpha edited\n");
    edit("b.txt", "beta\n", "beta edited\n");
    *state->active_file.write() = "a.txt";
  }

  // An open document whose buffer is `text` while its file holds `saved`.
  void edit(const std::string& path, const std::string& saved, const std::string& text) {
    state->open_documents.write()->push_back(OpenDocument{path, text, saved, text != saved});
  }
  bool asking() { return workspace().unsaved_prompt.has_value(); }
  bool window_open() { return !t.app().windows().empty(); }
  std::size_t opens() {
    std::lock_guard lock(launcher->mutex);
    return launcher->opens.size();
  }
  std::vector<std::string> dirty() { return dirty_document_paths(*state); }
  void press(const std::string& label) {
    window->click(center_of_last_text(label));
    t.run_pending();
    if (window_open()) window->draw_if_needed();
  }
  // An element showing the text lies inside the modal's card.
  bool in_card(const std::string& text) {
    const auto card = bounds("modal-card");
    if (!card) return false;
    for (const ui::ElementInfo& e : window->find_all_by_text(text)) {
      if (card->contains(e.center())) return true;
    }
    return false;
  }
  // The window is gone: the fixture forgets it.
  void forget_window() {
    window.reset();
    view = {};
  }

  test::TempWorkspace ws{"vy-unsaved-changes"};
  std::filesystem::path root, other;
};

TEST_F(UnsavedChanges, TextsInBothLanguages) {
  struct Case {
    const char* locale;
    std::string title, save_all, discard, cancel;
  };
  const Case cases[] = {
      {"en", "Unsaved changes in 2 files", "Save all", "Discard", "Cancel"},
      {"ru-RU", "Несохранённые изменения в 2 файлах", "Сохранить всё", "Не сохранять", "Отмена"},
      {"ru", "Unsaved changes in 2 files", "Save all", "Discard", "Cancel"},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    state->provider_settings.write()->locale = c.locale;
    window->window().request_close();
    refresh();
    ASSERT_TRUE(asking());
    for (const std::string& shown :
         {c.title, c.save_all, c.discard, c.cancel, std::string("a.txt"), std::string("b.txt")}) {
      EXPECT_TRUE(in_card(shown)) << shown;
    }
    // The card of the window's dialogs: a fixed 560 × 360, centred.
    const auto card = bounds("modal-card");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size, (ui::Size{560, 360}));
    EXPECT_FLOAT_EQ(card->left(), (1440 - 560) / 2.0f);
    press(c.cancel);
    EXPECT_FALSE(asking());
  }
}

// What the window manager's close asks the window goes through the window's close guard, as the
// toolbar's close button does.
TEST_F(UnsavedChanges, TheWindowsCloseAsksFirstAndCancelKeepsTheWindowAndTheBuffers) {
  open();
  const ui::FocusHandle code =
      workspace().editor.read(t.app()).code_input.read(t.app()).focus_handle();
  window->window().focus(code);
  window->draw_if_needed();

  const std::vector<std::pair<const char*, std::function<void()>>> cancels = {
      {"Cancel", [&] { press("Cancel"); }},
      {"Escape", [&] { window->key("escape"); }},
      {"the backdrop",
       [&] {
         window->click({6, 600});
       }},
      {"the close control", [&] { window->click(center_of_last_text("×")); }},
  };
  for (const auto& [name, cancel] : cancels) {
    SCOPED_TRACE(name);
    window->window().request_close();
    window->draw_if_needed();
    ASSERT_TRUE(window_open());
    ASSERT_TRUE(asking());
    // The modal holds the keys: typing does not reach the editor, ctrl-p opens no palette.
    EXPECT_EQ(window->window().focused_id(), workspace().unsaved_prompt_focus.id());
    window->type("typed");
    window->key("ctrl-p");
    EXPECT_FALSE(*state->palette_open.read());
    cancel();
    window->draw_if_needed();
    EXPECT_FALSE(asking());
    EXPECT_FALSE(has("modal-card"));
    EXPECT_TRUE(window_open());
    EXPECT_EQ(dirty(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(state->open_documents.read()->front().text, "alpha edited\n");
    // The focus goes back to where it was.
    EXPECT_TRUE(code.is_focused(window->window()));
  }
  EXPECT_EQ(ws.read_file("project/a.txt"), "alpha\n");
  EXPECT_EQ(ws.read_file("project/b.txt"), "beta\n");
}

TEST_F(UnsavedChanges, SaveAllWritesEveryBufferThenTheWindowCloses) {
  open();
  window->click(center_of("window-close"));
  ASSERT_TRUE(asking());
  press("Save all");
  ASSERT_TRUE(t.run_until([&] { return !window_open(); }));
  forget_window();
  EXPECT_EQ(ws.read_file("project/a.txt"), "alpha edited\n");
  EXPECT_EQ(ws.read_file("project/b.txt"), "beta edited\n");
  EXPECT_TRUE(dirty().empty());
}

TEST_F(UnsavedChanges, DiscardClosesTheWindowWithoutWriting) {
  open();
  window->click(center_of("window-close"));
  ASSERT_TRUE(asking());
  press("Discard");
  EXPECT_FALSE(window_open());
  forget_window();
  EXPECT_EQ(ws.read_file("project/a.txt"), "alpha\n");
  EXPECT_EQ(ws.read_file("project/b.txt"), "beta\n");
}

TEST_F(UnsavedChanges, NothingUnsavedClosesAtOnce) {
  state->open_documents.write()->front().dirty = false;
  state->open_documents.write()->back().dirty = false;
  open();
  window->window().request_close();
  EXPECT_FALSE(window_open());
  forget_window();
}

TEST_F(UnsavedChanges, ASaveThatFailsKeepsTheModalOpenWithTheReason) {
  edit("gone/c.txt", "", "lost?\n");
  for (const char* locale : {"en", "ru-RU"}) {
    SCOPED_TRACE(locale);
    state->provider_settings.write()->locale = locale;
    const bool ru = std::string(locale) == "ru-RU";
    if (!window) open();
    window->window().request_close();
    refresh();
    press(ru ? "Сохранить всё" : "Save all");
    const std::string reason =
        ru ? "Не удалось сохранить файл: gone/c.txt: нет такого файла или папки (os error 2)"
           : "Save failed: gone/c.txt: No such file or directory (os error 2)";
    ASSERT_TRUE(t.run_until([&] {
      window->draw_if_needed();
      return shows(reason);
    })) << reason;
    EXPECT_TRUE(window_open());
    EXPECT_TRUE(asking());
    // What could be written is written and no longer listed.
    EXPECT_EQ(dirty(), std::vector<std::string>{"gone/c.txt"});
    EXPECT_TRUE(in_card(ru ? "Несохранённые изменения в 1 файлах" : "Unsaved changes in 1 files"));
    EXPECT_TRUE(in_card("gone/c.txt"));
    EXPECT_FALSE(in_card("a.txt"));
    EXPECT_EQ(ws.read_file("project/a.txt"), "alpha edited\n");
    EXPECT_EQ(ws.read_file("project/b.txt"), "beta edited\n");
    press(ru ? "Отмена" : "Cancel");
    EXPECT_FALSE(asking());
  }
  EXPECT_FALSE(ws.exists("project/gone"));
}

// Every way of leaving the workspace asks first: nothing happens until Discard, and a cancelled
// ask leaves everything as it was.
TEST_F(UnsavedChanges, EveryWayOfLeavingTheWorkspaceAsksFirst) {
  struct Case {
    const char* name;
    std::function<void()> leave;
    std::function<bool()> left;
  };
  const std::size_t start_opens = opens();
  std::size_t before = start_opens;
  const auto opened = [&] { return opens() > before; };
  const auto palette_action = [&](PaletteAction action) {
    workspace().palette.update(t.app(),
                               [&](CommandPaletteView& p, ui::Context<CommandPaletteView>& pcx) {
                                 run_palette_action(p, action, pcx);
                               });
  };
  const std::vector<Case> cases = {
      {"close current project",
       [&] { with_view([](WorkspaceView& v, auto& cx) { v.close_current_project(cx); }); },
       [&] { return !state->workspace.read()->workspace_root; }},
      {"a recent project of the project panel",
       [&] {
         with_view(
             [&](WorkspaceView& v, auto& cx) { v.open_recent_workspace(other.string(), cx); });
       },
       opened},
      {"a recent workspace of the palette",
       [&] {
         palette_action({PaletteAction::Kind::OpenRecentWorkspace, other.string()});
       },
       opened},
      {"a recent project of the explorer", [&] { window->click(center_of_text(other.string())); },
       opened},
      {"a folder picked for the hub's open project",
       [&] {
         with_view([](WorkspaceView& v, auto& cx) { v.spawn_open_folder_picker(cx); });
         picker->answer(FolderPickAnswer::Kind::Chosen, other.string());
         ASSERT_TRUE(settle_pick());
       },
       opened},
      {"the create-project dialog",
       [&] {
         *state->create_project_modal.write() = true;
         workspace().parent_dir_input.update(
             t.app(), [&](TextInput& in, auto& icx) { in.set_text(ws.root().string(), icx); });
         workspace().project_name_input.update(
             t.app(), [&](TextInput& in, auto& icx) { in.set_text("fresh", icx); });
         with_view([](WorkspaceView& v, auto& cx) { v.submit_create_project(cx); });
       },
       [&] { return opened() && ws.exists("fresh"); }},
  };
  *state->recent_workspaces.write() = {other.string()};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    before = opens();
    c.leave();
    window->draw_if_needed();
    ASSERT_TRUE(asking());
    EXPECT_FALSE(c.left());
    window->key("escape");
    EXPECT_FALSE(asking());
    EXPECT_FALSE(c.left());
    EXPECT_EQ(dirty().size(), 2u);

    c.leave();
    window->draw_if_needed();
    ASSERT_TRUE(asking());
    press("Discard");
    EXPECT_FALSE(asking());
    EXPECT_TRUE(t.run_until(c.left));

    // Back to the workspace with its two unsaved buffers, for the next way.
    *state->create_project_modal.write() = false;
    set_workspace(root);
    state->open_documents.write()->clear();
    edit("a.txt", "alpha\n", "alpha edited\n");
    edit("b.txt", "beta\n", "beta edited\n");
    refresh();
  }
  EXPECT_EQ(opens(), start_opens + 5);
  EXPECT_EQ(ws.read_file("project/a.txt"), "alpha\n");
}

// The modal is drawn over the other layers, and its backdrop closes it alone: the create-project
// dialog under it stays open with its fields, and nothing is created.
TEST_F(UnsavedChanges, TheModalIsTheTopLayerAndItsBackdropCancelsOnlyIt) {
  *state->create_project_modal.write() = true;
  *state->palette_open.write() = true;
  open();
  workspace().project_name_input.update(t.app(),
                                        [&](TextInput& in, auto& icx) { in.set_text("x", icx); });
  workspace().parent_dir_input.update(
      t.app(), [&](TextInput& in, auto& icx) { in.set_text(ws.root().string(), icx); });
  with_view([](WorkspaceView& v, auto& cx) { v.submit_create_project(cx); });
  ASSERT_TRUE(asking());
  EXPECT_TRUE(shows("Unsaved changes in 2 files"));
  window->click({6, 600});
  EXPECT_FALSE(asking());
  EXPECT_TRUE(*state->create_project_modal.read());
  EXPECT_TRUE(*state->palette_open.read());
  EXPECT_EQ(input_text(workspace().project_name_input), "x");
  EXPECT_FALSE(ws.exists("x"));
}

// A file another program changed since it was read is not written by "Save all": the modal stays
// open and says why, and a second "Save all" overwrites it.
TEST_F(UnsavedChanges, SaveAllLeavesAFileChangedOnDiskUntilAskedAgain) {
  struct Texts {
    const char* locale;
    const char* save_all;
    const char* cancel;
    std::string changed;
  };
  const Texts languages[] = {
      {"en", "Save all", "Cancel",
       "a.txt changed on disk since it was opened: Save all writes over it, Discard keeps it"},
      {"ru-RU", "Сохранить всё", "Отмена",
       "Файл a.txt изменён на диске после открытия: «Сохранить всё» перезапишет его, «Не "
       "сохранять» оставит его"},
  };
  open();
  for (const Texts& language : languages) {
    SCOPED_TRACE(language.locale);
    state->provider_settings.write()->locale = language.locale;
    std::ofstream(root / "a.txt", std::ios::app) << "their line\n";
    const std::string theirs = ws.read_file("project/a.txt");
    window->window().request_close();
    refresh();
    press(language.save_all);
    ASSERT_TRUE(t.run_until([&] {
      window->draw_if_needed();
      return in_card(language.changed);
    })) << language.changed;
    EXPECT_TRUE(asking());
    EXPECT_EQ(dirty(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ws.read_file("project/a.txt"), theirs);
    EXPECT_EQ(ws.read_file("project/b.txt"), "beta edited\n");
    press(language.cancel);
  }
  // Asked again after the refusal: written over.
  window->window().request_close();
  refresh();
  press("Сохранить всё");
  ASSERT_TRUE(t.run_until([&] { return !window_open(); }));
  forget_window();
  EXPECT_EQ(ws.read_file("project/a.txt"), "alpha edited\n");
}

// A run of the assistant that writes notes.txt until it is stopped, and once more as the tool
// call under way when the stop came ends.
struct WritingRun {
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  TaskHandle task;
};

// Hands out one prepared run for the next question.
class OneRun final : public RunStarters {
 public:
  explicit OneRun(AssistantRunHandle run) : run_(std::move(run)) {}
  AssistantRunHandle start_assistant_run(std::shared_ptr<AppState>, std::vector<ChatMessageView>,
                                         std::string, ArchitectRequestKind) override {
    return std::move(run_);
  }
  AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState>) override { return {}; }
  AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState>) override { return {}; }

 private:
  AssistantRunHandle run_;
};

void start_writing_run(const WorkspaceView& workspace, ui::App& app,
                       const std::shared_ptr<AppState>& state, const std::filesystem::path& notes,
                       WritingRun& run) {
  auto [sender, receiver] = channel<ChatRunEvent>();
  run.task = state->runtime->spawn(
      "writing-run", [ended = run.ended, notes, sender = std::move(sender)](std::stop_token stop) {
        for (int n = 0; !stop.stop_requested(); ++n) {
          (void)replace_file(notes, "model " + std::to_string(n) + "\n");
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)replace_file(notes, "the model's last write\n");
        *ended = true;
      });
  workspace.chat.update(app, [&](ChatView& chat, ui::Context<ChatView>& cx) {
    chat.starters = std::make_shared<OneRun>(AssistantRunHandle{std::move(receiver), run.task});
    chat.send_message("write the notes", ArchitectRequestKind::Chat, cx);
  });
}

// The window's close while a run writes: the run is stopped at once and the modal says so; the
// answer waits for the run's last write, and once the window is gone nothing writes any more.
TEST_F(UnsavedChanges, TheWindowsCloseStopsARunAndWaitsForItsWritesFirst) {
  const struct {
    const char* locale;
    bool unsaved;
    const char* stopping;
    const char* save_all;
  } cases[] = {
      {"en", true,
       "Stopping the assistant's answer first: nothing is saved or discarded before it ends",
       "Save all"},
      {"ru-RU", true,
       "Сначала останавливается ответ ассистента: до его завершения ничего не сохраняется и не "
       "отбрасывается",
       "Сохранить всё"},
      {"en", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) +
                 (c.unsaved ? ", with unsaved files" : ", nothing unsaved"));
    const bool unsaved = c.unsaved;
    state->provider_settings.write()->locale = c.locale;
    if (unsaved) {
      auto documents = state->open_documents.write();
      documents->front() = OpenDocument{"a.txt", "alpha edited " + std::string(c.locale) + "\n",
                                        ws.read_file("project/a.txt"), true};
    }
    open();
    if (!unsaved) {
      for (OpenDocument& document : *state->open_documents.write()) {
        document.saved_text = document.text.str();
        document.dirty = false;
      }
    }
    WritingRun run;
    start_writing_run(workspace(), t.app(), state, root / "notes.txt", run);
    ASSERT_TRUE(workspace().chat.read(t.app()).is_busy());
    window->window().request_close();
    window->draw_if_needed();
    ASSERT_TRUE(window_open());
    if (unsaved) {
      ASSERT_TRUE(asking());
      EXPECT_TRUE(in_card(c.stopping)) << c.stopping;
      press(c.save_all);
    }
    ASSERT_TRUE(t.run_until([&] { return !window_open(); }));
    forget_window();
    EXPECT_TRUE(*run.ended);
    EXPECT_TRUE(run.task.is_finished());
    const std::string notes = ws.read_file("project/notes.txt");
    EXPECT_EQ(notes, "the model's last write\n");
    if (unsaved) {
      EXPECT_EQ(ws.read_file("project/a.txt"), "alpha edited " + std::string(c.locale) + "\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ws.read_file("project/notes.txt"), notes);
    run.task.abort();
    run.task.join();
  }
}

std::atomic<bool> g_hold_first{false};
std::atomic<bool> g_holding{false};
std::atomic<bool> g_released{false};

// Holds the first save that reaches its first step until the test releases it.
int hold_the_first_save(ReplaceStep step) {
  if (step == ReplaceStep::CreateTemporary && g_hold_first.exchange(false)) {
    g_holding = true;
    while (!g_released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// Ctrl-s, more typing, then "Save all" while the first save still writes: "Save all" waits for it,
// and the later text is what the file holds.
TEST_F(UnsavedChanges, SaveAllAfterASaveStillWritingEndsWithTheLaterText) {
  set_replace_step_hook(hold_the_first_save);
  struct Unhook {
    ~Unhook() { set_replace_step_hook(nullptr); }
  } unhook;
  g_hold_first = true;
  open();
  workspace().editor.update(
      t.app(), [](EditorView& editor, auto& cx) { editor.request_save_active_file(cx); });
  ASSERT_TRUE(t.run_until([&] { return g_holding.load(); }));
  {
    auto documents = state->open_documents.write();
    replace_buffer_text(documents->front(), "alpha later\n", next_buffer_revision(*state));
  }
  window->window().request_close();
  refresh();
  press("Save all");
  // Not even b.txt, after a.txt in the modal's order: "Save all" waits for the first save's end.
  EXPECT_FALSE(t.run_until([&] { return ws.read_file("project/b.txt") != "beta\n"; },
                           std::chrono::milliseconds(300)));
  g_released = true;
  ASSERT_TRUE(t.run_until([&] { return !window_open(); }));
  forget_window();
  EXPECT_EQ(ws.read_file("project/a.txt"), "alpha later\n");
  EXPECT_EQ(ws.read_file("project/b.txt"), "beta edited\n");
}

}  // namespace
}  // namespace vy::app
