/*
 * Applies workspace edits, written as JSON, to a temporary workspace and compares the files on
 * disk, the open buffers and the returned names or error text. The fixture builds the JSON, has it
 * parsed and passes the result to apply_workspace_edit with a state that holds the root and the
 * open documents. Full disks and keystrokes in the middle of a write are staged through a
 * replace-step hook. That hook is a plain function, so it reaches its test through namespace-level
 * variables, which must be set before the hook is installed. A local guard removes the hook again
 * at the end of each such run.
 */
#include "app/state/workspace_edit.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include "app/state/buffer_revisions.h"
#include "app/state/lsp_paths.h"
#include "app/state/recording_launcher.h"
#include "core/support/file_replace.h"
#include "support/small_tmpfs.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

// Both members are constructed before the constructor's body runs, so the root is in the state
// before a test starts.
class WorkspaceEditTest : public ::testing::Test {
 protected:
  WorkspaceEditTest() { fixture.state->workspace.write()->workspace_root = ws.root(); }

  std::string uri(std::string_view relative) const { return file_uri(ws.root(), relative).value(); }
  // A failure to read the JSON is reported here, so the error a caller compares comes from
  // applying the edit, not from parsing it.
  Result<std::vector<std::string>> apply(const std::string& edit_json) {
    auto edit = lsp::read_workspace_edit(lsp::Json::parse(edit_json));
    EXPECT_TRUE(edit) << edit.error().message();
    return apply_workspace_edit(*fixture.state, *edit);
  }
  // The range stays on one line and runs up to, not including, `to`; equal ends make an insertion.
  // `text` goes into the JSON unescaped, so it must hold no quote, backslash or line break.
  static std::string text_edit(int line, int from, int to, const std::string& text) {
    return R"({"range":{"start":{"line":)" + std::to_string(line) + R"(,"character":)" +
           std::to_string(from) + R"(},"end":{"line":)" + std::to_string(line) +
           R"(,"character":)" + std::to_string(to) + R"(}},"newText":")" + text + "\"}";
  }
  // The second string of a pair is a ready list of edits already joined by commas, so two edits of
  // one file belong in one pair; a repeated URI would repeat a JSON key.
  std::string changes(const std::vector<std::pair<std::string, std::string>>& per_uri) const {
    std::string out = R"({"changes":{)";
    for (std::size_t i = 0; i < per_uri.size(); ++i)
      out += (i ? "," : "") + ("\"" + per_uri[i].first + "\":[" + per_uri[i].second + "]");
    return out + "}}";
  }

  test::TempWorkspace ws{"vy-lsp-edit"};
  testing::StateFixture fixture;
};

// Both insertions point at offset 1 of "xy". Listed as a, b they must give "xaby"; applying each
// at offset 1 in turn would give "xbay".
TEST_F(WorkspaceEditTest, InsertsAtOnePositionKeepTheirOrder) {
  ws.write_file("a.ts", "xy");
  auto written =
      apply(changes({{uri("a.ts"), text_edit(0, 1, 1, "a") + "," + text_edit(0, 1, 1, "b")}}));
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, std::vector<std::string>{"a.ts"});
  EXPECT_EQ(ws.read_file("a.ts"), "xaby");
}

// Where a good edit of a.ts stands before the bad one, an untouched a.ts shows that the whole edit
// is checked before the first write. The three files are made once, so each case also relies on
// the earlier ones having written nothing.
TEST_F(WorkspaceEditTest, RefusedEditsWriteNothing) {
  ws.write_file("a.ts", "one");
  ws.write_file("b.ts", "two");
  ws.write_file("c.ts", "three");
  // By its spelling, a path below "out" lies in the workspace; following the link shows that it
  // leaves it.
  fs::create_symlink(fs::temp_directory_path(), ws.root() / "out");
  struct Case {
    const char* name;
    std::string edit;
    std::string error;
  };
  // The overlap is 0 to 2 against 1 to 3, which share character 1. The bad range starts at 2 and
  // ends at 1, and sits between two good files so that neither neighbour may be written.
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
  // The loop reads files inside the workspace, so the two targets outside it are looked for here.
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "vy-escape.ts"));
  EXPECT_FALSE(fs::exists("/tmp/vy-outside.ts"));
}

