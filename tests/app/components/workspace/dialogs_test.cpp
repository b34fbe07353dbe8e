// The create project, chat history and model selection dialogs.
#include <gtest/gtest.h>

#include "app/state/chat/chat_thread_ops.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

// Presses buttons in a headless workspace window and checks what the dialogs write into shared
// state, input fields and saved settings. Flags in the state show the dialogs, so a test sets one
// before open() or follows the write with refresh(), and reads the same flag to see a dialog
// close. Folder picks go through a scripted picker: a click records the start folder in
// picker->starts, picker->answer() supplies the result, and settle_pick() lets it arrive before
// its effect is checked.
class Dialogs : public WorkspaceWindowTest {
 protected:
  ChatThread thread(std::string id, std::string title, std::size_t messages) {
    ChatThread t;
    t.id = std::move(id);
    t.title = std::move(title);
    // Threads belong to the test folder by default; a test that wants a foreign one overwrites the
    // root afterwards.
    t.workspace_root = path_text(folder.path());
    // Empty messages will do, since the history rows are checked for their count and not their
    // content.
    t.messages.resize(messages);
    return t;
  }
};

TEST_F(Dialogs, CreateDialogTextsStayEnglishOnlyInTheEyebrow) {
  state->provider_settings.write()->locale = "ru-RU";
  *state->create_project_modal.write() = true;
  set_workspace(folder.path());
  open();
  for (const char* text : {"PROJECT", "Создать пустой проект", "Куда создать проект",
                           "Выбрать папку", "Название проекта", "Отмена"}) {
    EXPECT_TRUE(shows(text)) << text;
  }
  // The eyebrow has to stay "PROJECT" under ru-RU while the texts around it are translated.
  EXPECT_FALSE(shows("ПРОЕКТ"));
}

TEST_F(Dialogs, ChooseFolderStartsAtTheTypedFolderAndFillsTheParentField) {
  testing::ScopedEnv home;
  // A fixed HOME makes the expansion of "~" predictable on every machine.
  home.set("HOME", "/home/tester");
  struct Case {
    const char* typed;
    std::optional<std::string> start;
  };
  // Empty text starts the pick in the current directory, and outer spaces are trimmed. "~" expands
  // alone or before a slash, while "~other" is passed on as typed.
  const Case cases[] = {
      {"", path_text(std::filesystem::current_path())},
      {"  /srv/projects  ", "/srv/projects"},
      {"~", "/home/tester"},
      {"~/code", "/home/tester/code"},
      {"~other", "~other"},
  };
  *state->create_project_modal.write() = true;
  open();
  for (const Case& c : cases) {
    workspace().parent_dir_input.update(
        t.app(), [&](TextInput& in, ui::Context<TextInput>& cx) { in.set_text(c.typed, cx); });
    window->click(center_of_text("Choose folder"));
    ASSERT_FALSE(picker->starts.empty());
    EXPECT_EQ(picker->starts.back(), c.start) << c.typed;
    // Each pick is answered before the next case begins, so one pending pick never meets another.
    picker->answer(FolderPickAnswer::Kind::Cancelled);
    ASSERT_TRUE(settle_pick());
    // Trimming and expansion apply to the start folder only: "  /srv/projects  " keeps its spaces
    // in the field and "~" stays "~".
    EXPECT_EQ(input_text(workspace().parent_dir_input), c.typed) << "a cancel changes nothing";
  }
  // The name is filled in beforehand to show that a chosen folder touches the parent field alone.
  workspace().project_name_input.update(
      t.app(), [](TextInput& in, ui::Context<TextInput>& cx) { in.set_text("demo", cx); });
  window->click(center_of_text("Choose folder"));
  picker->answer(FolderPickAnswer::Kind::Chosen, "/srv/Мои проекты");
  ASSERT_TRUE(settle_pick());
  window->draw_if_needed();
  const TextInput& parent = workspace().parent_dir_input.read(t.app());
  EXPECT_EQ(parent.content(), "/srv/Мои проекты");
  // The caret is a byte offset: this path has 16 characters but takes 26 bytes in UTF-8.
  EXPECT_EQ(parent.model().caret(), parent.content().size()) << "caret at the end";
  EXPECT_EQ(input_text(workspace().project_name_input), "demo");
  EXPECT_TRUE(*state->create_project_modal.read()) << "the dialog stays open";
}

