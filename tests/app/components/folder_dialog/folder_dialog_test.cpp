// Our folder dialog in a headless window over real folders: where it starts, the ways it moves
// between folders, what Choose, Cancel, Escape and the backdrop answer, unreadable and missing
// folders, and its Russian texts.

#include "app/components/folder_dialog/folder_dialog.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using Answers = std::vector<std::optional<std::string>>;

// Without this a test run as root reads every folder whatever its mode. Threads started later
// (the runtime's workers) inherit it.
void give_up_file_access_override() {
  // Version 3 of this interface spreads the capability bits over two 32-bit data blocks, hence the
  // array of two. The pid 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // Picks the block, then the bit in it: CAP_DAC_OVERRIDE is 1, so block 0 and bit 1. Only the
    // effective set is cleared, which is the one the kernel checks on file access.
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  ::syscall(SYS_capset, &header, data);
}

// Each test gets its own small folder tree, app and state. A test opens the dialog with open(),
// acts through press(), type_path() or keys, and reads the result from view() and from the
// answers. The members are destroyed in reverse order, so the window and the dialog go before the
// app they live in, and the folders on disk go last.
class FolderDialogTest : public ::testing::Test {
 public:
  FolderDialogTest() {
    give_up_file_access_override();
    ws.mkdir("alpha/inner");
    ws.mkdir("Beta");
    ws.mkdir("with space");
    ws.mkdir("Проекты");
    ws.mkdir("home/projects");
    ws.write_file("notes.txt", "not a folder");
    // Puts the home folder inside the test's own tree, so the fallback to it and "~" lead to known
    // places instead of the real user's home.
    env.set("HOME", ws.path("home").string());
    EXPECT_TRUE(bind_text_input_keys(t.app()));
    t.app().set_asset_source(make_embedded_asset_source());
  }

  void open(std::optional<std::string> start) {
    // A further call replaces the window and the dialog but keeps the answers collected so far, so
    // a test that counts answers over several dialogs has to clear them itself.
    w = std::make_unique<ui::TestWindow>(
        t, ui::Size{1000, 700}, [this, start](ui::Window& window, ui::App& app) {
          dialog = FolderDialog::create(
              window, app, state, start,
              [this](std::optional<std::string> folder) { answers.push_back(std::move(folder)); });
          return ui::AnyView(dialog);
        });
    settle();
  }
  // Waits for the listing being read, then draws.
  void settle() {
    // The listing arrives asynchronously, so reading the view before this could still show the
    // previous state. A timeout here ends only settle(); the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(t.run_until([&] { return !view().loading(); }));
    w->draw_if_needed();
  }
  const FolderDialog& view() { return dialog.read(t.app()); }
  // A missing label is recorded as a failure and gives the point 0,0, so the caller carries on
  // without reading an empty result.
  ui::Point center_of(const std::string& label) {
    auto found = w->find_by_text(label);
    EXPECT_TRUE(found) << label;
    return found ? found->center() : ui::Point{};
  }
  void press(const std::string& label, int clicks = 1) {
    // The point is taken once, before any event, so the press and the release land on the same
    // spot even if the press changes what is drawn.
    const ui::Point at = center_of(label);
    w->mouse_move(at);
    // The event is sent directly because it carries the click count: 2 makes it a double press,
    // which opens a row instead of selecting it.
    w->window().dispatch_mouse_down({ui::MouseButton::Left, at, {}, clicks});
    w->mouse_up(at);
    settle();
  }
  // Into the path field, over what it shows, then Enter.
  void type_path(const std::string& path) {
    auto field = w->find_by_id("folder-dialog-path");
    ASSERT_TRUE(field);
    w->click(field->center());
    // Selects the shown path so that the typed text replaces it instead of being added to it.
    w->key("ctrl-a");
    w->type(path);
    w->key("enter");
    settle();
  }
  // Called before the answers are checked, so that work still queued in the app, including a
  // possible second answer, has run.
  void run_effects() { t.run_pending(); }

  test::TempWorkspace ws{"vy-folder-dialog"};
  test::ScopedEnv env;
  ui::TestApp t;
  std::shared_ptr<AppState> state =
      std::make_shared<AppState>(std::make_shared<Runtime>(1), unwired_job_launcher(),
                                 std::make_shared<MemoryCredentialStore>());
  ui::Entity<FolderDialog> dialog;
  std::unique_ptr<ui::TestWindow> w;
  Answers answers;
};