// The two members insert different letters at the same place, so "dx" proves which was used;
// applying both would leave a "c" in the file as well.
TEST_F(WorkspaceEditTest, DocumentChangesWinOverChanges) {
  ws.write_file("a.ts", "x");
  const std::string edit = R"({"changes":{")" + uri("a.ts") + R"(":[)" + text_edit(0, 0, 0, "c") +
                           R"(]},"documentChanges":[{"textDocument":{"uri":")" + uri("a.ts") +
                           R"(","version":null},"edits":[)" + text_edit(0, 0, 0, "d") + "]}]}";
  auto written = apply(edit);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(ws.read_file("a.ts"), "dx");
}

// Neither the file nor its folders exist beforehand. The text edit starts from an empty text and
// makes the folders itself, so passing over the create operation loses nothing.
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

// Buffer and disk differ on purpose: ">disk" would mean the unsaved text was ignored. Afterwards
// both texts of the document equal the file and its flag is cleared.
TEST_F(WorkspaceEditTest, OpenBufferIsTheBaseAndBecomesSaved) {
  ws.write_file("a.ts", "disk");
  fixture.state->open_documents.write()->push_back(OpenDocument{"a.ts", "buffer", "disk", true});
  ASSERT_TRUE(apply(changes({{uri("a.ts"), text_edit(0, 0, 0, ">")}})));
  EXPECT_EQ(ws.read_file("a.ts"), ">buffer");
  const OpenDocument document = fixture.state->open_documents.read()->front();
  EXPECT_EQ(document, (OpenDocument{"a.ts", ">buffer", ">buffer", false}));
}

// Where no small file system can be mounted: the writes after the first two find the disk full.
std::atomic<int> g_files_begun{0};
// The count goes up when a file's temporary is created, so the write that fails belongs to the
// third file. Zero lets a step proceed, and files begun after the third are written normally. The
// counter must be zeroed before the hook is set.
int full_after_two_files(ReplaceStep step) {
  if (step == ReplaceStep::CreateTemporary) ++g_files_begun;
  return step == ReplaceStep::Write && g_files_begun == 3 ? ENOSPC : 0;
}

