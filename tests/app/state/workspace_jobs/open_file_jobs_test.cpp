// Opening and reloading files: the jobs run directly (and once through the state operations), the
// fake server standing in for the rust server.

#include <gtest/gtest.h>

#include "app/state/document_ops.h"
#include "app/state/open_file_jobs.h"
#include "live_state.h"

namespace vy::app {
namespace {

using testing::eventually;

// Checks what opening and reloading a file do to the shared state: the open documents, the active
// file, the cursor, the stored session, the status lines and the texts a language server gets. The
// fixture points the workspace at a temporary folder and stamps its jobs with the current
// generation. The tests call the job functions directly, so state changes can be checked right
// after the call; the last test goes through the state operations and has to wait. Server texts
// come from a log written by another process, so they are waited for too.
class OpenFileJobs : public ::testing::Test {
 protected:
  // Sets the root without running an open job, so these tests have no index and no watcher that
  // could change documents behind a job's back.
  OpenFileJobs() { live.state->workspace.write()->workspace_root = ws.root(); }

  // The generation is read when the job is built, not when it runs; a test that raises the
  // generation in between gets a stale job.
  OpenFileJob open_job(const std::string& path, bool russian = false) {
    OpenFileJob job;
    job.path = path;
    job.absolute = ws.root() / path;
    job.generation = live.generation();
    job.russian = russian;
    return job;
  }
  ReloadFileJob reload_job(const std::string& path, bool russian = false) {
    return ReloadFileJob{ws.root() / path, path, live.generation(), russian};
  }
  // Puts a tab straight into the state, without telling the server. The modified flag is derived:
  // equal texts give false, "fn buffer() {}\n" over "fn disk() {}\n" gives true.
  void open_buffer(const std::string& path, const std::string& text, const std::string& saved) {
    live.state->open_documents.write()->push_back(OpenDocument{path, text, saved, text != saved});
  }
  std::vector<OpenDocument> documents() { return *live.state->open_documents.read(); }
  std::optional<std::string> active() { return *live.state->active_file.read(); }
  // Lists the didOpen texts first and the didChange texts after them, whatever their order in the
  // log, so an expected list must be grouped the same way.
  std::vector<std::string> synced_texts() {
    std::vector<std::string> texts;
    for (auto& body : live.received("textDocument/didOpen"))
      texts.push_back(body["params"]["textDocument"]["text"]);
    for (auto& body : live.received("textDocument/didChange"))
      texts.push_back(body["params"]["contentChanges"][0]["text"]);
    return texts;
  }

  // The server received exactly these texts, once the notifications got there.
  template <typename Expected>
  bool synced(Expected expected) {
    // The expected list comes from a callable and is rebuilt on each try. The comparison is exact,
    // so a text sent twice fails as well as a missing one.
    const bool got = eventually([&] { return synced_texts() == expected(); });
    if (!got) ADD_FAILURE() << ::testing::PrintToString(synced_texts());
    return got;
  }

