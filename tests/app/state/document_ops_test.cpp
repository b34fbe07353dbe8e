// Open documents: closing and focus, dirty refusal, navigation, and the open/reload job requests.

#include <gtest/gtest.h>

#include "app/state/document_ops.h"
#include "app/state/recording_launcher.h"
#include "app/state/review_state.h"
#include "app/state/workspace_ops.h"

namespace vy::app {
namespace {

using testing::StateFixture;

// Puts clean documents straight into the state without going through an open job. It does not set
// the active file, so tests that need one set it themselves.
void open_documents(AppState& s, const std::vector<std::string>& paths) {
  auto documents = s.open_documents.write();
  for (const auto& path : paths) documents->push_back(OpenDocument{path, "t", "t", false});
}

TEST(DocumentOps, CloseFocusTable) {
  struct Case {
    std::string name;
    std::vector<std::string> tabs;
    std::optional<std::string> active;
    std::string close;
    std::optional<std::string> focused;
    std::string status;
  };
  // Closing the active tab focuses its left neighbour, or the right one when it was first: of a,
  // b, c, closing b gives a and closing a gives b. Closing another tab leaves the focus alone, and
  // with no focus left the status names only the closed file.
  const std::vector<Case> cases = {
      {"middle_active", {"a", "b", "c"}, "b", "b", "a", "Closed b; focused a"},
      {"first_active", {"a", "b", "c"}, "a", "a", "b", "Closed a; focused b"},
      {"last_active", {"a", "b", "c"}, "c", "c", "b", "Closed c; focused b"},
      {"only_tab", {"a"}, "a", "a", std::nullopt, "Closed a"},
      {"inactive_tab", {"a", "b", "c"}, "c", "a", "c", "Closed a; focused c"},
      {"inactive_without_active", {"a", "b"}, std::nullopt, "a", std::nullopt, "Closed a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture f;
    // Supplies the root and the generation 1 that the close request and the saved session are
    // checked against below.
    start_open_workspace(f.state, "/ws");
    open_documents(*f.state, c.tabs);
    *f.state->active_file.write() = c.active;
    // Read after the setup, so only close_file can account for the rise.
    const auto ui_before = f.state->ui_revision.load();
    close_file(f.state, c.close);
    EXPECT_EQ(*f.state->active_file.read(), c.focused);
    EXPECT_EQ(*f.state->status_text.read(), c.status);
    EXPECT_EQ(f.state->open_documents.read()->size(), c.tabs.size() - 1);
    EXPECT_GT(f.state->ui_revision.load(), ui_before);
    ASSERT_EQ(f.launcher->closes.size(), 1U);
    EXPECT_EQ(f.launcher->closes[0].path, c.close);
    EXPECT_EQ(f.launcher->closes[0].generation, 1U);
    // The session on disk must follow the new focus, so that it does not name a file that was just
    // closed.
    EXPECT_EQ(f.on_disk(keys::kSession),
              persisted_session_to_json(PersistedSession{"/ws", c.focused}));
    EXPECT_TRUE(f.state->nav_back.read()->empty()) << "a closed file is not a place to go back to";
  }
}

TEST(DocumentOps, ClosingTheActiveFileSelectsTheNewlyFocusedOneInTheReview) {
  struct Case {
    std::string name;
    std::vector<std::string> proposed;
    std::string selected_before;
    std::string active;
    std::string close;
    std::string selected_after;
  };
  // In the first row closing b focuses a, and the selection moves from c to a. In the second the
  // active file stays c, so the selection stays on b although the two differ. In the third closing
  // a focuses b, which the proposal does not contain, so c stays selected.
  const std::vector<Case> cases = {
      {"active_closed", {"a", "b", "c"}, "c", "b", "b", "a"},
      {"inactive_closed", {"a", "b", "c"}, "b", "c", "a", "b"},
      {"focused_file_not_proposed", {"a", "c"}, "c", "a", "a", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture f;
    start_open_workspace(f.state, "/ws");
    open_documents(*f.state, {"a", "b", "c"});
    std::vector<ProposalFile> files;
    for (const std::string& path : c.proposed) {
      ProposalFile file;
      file.path = path;
      files.push_back(std::move(file));
    }
    set_review_proposal(*f.state, "request", "summary", std::move(files));
    // Comes after the proposal is set, because the selection names one of its files.
    select_review_file(*f.state, c.selected_before);
    *f.state->active_file.write() = c.active;
    close_file(f.state, c.close);
    EXPECT_EQ(f.state->review.read()->selected_file, c.selected_after);
  }
}

TEST(DocumentOps, DirtyDocumentIsNotClosedAndUnknownPathOnlyClosesTheServerDocument) {
  StateFixture f;
  AppState& s = *f.state;
  open_documents(s, {"a"});
  s.open_documents.write()->push_back(OpenDocument{"b", "edited", "saved", true});
  *s.active_file.write() = "b";
  close_file(f.state, "b");
  EXPECT_EQ(*s.status_text.read(),
            "File b has unsaved changes. Save or reload the file before closing");
  EXPECT_EQ(s.open_documents.read()->size(), 2U);
  EXPECT_EQ(*s.active_file.read(), "b");
  // The refusal happens before the launcher is asked for anything, so the server document stays
  // open too.
  EXPECT_TRUE(f.launcher->closes.empty());

  // The locale is looked up on each call, so the same refusal now comes in Russian.
  s.provider_settings.write()->locale = "ru-RU";
  close_file(f.state, "b");
  EXPECT_EQ(
      *s.status_text.read(),
      "Файл b содержит несохранённые изменения. Сохрани или перезагрузи файл перед закрытием");

  const auto ui_before = s.ui_revision.load();
  // The launcher still gets a close request for a path without a tab, but the tabs and the UI
  // revision do not change.
  close_file(f.state, "never-open");
  EXPECT_EQ(f.launcher->closes.size(), 1U);
  EXPECT_EQ(s.open_documents.read()->size(), 2U);
  EXPECT_EQ(s.ui_revision.load(), ui_before);
  // Neither the two refusals nor the unknown path may write a session.
  EXPECT_FALSE(f.on_disk(keys::kSession));
}

TEST(DocumentOps, BackAndForwardThroughActiveFileChanges) {
  StateFixture f;
  AppState& s = *f.state;
  start_open_workspace(f.state, "/ws");
  open_documents(s, {"a", "b", "c"});
  // No file was active before, so this first change records nothing. The change to b then records
  // a, and the change to c records b.
  set_active_file(f.state, "a");
  set_active_file(f.state, "b");
  change_active_file(s, "c");     // as the open jobs do
  set_active_file(f.state, "c");  // the same file again: nothing recorded
  EXPECT_EQ(*s.nav_back.read(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*s.status_text.read(), "Focused c");

  // Each step back takes the last entry of the back stack and puts the file being left on the
  // forward stack. From c the two steps leave c, then b there, with the next file to go forward to
  // at the end.
  navigate_back(f.state);
  EXPECT_EQ(*s.active_file.read(), "b");
  navigate_back(f.state);
  EXPECT_EQ(*s.active_file.read(), "a");
  EXPECT_TRUE(s.nav_back.read()->empty());
  EXPECT_EQ(*s.nav_forward.read(), (std::vector<std::string>{"c", "b"}));
  const std::string status = *s.status_text.read();
  navigate_back(f.state);  // empty: nothing happens
  EXPECT_EQ(*s.active_file.read(), "a");
  EXPECT_EQ(*s.status_text.read(), status);

  navigate_forward(f.state);
  EXPECT_EQ(*s.active_file.read(), "b");
  EXPECT_EQ(*s.status_text.read(), "Focused b");
  EXPECT_EQ(*s.nav_back.read(), std::vector<std::string>{"a"});
  // Moving through the history saves the session as well, not only a direct change of the active
  // file.
  EXPECT_EQ(f.on_disk(keys::kSession), R"({"workspace_root":"/ws","active_file":"b"})");

  // A new change of the active file empties the forward stack.
  set_active_file(f.state, "a");
  EXPECT_TRUE(s.nav_forward.read()->empty());
  EXPECT_EQ(*s.nav_back.read(), (std::vector<std::string>{"a", "b"}));

  // Going back to a file closed meanwhile: refused, and the current file has moved forward.
  {
    auto documents = s.open_documents.write();
    // The documents were opened in the order a, b, c, so index 1 is b, the file on top of the back
    // stack.
    documents->erase(documents->begin() + 1);
  }
  // The forward stack was emptied just above, so the single a found there afterwards comes from
  // this refused step.
  navigate_back(f.state);
  EXPECT_EQ(*s.status_text.read(), "File is not open: b");
  EXPECT_EQ(*s.active_file.read(), "a");
  EXPECT_EQ(*s.nav_forward.read(), std::vector<std::string>{"a"});
}

TEST(DocumentOps, SetActiveFileRefusesPathsThatAreNotOpen) {
  StateFixture f;
  set_active_file(f.state, "x.ts");
  EXPECT_EQ(*f.state->status_text.read(), "File is not open: x.ts");
  EXPECT_FALSE(*f.state->active_file.read());
  EXPECT_EQ(f.state->ui_revision.load(), 2U);
}

TEST(DocumentOps, OpenAndReloadRequestTheirJobsOnlyWithAWorkspace) {
  StateFixture f;
  AppState& s = *f.state;
  // Without a workspace there is no root to resolve against, so the call ends with a status
  // message and no job is requested.
  open_path(f.state, "a.ts");
  EXPECT_EQ(*s.status_text.read(), "Cannot resolve a.ts");
  s.provider_settings.write()->locale = "ru-RU";
  start_file_reload(f.state, "a.ts");
  EXPECT_EQ(*s.status_text.read(), "Не удалось разрешить путь a.ts");
  EXPECT_TRUE(f.launcher->file_opens.empty());
  EXPECT_TRUE(f.launcher->reloads.empty());

  start_open_workspace(f.state, "/ws");
  open_path(f.state, "src/a.ts");
  // Line and column go into the job and the cursor unchanged, with no shift between counting from
  // 0 and from 1.
  open_file_at(f.state, "src/b.ts", 41, 7);
  start_file_reload(f.state, "src/a.ts");
  ASSERT_EQ(f.launcher->file_opens.size(), 2U);
  // The relative path is joined to the workspace root here, before the job is launched.
  EXPECT_EQ(f.launcher->file_opens[0].absolute, std::filesystem::path("/ws/src/a.ts"));
  EXPECT_EQ(f.launcher->file_opens[0].generation, 1U);
  // The job carries the language chosen when it was requested; the locale was set to Russian above
  // and opening the workspace did not reset it.
  EXPECT_TRUE(f.launcher->file_opens[0].russian);
  EXPECT_FALSE(f.launcher->file_opens[0].line);
  EXPECT_EQ(f.launcher->file_opens[1].path, "src/b.ts");
  EXPECT_EQ(f.launcher->file_opens[1].line, 41U);
  EXPECT_EQ(f.launcher->file_opens[1].column, 7U);
  // The launcher only records jobs, so the cursor must have been set by the request itself and not
  // by a finished open.
  EXPECT_EQ(*s.editor_cursor.read(), (EditorCursor{"src/b.ts", 41, 7}));
  ASSERT_EQ(f.launcher->reloads.size(), 1U);
  EXPECT_EQ(f.launcher->reloads[0].absolute, std::filesystem::path("/ws/src/a.ts"));
  EXPECT_EQ(f.launcher->reloads[0].path, "src/a.ts");
}

}  // namespace
}  // namespace vy::app