// A rename of `foo` to `bar` over three files, the last of which cannot be written for one reason
// per row: every file and every open buffer stays as it was, and the failure names the file and
// the cause in the UI's language. b.ts is open with unsaved edits in every row.
TEST_F(WorkspaceEditTest, AnEditOfThreeFilesIsWholeOrNothing) {
  ws.mkdir("disk");
  // The folder has to exist before the mount. As a local, the disk is destroyed before the
  // fixture's workspace that contains it.
  test::SmallTmpfs disk(ws.path("disk"), 256 << 10);
  const fs::path root = ws.path("disk");
  // The files as the test sees them, below the workspace (on the small disk when it is there).
  const auto bytes = [&](const char* name) { return ws.read_file(std::string("disk/") + name); };
  const auto put = [&](const char* name, const std::string& text) {
    ws.write_file(std::string("disk/") + name, text);
  };
  // The root moves down to the disk folder, so URIs come from `at` here; the fixture's uri() would
  // still name files in the folder above.
  fixture.state->workspace.write()->workspace_root = root;
  const auto at = [&](const char* name) { return file_uri(root, name).value(); };
  // 1 << 20 is 1048576 bytes, against the 262144 given to the small disk.
  const std::string big(1 << 20, 'x');  // more than the small disk holds

  struct Row {
    const char* name;
    std::function<void()> spoil;  // what happens to c.ts before the edit is applied
    std::string c_text;           // what the edit puts in c.ts
    // A null text marks a row whose edit must succeed.
    const char* english;
    const char* russian;
  };
  // Holds the buffers as they were when the edit was asked for. A row that leaves it empty makes
  // the edit run with a null pointer instead. The rows capture it by reference, so it is declared
  // before them.
  std::optional<AskedBuffers> asked;
  // The text equals what the loop puts in c.ts, so buffer and disk agree at this point. The loop
  // has already added b.ts, which makes c.ts the last document, the one the rows reach with
  // back().
  const auto open_c = [&] {
    auto read = read_disk_stamp(root / "c.ts");
    fixture.state->open_documents.write()->push_back(
        opened_document(*fixture.state, "c.ts", "import { foo } from './a';\n", **read));
  };
  const Row rows[] = {
      {"nothing wrong", [] {}, "bar", nullptr, nullptr},
      {"read-only", [&] { fs::permissions(root / "c.ts", fs::perms::owner_read); }, "bar",
       "c.ts cannot be written: Permission denied (os error 13); no file was changed",
       "c.ts не удаётся записать: Permission denied (os error 13); ни один файл не изменён"},
      {"a folder in its place",
       [&] {
         fs::remove(root / "c.ts");
         fs::create_directory(root / "c.ts");
       },
       "bar", "c.ts cannot be written: not a regular file; no file was changed",
       "c.ts не удаётся записать: not a regular file; ни один файл не изменён"},
      {"a full disk",
       [&] {
         // Each row runs twice. Without the reset the second run would go on from the first one's
         // count, pass 3 and never meet the full disk.
         g_files_begun = 0;
         if (!disk.mounted()) set_replace_step_hook(full_after_two_files);
       },
       big, "c.ts cannot be written: No space left on device (os error 28); no file was changed",
       "c.ts не удаётся записать: No space left on device (os error 28); ни один файл не "
       "изменён"},
      {"changed on disk since it was read",
       [&] {
         // The buffer is opened first so that it carries the stamp of the older file. "fox" is as
         // long as "foo", so the size alone can't give the change away.
         open_c();
         // Another program's rewrite of the same size.
         put("c.ts", "import { fox } from './a';\n");
       },
       "bar", "c.ts changed on disk since it was read; no file was changed",
       "Файл c.ts изменён на диске после чтения; ни один файл не изменён"},
      // A new revision of the same bytes (the file read again, a sync) is no keystroke.
      {"its buffer given the same text again while the edit is computed",
       [&] {
         // The buffer is opened before the snapshot, so the snapshot knows it. Its revision then
         // moves on while its text does not, so a newer revision alone must not refuse the edit.
         open_c();
         asked = asked_buffers(*fixture.state);
         auto documents = fixture.state->open_documents.write();
         replace_buffer_text(documents->back(), "import { foo } from './a';\n",
                             next_buffer_revision(*fixture.state));
       },
       "bar", nullptr, nullptr},
      {"opened with its file's bytes after the edit was asked for",
       [&] {
         // The order is reversed here: the snapshot has no c.ts. The buffer is still accepted
         // because it holds the same bytes as the file.
         asked = asked_buffers(*fixture.state);
         open_c();
       },
       "bar", nullptr, nullptr},
      {"opened and typed into after the edit was asked for",
       [&] {
         // Again missing from the snapshot, but now the buffer's text differs from the file, which
         // counts as typing.
         asked = asked_buffers(*fixture.state);
         open_c();
         auto documents = fixture.state->open_documents.write();
         replace_buffer_text(documents->back(), "import { foo } from './a'; // typed\n",
                             next_buffer_revision(*fixture.state));
       },
       "bar", "c.ts was edited while the edit was prepared; no file was changed",
       "c.ts изменён в редакторе, пока готовилась правка; ни один файл не изменён"},
      {"a key typed into its buffer while the edit is computed",
       [&] {
         open_c();
         asked = asked_buffers(*fixture.state);
         auto documents = fixture.state->open_documents.write();
         replace_buffer_text(documents->back(), "import { foo } from './a';\n// typed\n",
                             next_buffer_revision(*fixture.state));
       },
       "bar", "c.ts was edited while the edit was prepared; no file was changed",
       "c.ts изменён в редакторе, пока готовилась правка; ни один файл не изменён"},
  };
  for (const Row& row : rows) {
    for (const bool russian : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (russian ? " (ru)" : " (en)"));
      // The locale picks the sentence around the cause; the cause itself, such as "Permission
      // denied (os error 13)", reads the same in both languages.
      fixture.state->provider_settings.write()->locale = russian ? "ru-RU" : "en";
      std::error_code ignored;
      // The round before may have left c.ts read-only or as a folder, so its permissions are
      // restored and remove_all takes either form. Errors are ignored because the first round
      // finds no files.
      fs::permissions(root / "c.ts", fs::perms::owner_all, ignored);
      fs::remove_all(root / "c.ts", ignored);
      for (const char* name : {"a.ts", "b.ts", "c.ts"}) fs::remove(root / name, ignored);
      const std::string a_before = "export const foo = 1;\n";
      const std::string b_before = "import { foo } from './a';\n";
      const std::string c_before = "import { foo } from './a';\n";
      put("a.ts", a_before);
      put("b.ts", b_before);
      put("c.ts", c_before);
      fixture.state->open_documents.write()->clear();
      fixture.state->open_documents.write()->push_back(
          OpenDocument{"b.ts", "import { foo } from './a'; // mine\n", b_before, true});
      // Cleared before the row acts, since the row may fill it; a snapshot left from an earlier
      // round would be compared with the wrong buffers.
      asked.reset();
      row.spoil();
      // The destructor also runs when an ASSERT returns early or the loop continues, so a hook
      // never reaches the next round.
      struct Unhook {
        ~Unhook() { set_replace_step_hook(nullptr); }
      } unhook;
      // Taken after the row has acted, because the row itself may change c.ts and the buffers.
      // What must survive is the state just before the edit.
      const std::string c_on_disk = fs::is_regular_file(root / "c.ts") ? bytes("c.ts") : "";
      const std::vector<OpenDocument> buffers = *fixture.state->open_documents.read();

      // "foo" takes characters 13 to 16 in a.ts, after "export const ", and 9 to 12 in the other
      // two, after "import { ". The comment typed into b.ts comes later in its line and moves
      // nothing.
      const std::string edit = changes({{at("a.ts"), text_edit(0, 13, 16, "bar")},
                                        {at("b.ts"), text_edit(0, 9, 12, "bar")},
                                        {at("c.ts"), text_edit(0, 9, 12, row.c_text)}});
      auto parsed = lsp::read_workspace_edit(lsp::Json::parse(edit));
      ASSERT_TRUE(parsed);
      auto written = apply_workspace_edit(*fixture.state, *parsed, asked ? &*asked : nullptr);
      if (!row.english) {
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(*written, (std::vector<std::string>{"a.ts", "b.ts", "c.ts"}));
        EXPECT_EQ(bytes("a.ts"), "export const bar = 1;\n");
        EXPECT_EQ(bytes("b.ts"), "import { bar } from './a'; // mine\n");
        EXPECT_EQ(bytes("c.ts"), "import { bar } from './a';\n");
        // b.ts was opened first, so it is at the front. Its unsaved tail went into the file
        // together with the rename, which leaves the buffer saved.
        EXPECT_EQ(fixture.state->open_documents.read()->front(),
                  (OpenDocument{"b.ts", "import { bar } from './a'; // mine\n",
                                "import { bar } from './a'; // mine\n", false}));
        continue;
      }
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().message(), russian ? row.russian : row.english);
      EXPECT_EQ(bytes("a.ts"), a_before);
      EXPECT_EQ(bytes("b.ts"), b_before);
      // When a folder stands in for c.ts there are no bytes to compare; the list of names below
      // still shows that the entry is there.
      if (fs::is_regular_file(root / "c.ts")) {
        EXPECT_EQ(bytes("c.ts"), c_on_disk);
      }
      EXPECT_EQ(*fixture.state->open_documents.read(), buffers);
      EXPECT_EQ(test::folder_names(root), (std::vector<std::string>{"a.ts", "b.ts", "c.ts"}))
          << "no temporary file left beside them";
    }
  }
}