TEST_F(FolderDialogTest, ListsTheStartFoldersSubfoldersByName) {
  open(ws.root().string());
  EXPECT_EQ(view().folder(), ws.root());
  // Case is ignored: "alpha" comes before "Beta", which plain byte order would put first. The
  // Cyrillic name follows the Latin ones, and the file "notes.txt" is left out.
  EXPECT_EQ(view().subfolders(),
            (std::vector<std::string>{"alpha", "Beta", "home", "with space", "Проекты"}));
  EXPECT_EQ(view().path_input().read(t.app()).content(), ws.root().string());
  for (const char* name : {"alpha", "Beta", "with space", "Проекты"}) {
    EXPECT_TRUE(w->find_by_text(name)) << name;
  }
  EXPECT_FALSE(w->find_by_text("notes.txt"));
  // The window's dialog card: fixed size, centred.
  auto card = w->find_by_id("folder-dialog-card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->bounds.size.width, FolderDialog::kWidth);
  EXPECT_EQ(card->bounds.size.height, FolderDialog::kHeight);
  EXPECT_EQ(card->bounds.left(), (1000 - FolderDialog::kWidth) / 2);
}

TEST_F(FolderDialogTest, AStartThatIsNoFolderOpensTheHomeFolder) {
  struct Case {
    std::optional<std::string> start;
    fs::path folder;
  };
  // A relative start is not looked up from the working folder but falls back to home, while "~" is
  // expanded. The last case also checks that the trailing slash is dropped, since as paths
  // "alpha/" and "alpha" are not equal.
  const Case cases[] = {
      {std::nullopt, ws.path("home")},
      {"", ws.path("home")},
      {ws.path("missing").string(), ws.path("home")},
      {ws.path("notes.txt").string(), ws.path("home")},
      {"relative/folder", ws.path("home")},
      {"~/projects", ws.path("home/projects")},
      {ws.path("alpha").string() + "/", ws.path("alpha")},
  };
  for (const Case& c : cases) {
    open(c.start);
    EXPECT_EQ(view().folder(), c.folder) << c.start.value_or("(none)");
  }
}

TEST_F(FolderDialogTest, MovesBetweenFolders) {
  open(ws.root().string());
  // A typed path, relative to the shown folder, then an absolute one; Enter goes there.
  type_path("alpha");
  EXPECT_EQ(view().folder(), ws.path("alpha"));
  EXPECT_EQ(view().subfolders(), (std::vector<std::string>{"inner"}));
  // The blanks around the path are trimmed; otherwise the leading ones would make it a relative
  // path.
  type_path("  " + ws.path("Beta").string() + " ");
  EXPECT_EQ(view().folder(), ws.path("Beta"));
  // "..".
  press("..");
  EXPECT_EQ(view().folder(), ws.root());
  // A double press opens a row.
  press("with space", 2);
  EXPECT_EQ(view().folder(), ws.path("with space"));
  EXPECT_EQ(view().path_input().read(t.app()).content(), ws.path("with space").string());
  press("..");
  // A press selects a row, Enter opens it.
  press("Проекты");
  // The index counts the subfolders from 0, without the ".." row: alpha, Beta, home, with space,
  // Проекты.
  EXPECT_EQ(view().selected(), 4u);
  // Selecting alone does not move; the folder changes only after the Enter below.
  EXPECT_EQ(view().folder(), ws.root());
  w->key("enter");
  settle();
  EXPECT_EQ(view().folder(), ws.path("Проекты"));
  EXPECT_TRUE(answers.empty());
}

// Up and Down in the path field highlight a row: Enter opens the highlighted row, not the folder
// the field names; typing in the field drops the highlight, and Enter goes to the typed path.
TEST_F(FolderDialogTest, EnterInThePathFieldOpensTheRowTheArrowsHighlighted) {
  open(ws.root().string());
  auto field = w->find_by_id("folder-dialog-path");
  ASSERT_TRUE(field);
  w->click(field->center());
  w->key("down");
  // With nothing highlighted the first Down goes to row 0, so the second one reaches row 1,
  // "Beta".
  w->key("down");
  EXPECT_EQ(view().selected(), 1u);
  // Up and then Down end on row 1 again, which shows that the arrows work both ways before Enter
  // opens the row.
  w->key("up");
  w->key("down");
  w->key("enter");
  settle();
  EXPECT_EQ(view().folder(), ws.path("Beta"));

  press("..");
  w->click(field->center());
  w->key("down");
  // The new listing starts without a highlight, so one Down gives row 0. The typing below needs a
  // highlight to drop.
  ASSERT_EQ(view().selected(), 0u);
  w->key("ctrl-a");
  w->type("with space");
  // Were the row still highlighted, Enter would open "alpha" instead of the typed folder.
  EXPECT_EQ(view().selected(), std::nullopt);
  w->key("enter");
  settle();
  EXPECT_EQ(view().folder(), ws.path("with space"));
  EXPECT_TRUE(answers.empty());
}

TEST_F(FolderDialogTest, EachWayOutAnswersOnce) {
  struct Case {
    const char* name;
    // Takes the fixture as an argument, as the cases are built before the dialog they act on is
    // opened.
    std::function<void(FolderDialogTest&)> act;
    std::optional<std::string> answer;
  };
  const std::string root = ws.root().string();
  const Case cases[] = {
      {"Choose the shown folder", [](FolderDialogTest& f) { f.press("Choose"); }, root},
      {"Choose a selected row",
       [](FolderDialogTest& f) {
         f.press("Beta");
         f.press("Choose");
       },
       root + "/Beta"},
      {"Cancel", [](FolderDialogTest& f) { f.press("Cancel"); }, std::nullopt},
      {"Escape in the path field", [](FolderDialogTest& f) { f.w->key("escape"); }, std::nullopt},
      {"Escape in the list",
       [](FolderDialogTest& f) {
         f.press("alpha");
         f.w->key("escape");
       },
       std::nullopt},
      {"the backdrop",
       [](FolderDialogTest& f) {
         // A point near the window's corner, outside the centred card.
         f.w->click({20, 20});
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    // open() keeps earlier answers, so without this the count would include those of the cases
    // before.
    answers.clear();
    open(root);
    c.act(*this);
    run_effects();
    // Comparing the whole list checks the number and the value together. One empty answer, meaning
    // cancelled, is different from an empty list, meaning no answer yet.
    EXPECT_EQ(answers, (Answers{c.answer})) << c.name;
    EXPECT_TRUE(view().finished()) << c.name;
    // Nothing is drawn any more, and nothing answers again.
    EXPECT_FALSE(w->find_by_text("Choose")) << c.name;
    w->key("escape");
    run_effects();
    EXPECT_EQ(answers.size(), 1u) << c.name;
  }
}

TEST_F(FolderDialogTest, APressOnTheCardDoesNotCancel) {
  open(ws.root().string());
  auto card = w->find_by_id("folder-dialog-card");
  ASSERT_TRUE(card);
  // Four pixels inside the card's top left corner, so the press lands on the card and must not
  // reach the backdrop behind it.
  w->click({card->bounds.left() + 4, card->bounds.top() + 4});
  run_effects();
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(view().finished());
}

TEST_F(FolderDialogTest, SaysWhenAFolderCannotBeReadOrIsMissing) {
  const fs::path locked = ws.mkdir("locked");
  // Mode 0 denies reading even to the owner, once the capabilities that override file modes are
  // given up.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  open(locked.string());
  EXPECT_EQ(view().problem(), FolderListingProblem::Unreadable);
  EXPECT_TRUE(w->find_by_text("This folder cannot be read."));
  press("..");
  EXPECT_FALSE(w->find_by_text("This folder cannot be read."));
  // Relative to the workspace root that ".." led to. The dialog shows the problem for the typed
  // path instead of staying silently where it was.
  type_path("gone");
  EXPECT_EQ(view().problem(), FolderListingProblem::Missing);
  EXPECT_TRUE(w->find_by_text("There is no folder at this path."));
  // A folder that is not there is not an answer.
  press("Choose");
  run_effects();
  EXPECT_TRUE(answers.empty());
  ::chmod(locked.c_str(), 0700);
}

TEST_F(FolderDialogTest, SpeaksTheUiLocale) {
  struct Case {
    std::string locale;
    std::vector<std::string> texts;
  };
  // Only the exact "ru-RU" gives Russian texts; the bare "ru" falls back to English.
  const Case cases[] = {
      {"ru-RU", {"Выберите папку", "Выбрать", "Отмена", ".."}},
      {"ru", {"Choose a folder", "Choose", "Cancel", ".."}},
      {"en", {"Choose a folder", "Choose", "Cancel", ".."}},
  };
  for (const Case& c : cases) {
    // Set before the dialog is opened, so each case draws a new dialog under its own locale.
    state->provider_settings.write()->locale = c.locale;
    open(ws.path("home/projects").string());
    for (const std::string& text : c.texts) EXPECT_TRUE(w->find_by_text(text)) << c.locale;
  }
  state->provider_settings.write()->locale = "ru-RU";
  open(ws.path("home/projects").string());
  // "home/projects" has no subfolders, so the list shows this text in place of rows.
  EXPECT_TRUE(w->find_by_text("Нет вложенных папок"));
}

}  // namespace
}  // namespace vy::app