TEST_F(Dialogs, CancelAndCloseKeepTheTypedTexts) {
  *state->create_project_modal.write() = true;
  open();
  // The click gives the field the focus that the typed text needs.
  window->click(center_of("project-name-box"));
  window->type("my-app");
  window->click(center_of_text("Cancel"));
  EXPECT_FALSE(*state->create_project_modal.read());
  *state->create_project_modal.write() = true;
  refresh();
  // The toolbar's close button draws the same sign, so the dialog's own is found as the last one
  // drawn.
  window->click(center_of_last_text("×"));
  EXPECT_FALSE(*state->create_project_modal.read());
  EXPECT_EQ(input_text(workspace().project_name_input), "my-app");
}

TEST_F(Dialogs, AnUnavailablePickerLeavesThePickToTheOwnDialog) {
  // The space and the Cyrillic letters check that the path survives the trip from field to dialog
  // and back.
  const std::filesystem::path parent = folder.path() / "Мои проекты";
  std::filesystem::create_directories(parent / "chosen");
  *state->create_project_modal.write() = true;
  open();
  workspace().parent_dir_input.update(t.app(), [&](TextInput& in, ui::Context<TextInput>& cx) {
    in.set_text(path_text(parent), cx);
  });
  window->click(center_of_text("Choose folder"));
  // Unlike Cancelled, this answer does not end the pick: the workspace opens its own folder dialog
  // instead.
  picker->answer(FolderPickAnswer::Kind::Unavailable);
  ASSERT_TRUE(settle_pick());
  ASSERT_TRUE(workspace().own_folder_dialog);
  // This handle is a copy, so the dialog can still be read through it whatever the workspace does
  // with its own.
  const ui::Entity<FolderDialog> dialog = *workspace().own_folder_dialog;
  EXPECT_EQ(dialog.read(t.app()).folder(), parent) << "our dialog starts where the pick did";
  // The dialog lies over the create dialog: its buttons take the presses.
  ASSERT_TRUE(t.run_until([&] { return !dialog.read(t.app()).loading(); }));
  window->draw_if_needed();
  EXPECT_EQ(dialog.read(t.app()).subfolders(), std::vector<std::string>{"chosen"});
  window->click(center_of_text("Choose"));
  window->draw_if_needed();
  EXPECT_FALSE(workspace().own_folder_dialog) << "the answered dialog is gone";
  // Nothing was selected in the list, so the dialog answers with the folder it shows, not with its
  // subfolder "chosen".
  EXPECT_EQ(input_text(workspace().parent_dir_input), path_text(parent));
  EXPECT_TRUE(*state->create_project_modal.read()) << "the create dialog stays open";
}

TEST_F(Dialogs, OpenProjectPicksWithoutAStartFolderAndOpensTheChoice) {
  *state->project_menu_open.write() = true;
  open();
  window->click(center_of_text("Open project"));
  ASSERT_EQ(picker->starts.size(), 1u);
  // With no workspace open there is no folder to suggest, and the picker gets none.
  EXPECT_EQ(picker->starts[0], std::nullopt);
  EXPECT_FALSE(*state->project_menu_open.read());
  // Frames go on while the picker waits.
  const std::uint64_t frames = window->window().frame_count();
  *state->palette_open.write() = true;
  refresh();
  // The pick is still unanswered here, so a new frame shows that waiting for it does not block the
  // window.
  EXPECT_GT(window->window().frame_count(), frames);
  picker->answer(FolderPickAnswer::Kind::Chosen, path_text(folder.path()));
  ASSERT_TRUE(settle_pick());
  EXPECT_EQ(state->workspace.read()->workspace_root, folder.path());
  // With a workspace open the pick starts at its root.
  *state->palette_open.write() = false;
  *state->project_menu_open.write() = true;
  // The palette is closed again before the menu is pressed, and both writes need this redraw.
  refresh();
  window->click(center_of_text("Open existing project"));
  ASSERT_EQ(picker->starts.size(), 2u);
  EXPECT_EQ(picker->starts[1], path_text(folder.path()));
}

TEST_F(Dialogs, AnAnswerAfterTheWindowClosedIsDropped) {
  open();
  window->click(center_of_text("Open project"));
  // A weak handle lets the test watch the view without keeping it alive.
  ui::WeakEntity<WorkspaceView> weak = view.downgrade();
  close_window();
  picker->answer(FolderPickAnswer::Kind::Chosen, path_text(folder.path()));
  // The condition is never true, so this simply runs the loop for 20 ms and gives the late answer
  // time to do harm.
  t.run_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_FALSE(weak.upgrade());
  EXPECT_FALSE(state->workspace.read()->workspace_root);
}