// A key typed into an open buffer while the files are being written: the edit fails, and every
// file written by then goes back to its bytes before the edit (a file it made goes away).
AppState* g_typing_state = nullptr;
const char* g_typed_text = "typed meanwhile";
// The count moves only when a temporary is created, and the typing happens just as it reaches 2,
// so it happens once even though putting files back counts further. The buffer typed into is the
// first open document.
int type_while_writing(ReplaceStep step) {
  if (step == ReplaceStep::CreateTemporary && ++g_files_begun == 2) {
    auto documents = g_typing_state->open_documents.write();
    replace_buffer_text(documents->front(), g_typed_text, next_buffer_revision(*g_typing_state));
  }
  return 0;
}

TEST_F(WorkspaceEditTest, AKeyTypedWhileTheFilesAreWrittenPutsThemBack) {
  ws.write_file("a.ts", "one");
  ws.write_file("b.ts", "two");
  // The buffer starts with the file's own bytes and stamp, so the later refusal can come only from
  // the typing.
  fixture.state->open_documents.write()->push_back(
      opened_document(*fixture.state, "a.ts", "one", *read_disk_stamp(ws.path("a.ts")).value()));
  // The hook follows this pointer and counts from whatever value it finds, so state, text and
  // counter are set before it is installed.
  g_typing_state = fixture.state.get();
  g_typed_text = "typed meanwhile";
  g_files_begun = 0;
  set_replace_step_hook(type_while_writing);
  struct Unhook {
    ~Unhook() { set_replace_step_hook(nullptr); }
  } unhook;
  auto written = apply(changes({{uri("a.ts"), text_edit(0, 0, 0, "A")},
                                {uri("b.ts"), text_edit(0, 0, 0, "B")},
                                {uri("new/c.ts"), text_edit(0, 0, 0, "C")}}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(),
            "a.ts was edited while the edit was prepared; no file was changed");
  // a.ts, b.ts and new/c.ts are begun once each, then a.ts and b.ts again with their old bytes.
  // new/c.ts had none, so it is removed without a further temporary.
  EXPECT_EQ(g_files_begun, 3 + 2) << "three written, two put back";
  EXPECT_EQ(ws.read_file("a.ts"), "one");
  EXPECT_EQ(ws.read_file("b.ts"), "two");
  EXPECT_FALSE(fs::exists(ws.path("new"))) << "the folder the edit made goes too";
  // Putting the files back leaves the buffer alone, so the typed text is kept.
  EXPECT_EQ(fixture.state->open_documents.read()->front().text, "typed meanwhile");
}

// A buffer that takes a new revision while the files are written, without a keystroke: its old
// bytes read again, or the file's new bytes read back from the write (a watcher's reload). The
// edit lands in the files and the buffer.
TEST_F(WorkspaceEditTest, ABufferReadAgainWhileTheFilesAreWrittenIsNoKeystroke) {
  // "one" is the text before the edit and "Aone" the text after it. Both must end as "Aone";
  // "AAone" would mean the insertion was made twice.
  for (const char* taken : {"one", "Aone"}) {
    SCOPED_TRACE(taken);
    ws.write_file("a.ts", "one");
    ws.write_file("b.ts", "two");
    // assign drops the buffer of the round before; with both files rewritten above, the rounds
    // start alike.
    fixture.state->open_documents.write()->assign({opened_document(
        *fixture.state, "a.ts", "one", *read_disk_stamp(ws.path("a.ts")).value())});
    g_typing_state = fixture.state.get();
    g_typed_text = taken;
    g_files_begun = 0;
    set_replace_step_hook(type_while_writing);
    struct Unhook {
      ~Unhook() { set_replace_step_hook(nullptr); }
    } unhook;
    auto written = apply(
        changes({{uri("a.ts"), text_edit(0, 0, 0, "A")}, {uri("b.ts"), text_edit(0, 0, 0, "B")}}));
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(ws.read_file("a.ts"), "Aone");
    EXPECT_EQ(ws.read_file("b.ts"), "Btwo");
    EXPECT_EQ(fixture.state->open_documents.read()->front().text, "Aone");
  }
}

// Replacing "same" with "same" changes no byte, yet the file is still listed in the result.
// Without a root even "{}", which names no file, is refused.
TEST_F(WorkspaceEditTest, NoWorkspaceAndUnchangedText) {
  ws.write_file("a.ts", "same");
  auto written = apply(changes({{uri("a.ts"), text_edit(0, 0, 4, "same")}}));
  EXPECT_EQ(written.value(), std::vector<std::string>{"a.ts"});
  fixture.state->workspace.write()->workspace_root.reset();
  EXPECT_EQ(apply("{}").error().message(), "no workspace opened");
}

}  // namespace
}  // namespace vy::app