  // Declared before the live state and so destroyed after it: the jobs have ended before their
  // folder goes away.
  test::TempWorkspace ws{"vy-open-file"};
  testing::LiveState live;
};

TEST_F(OpenFileJobs, ANewFileBecomesTheActiveDocumentWithTheCursorAtItsStart) {
  ws.write_file("notes.txt", "hello\n");
  open_file_task(live.state, open_job("notes.txt"));
  EXPECT_EQ(documents(), (std::vector<OpenDocument>{{"notes.txt", "hello\n", "hello\n", false}}));
  EXPECT_EQ(active(), "notes.txt");
  EXPECT_EQ(*live.state->editor_cursor.read(), (EditorCursor{"notes.txt", 0, 0}));
  // Opening also stores the session, which is what a later open of the workspace restores from.
  EXPECT_EQ(load_session(*live.state)->active_file, "notes.txt");
  EXPECT_EQ(live.status(), "Opened notes.txt");
}

TEST_F(OpenFileJobs, AnUnsavedBufferIsKeptAndSentToTheServerInsteadOfTheDisk) {
  ws.write_file("lib.rs", "fn disk() {}\n");
  // The disk text equals the saved text here, so the difference lies in the buffer alone.
  open_buffer("lib.rs", "fn buffer() {}\n", "fn disk() {}\n");
  open_file_task(live.state, open_job("lib.rs"));
  EXPECT_EQ(documents(),
            (std::vector<OpenDocument>{{"lib.rs", "fn buffer() {}\n", "fn disk() {}\n", true}}));
  EXPECT_EQ(live.status(), "Opened lib.rs without overwriting unsaved changes");
  EXPECT_TRUE(synced([&] { return std::vector<std::string>{"fn buffer() {}\n"}; }));
}

TEST_F(OpenFileJobs, ACleanOpenDocumentIsRefreshedFromDisk) {
  ws.write_file("lib.rs", "fn changed_on_disk() {}\n");
  // Text and saved text agree, so there is nothing to lose and the job may replace both with the
  // disk's text.
  open_buffer("lib.rs", "fn old() {}\n", "fn old() {}\n");
  open_file_task(live.state, open_job("lib.rs"));
  const std::string disk = "fn changed_on_disk() {}\n";
  EXPECT_EQ(documents(), (std::vector<OpenDocument>{{"lib.rs", disk, disk, false}}));
  EXPECT_EQ(live.status(), "Opened lib.rs");
  EXPECT_TRUE(synced([&] { return std::vector<std::string>{disk}; }));
}

TEST_F(OpenFileJobs, AMissingFileOfTheProposalOpensAsAPreview) {
  struct Case {
    std::string original, proposed, shown;
  };
  // A preview shows the proposed text, or the original when the proposal empties the file: the
  // first case shows "fn new() {}\n", the second "fn deleted() {}\n".
  for (const Case& c : {Case{"", "fn new() {}\n", "fn new() {}\n"},
                        Case{"fn deleted() {}\n", "", "fn deleted() {}\n"}}) {
    // Without this the second case would find the first one's preview already open under the same
    // path.
    live.state->open_documents.write()->clear();
    {
      // The block ends the write access before the job runs, because the job itself changes the
      // selected file of the review.
      auto review = live.state->review.write();
      review->files = {ProposalFile{"other.rs", "", "x", {}, {}},
                       ProposalFile{"src/new.rs", c.original, c.proposed, {}, {}}};
      // Starts on another file, so the check below proves that the job moved the selection.
      review->selected_file = "other.rs";
    }
    open_file_task(live.state, open_job("src/new.rs"));
    EXPECT_EQ(documents(), (std::vector<OpenDocument>{{"src/new.rs", c.shown, c.shown, false}}));
    EXPECT_EQ(live.status(), "Opened proposal preview for src/new.rs");
    EXPECT_EQ(live.state->review.read()->selected_file, "src/new.rs");
  }
}

TEST_F(OpenFileJobs, AMissingFileWithoutAProposalFailsWithItsAbsolutePath) {
  ws.write_file("kept.txt", "kept\n");
  // Opens a good file first, so the failed open has a tab and an active file that it could wrongly
  // disturb.
  open_file_task(live.state, open_job("kept.txt"));
  const auto before = documents();
  open_file_task(live.state, open_job("missing.rs"));
  EXPECT_EQ(live.status(), "Failed to open " + (ws.root() / "missing.rs").string() +
                               ": No such file or directory (os error 2)");
  EXPECT_EQ(documents(), before);
  EXPECT_EQ(active(), "kept.txt");
}

TEST_F(OpenFileJobs, TextThatIsNotUtf8FailsToOpenAndToReload) {
  // The byte 0xff cannot occur in UTF-8, so decoding fails although the file exists and can be
  // read.
  ws.write_file("bad.txt", "\xff\xfe not text");
  open_file_task(live.state, open_job("bad.txt"));
  EXPECT_EQ(live.status(), "Failed to open " + (ws.root() / "bad.txt").string() +
                               ": stream did not contain valid UTF-8");
  reload_file_from_disk(live.state, reload_job("bad.txt"));
  // A failed reload names the path relative to the workspace, while a failed open names the
  // absolute one.
  EXPECT_EQ(live.status(), "Failed to reload bad.txt: stream did not contain valid UTF-8");
  EXPECT_TRUE(documents().empty());
}

TEST_F(OpenFileJobs, AFileWithoutAServerOpensWithoutAnErrorAndAFailedSyncShowsInTheServerStatus) {
  // JavaScript has no server: a state of the file, not a failure.
  ws.write_file("app.js", "export const a = 1;\n");
  open_file_task(live.state, open_job("app.js"));
  EXPECT_EQ(live.lsp_status(), "idle");
  EXPECT_EQ(live.status(), "Opened app.js");
  EXPECT_EQ(active(), "app.js");

  ws.write_file("a.rs", "fn a() {}\n");
  // Replaces the fake server that the live state had set up, so starting the rust server fails.
  live.env.set("OSTREL_LSP_RUST_PROGRAM", (ws.root() / "no-such-server").string());
  open_file_task(live.state, open_job("a.rs"));
  EXPECT_TRUE(live.lsp_status().starts_with("document sync failed: failed to spawn "))
      << live.lsp_status();
  // A failed sync stays in the server status; the file still counts as opened and becomes active.
  EXPECT_EQ(live.status(), "Opened a.rs");
  EXPECT_EQ(active(), "a.rs");
}

TEST_F(OpenFileJobs, ReloadDiscardsUnsavedChangesAndAddsAFileWithoutActivatingIt) {
  ws.write_file("a.rs", "fn disk() {}\n");
  ws.write_file("b.rs", "fn b() {}\n");
  open_buffer("a.rs", "fn unsaved() {}\n", "fn old() {}\n");
  *live.state->active_file.write() = "a.rs";
  // The session file may not exist yet; an empty string stands for that, so the later comparison
  // also catches a reload that creates it.
  const auto session = live.state_folder.exists("app-kv.json")
                           ? live.state_folder.read_file("app-kv.json")
                           : std::string();

  reload_file_from_disk(live.state, reload_job("a.rs"));
  EXPECT_EQ(live.status(), "Reloaded a.rs from disk");
  // This file has no tab yet, so the reload appends one, after the existing tab.
  reload_file_from_disk(live.state, reload_job("b.rs"));
  EXPECT_EQ(documents(),
            (std::vector<OpenDocument>{{"a.rs", "fn disk() {}\n", "fn disk() {}\n", false},
                                       {"b.rs", "fn b() {}\n", "fn b() {}\n", false}}));
  EXPECT_EQ(active(), "a.rs");
  // A reload leaves the cursor alone, unlike an open, which puts it at 0, 0.
  EXPECT_EQ(*live.state->editor_cursor.read(), std::nullopt);
  EXPECT_EQ(live.state_folder.exists("app-kv.json") ? live.state_folder.read_file("app-kv.json")
                                                    : std::string(),
            session);  // no session write
  EXPECT_TRUE(synced([] { return std::vector<std::string>{"fn disk() {}\n", "fn b() {}\n"}; }));
}

TEST_F(OpenFileJobs, EveryTextIsRussianUnderTheRussianFlag) {
  ws.write_file("a.txt", "a\n");
  ws.write_file("dirty.txt", "disk\n");
  ws.write_file("app.js", "1;\n");
  open_buffer("dirty.txt", "buffer\n", "disk\n");
  // This file is in the proposal but not on disk, which leads to the preview text below.
  live.state->review.write()->files = {ProposalFile{"p.txt", "", "p\n", {}, {}}};
  struct Case {
    std::string path;
    bool reload;
    std::string status;
  };
  // The system's own error text stays English inside the Russian sentences.
  const std::string missing = (ws.root() / "none.txt").string();
  for (const Case& c :
       {Case{"a.txt", false, "Открыт a.txt"},
        Case{"dirty.txt", false, "Открыт dirty.txt без перезаписи несохранённых изменений"},
        Case{"p.txt", false, "Открыт proposal preview для p.txt"},
        Case{"none.txt", false,
             "Не удалось открыть " + missing + ": No such file or directory (os error 2)"},
        Case{"a.txt", true, "Файл a.txt перезагружен с диска"},
        Case{"none.txt", true,
             "Не удалось перезагрузить none.txt: No such file or directory (os error 2)"}}) {
    if (c.reload) {
      reload_file_from_disk(live.state, reload_job(c.path, true));
    } else {
      open_file_task(live.state, open_job(c.path, true));
    }
    EXPECT_EQ(live.status(), c.status);
  }
  live.env.set("OSTREL_LSP_RUST_PROGRAM", (ws.root() / "no-such-server").string());
  ws.write_file("a.rs", "fn a() {}\n");
  open_file_task(live.state, open_job("a.rs", true));
  EXPECT_TRUE(live.lsp_status().starts_with("синхронизация документа не удалась: failed to spawn "))
      << live.lsp_status();
}

TEST_F(OpenFileJobs, AJobStartedBeforeAnotherOpenWritesNothing) {
  ws.write_file("a.rs", "fn a() {}\n");
  // Both jobs are built before the generation goes up, so they carry the old number when they run.
  const OpenFileJob open = open_job("a.rs");
  const ReloadFileJob reload = reload_job("a.rs");
  live.state->workspace.write()->workspace_generation += 1;
  // Read after the manual change, so that any difference at the end comes from the jobs.
  const auto revision = live.state->ui_revision.load();
  open_file_task(live.state, open);
  reload_file_from_disk(live.state, reload);
  EXPECT_TRUE(documents().empty());
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_EQ(live.status(), "Ready");
  EXPECT_EQ(live.state->ui_revision.load(), revision);
  EXPECT_TRUE(synced_texts().empty());
}

TEST_F(OpenFileJobs, TheStateOperationsRunTheJobsAndOpenFileAtKeepsItsPosition) {
  ws.write_file("src/lib.rs", "fn a() {}\nfn b() {}\n");
  // The position has to survive the job, which for a plain open resets the cursor to 0, 0.
  open_file_at(live.state, "src/lib.rs", 1, 3);
  // The operation hands the work to a background job, so its final status line serves as the sign
  // that it is done.
  ASSERT_TRUE(eventually([&] { return live.status() == "Opened src/lib.rs"; }));
  EXPECT_EQ(*live.state->editor_cursor.read(), (EditorCursor{"src/lib.rs", 1, 3}));
  EXPECT_EQ(active(), "src/lib.rs");

  ws.write_file("src/lib.rs", "fn c() {}\n");
  start_file_reload(live.state, "src/lib.rs");
  ASSERT_TRUE(eventually([&] { return live.status() == "Reloaded src/lib.rs from disk"; }));

  close_file(live.state, "src/lib.rs");
  EXPECT_TRUE(eventually([&] { return live.received("textDocument/didClose").size() == 1; }));
  // Closing also drops the server's record of the document, so a later open would start from a
  // fresh one.
  EXPECT_EQ(live.lsp_documents_count(), 0u);
}

}  // namespace
}  // namespace vy::app