TEST_F(Dialogs, HistoryListsTheWorkspacesThreadsAndMarksTheActiveOne) {
  set_workspace(folder.path());
  ChatThread other = thread("chat-3", "Elsewhere", 2);
  // A different root keeps this thread out of the list, although it is stored first.
  other.workspace_root = "/another/project";
  ChatThread first = thread("chat-1", "Fix the parser", 1);
  first.updated_at_ms = 20;
  ChatThread second = thread("chat-2", "A very long title that is shown exactly as stored here", 5);
  // The older thread is stored ahead of the newer one, so only sorting by update time can put "Fix
  // the parser" on top.
  second.updated_at_ms = 10;
  *state->chat_threads.write() = {other, second, first};
  *state->active_thread_id.write() = "chat-2";
  *state->chat_history_modal.write() = true;
  *state->model_picker_modal.write() = true;
  *state->model_picker_modal.write() = false;
  open();
  EXPECT_TRUE(shows("New chat"));
  // The count has no singular form: one message reads "1 messages".
  EXPECT_TRUE(shows("1 messages"));
  EXPECT_TRUE(shows("5 messages"));
  EXPECT_FALSE(shows("Elsewhere"));
  EXPECT_TRUE(shows("A very long title that is shown exactly as stored here"));
  // The chat panel's thread bar shows the active title too; the dialog's row is drawn last.
  EXPECT_LT(window->find_all_by_text("Fix the parser").back().bounds.top(),
            window->find_all_by_text("A very long title that is shown exactly as stored here")
                .back()
                .bounds.top());
  *state->model_picker_modal.write() = true;
  // The model picker's flag was set without a redraw, so the frame still shows the history alone.
  // Choosing a thread must clear both flags.
  window->click(center_of_text("Fix the parser"));
  EXPECT_EQ(*state->active_thread_id.read(), "chat-1");
  EXPECT_FALSE(*state->chat_history_modal.read());
  EXPECT_FALSE(*state->model_picker_modal.read());
}

TEST_F(Dialogs, HistoryWithoutAWorkspaceAndNewChat) {
  *state->chat_history_modal.write() = true;
  open();
  EXPECT_TRUE(shows("New chat"));
  EXPECT_TRUE(has("assistant-history-modal-body"));
  window->click(center_of_text("New chat"));
  EXPECT_FALSE(*state->chat_history_modal.read());
  EXPECT_EQ(*state->status_text.read(), "Started a new chat");
  // A new chat clears the active id; it does not point it at a freshly made thread.
  EXPECT_FALSE(*state->active_thread_id.read());
}

// The chat panel draws the history button and the model chip, and the workspace draws their
// dialogs: one press opens each, at the smallest window and a large one, and Escape closes it.
TEST_F(Dialogs, TheChatPanelsButtonsOpenTheirDialogsOnTheFirstPressAndEscapeClosesThem) {
  struct Case {
    const char* button;  // the text pressed (the last drawn: the chat panel's)
    const char* shown;   // a text only the dialog draws
    // A pointer to the lock lets one loop check two different flags after each press.
    RwLock<bool>* flag;
  };
  set_workspace(folder.path());
  for (ui::Size size : {ui::Size{1024, 700}, ui::Size{1920, 1080}}) {
    SCOPED_TRACE(size.width);
    open(size);
    for (const Case& c : {Case{"\u25F7", "New chat", &state->chat_history_modal},
                          Case{"\u25BE", "DeepSeek", &state->model_picker_modal}}) {
      SCOPED_TRACE(c.button);
      // If the text were already on screen, finding it after the press would prove nothing.
      ASSERT_FALSE(shows(c.shown));
      window->click(center_of_last_text(c.button));
      EXPECT_TRUE(*c.flag->read());
      EXPECT_TRUE(shows(c.shown)) << "the dialog is drawn after the first press";
      window->key("escape");
      EXPECT_FALSE(*c.flag->read());
      EXPECT_FALSE(shows(c.shown));
    }
    // Each size gets a window of its own, so this one is closed before the next open().
    close_window();
  }
}

TEST_F(Dialogs, ModelTabsAndRows) {
  struct Case {
    std::vector<AllowedModel> models;
    ProviderKind current;
    const char* tab;
    ProviderKind kind_after;
    const char* model_after;
  };
  // A tab picks the first allowed model of its provider, or a built-in default when the list has
  // none. The last case shows it does so even for the current provider: "ds-b" becomes "ds-a".
  const Case cases[] = {
      {{}, ProviderKind::DeepSeek, "DeepSeek", ProviderKind::DeepSeek, "deepseek-chat"},
      {{}, ProviderKind::Ollama, "Ollama", ProviderKind::Ollama, "llama3.1"},
      {{{ProviderKind::Ollama, "qwen"}, {ProviderKind::Ollama, "phi"}},
       ProviderKind::DeepSeek,
       "Ollama",
       ProviderKind::Ollama,
       "qwen"},
      {{{ProviderKind::DeepSeek, "ds-a"}, {ProviderKind::DeepSeek, "ds-b"}},
       ProviderKind::DeepSeek,
       "DeepSeek",
       ProviderKind::DeepSeek,
       "ds-a"},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model_after);
    *state->allowed_models.write() = c.models;
    state->provider_settings.write()->kind = c.current;
    // The model is reset in each pass, because the previous case's choice would otherwise carry
    // over.
    state->provider_settings.write()->model = "ds-b";
    *state->model_picker_modal.write() = true;
    refresh();
    // The note appears when no allowed model belongs to the current provider. Looking at the first
    // entry is enough, since no list in the table mixes providers.
    EXPECT_EQ(shows("The server has not returned any models for the current account yet."),
              c.models.empty() || c.models[0].provider != c.current);
    window->click(center_of_text(c.tab));
    EXPECT_EQ(state->provider_settings.read()->kind, c.kind_after);
    EXPECT_EQ(state->provider_settings.read()->model, c.model_after);
    // The choice must reach the saved settings as well as the state in memory.
    EXPECT_EQ(on_disk(keys::kProviderModel), c.model_after);
    EXPECT_EQ(*state->status_text.read(), std::string("Selected model ") + c.model_after);
    EXPECT_TRUE(*state->model_picker_modal.read()) << "a tab keeps the dialog open";
  }
}

TEST_F(Dialogs, ModelRowsSelectByteForByteAndARowClosesTheDialog) {
  *state->allowed_models.write() = {{ProviderKind::DeepSeek, "Chat"},
                                    {ProviderKind::DeepSeek, "chat"},
                                    {ProviderKind::DeepSeek, "chat"},
                                    {ProviderKind::Ollama, "llama3.1"}};
  state->provider_settings.write()->model = "chat";
  *state->model_picker_modal.write() = true;
  *state->status_text.write() = "before";
  open();
  const ThemePalette& p = theme_palette("dark");
  // Rows are limited to the current provider, while the tabs offer the other one too.
  EXPECT_FALSE(shows("llama3.1"));
  EXPECT_TRUE(shows("Ollama"));
  // Names are compared with case, so "Chat" is not marked, and both copies of "chat" are.
  const std::vector<bool> selected = {false, true, true};
  for (std::size_t i = 0; i < selected.size(); ++i) {
    auto row = window->find_by_id("model-row-" + std::to_string(i));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->style.border_color == ui::rgb(p.accent), selected[i]) << i;
  }
  window->click(center_of("model-row-0"));
  EXPECT_EQ(state->provider_settings.read()->model, "Chat");
  EXPECT_EQ(on_disk(keys::kProviderModel), "Chat");
  EXPECT_FALSE(*state->model_picker_modal.read());
  // A row leaves the status text alone, whereas a tab announces its model there; the "before"
  // written earlier would show a change.
  EXPECT_EQ(*state->status_text.read(), "before");
  // The provider is saved along with the model although only the model changed.
  EXPECT_EQ(on_disk(keys::kProviderKind), "deepseek");
}

TEST_F(Dialogs, RussianModelDialog) {
  state->provider_settings.write()->locale = "ru-RU";
  *state->model_picker_modal.write() = true;
  open();
  for (const char* text : {"ASSISTANT", "Выбор модели", "DeepSeek",
                           "Для текущего аккаунта сервер пока не вернул список моделей."}) {
    EXPECT_TRUE(shows(text)) << text;
  }
  // The list is empty, so the tab falls back to the default model, and the status text follows the
  // Russian locale.
  window->click(center_of_text("DeepSeek"));
  EXPECT_EQ(*state->status_text.read(), "Выбрана модель deepseek-chat");
}

}  // namespace
}  // namespace vy::app
