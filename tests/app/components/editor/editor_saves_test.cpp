// Saving from the editor as a user does, against what can happen to the file: it is a link, an
// executable or one of several names of one file; the disk is full; saves follow each other
// quickly; another program changed the file meanwhile.

#include <errno.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/support/file_replace.h"
#include "editor_view_fixture.h"
#include "support/small_tmpfs.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EditorViewTest;
using testing::read_bytes;

class EditorSaves : public EditorViewTest {
 protected:
  // The document `path`, its file holding `saved`, active in a window.
  void open_file(const std::string& path, const std::string& saved, const std::string& text) {
    state->open_documents.write()->clear();
    state->open_documents.write()->push_back(OpenDocument{path, text, saved, text != saved});
    activate(path);
    if (!w) open();
    w->draw();
    w->window().focus(editor().code_input.read(t.app()).focus_handle());
  }
  // Ctrl-s, the status line cleared first so that the save's own outcome is what shows.
  void save() {
    set_status(*state, "");
    w->key("ctrl-s");
  }
  bool shows(const std::string& text) {
    return wait_for([&] { return status() == text; });
  }
};

TEST_F(EditorSaves, ASaveKeepsTheModeTheLinkAndTheOtherNames) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* written;  // where the saved bytes land
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"an executable", [&] { fs::permissions(ws.path("doc.txt"), static_cast<fs::perms>(0755)); },
       "doc.txt",
       [&] {
         EXPECT_EQ(fs::status(ws.path("doc.txt")).permissions(), static_cast<fs::perms>(0755));
       }},
      {"a link",
       [&] {
         fs::rename(ws.path("doc.txt"), ws.path("real.txt"));
         fs::create_symlink("real.txt", ws.path("doc.txt"));
       },
       "real.txt", [&] { EXPECT_EQ(fs::read_symlink(ws.path("doc.txt")), "real.txt"); }},
      {"a file with a second name",
       [&] { fs::create_hard_link(ws.path("doc.txt"), ws.path("other.txt")); }, "other.txt",
       [&] { EXPECT_TRUE(fs::equivalent(ws.path("doc.txt"), ws.path("other.txt"))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"doc.txt", "real.txt", "other.txt"}) ws.remove(name);
    ws.write_file("doc.txt", "old\n");
    c.make();
    open_file("doc.txt", "old\n", "new\n");
    save();
    ASSERT_TRUE(shows("Saved doc.txt")) << status();
    EXPECT_EQ(ws.read_file(c.written), "new\n");
    EXPECT_EQ(ws.read_file("doc.txt"), "new\n");
    EXPECT_FALSE(document("doc.txt")->dirty);
    c.check();
  }
}

std::atomic<bool> g_hold_first{false};
std::atomic<bool> g_holding{false};
std::atomic<bool> g_released{false};
std::atomic<int> g_renamed{0};

// Holds the first save that reaches its first step until the test releases it; counts the files
// renamed into place.
int hold_the_first_save(ReplaceStep step) {
  if (step == ReplaceStep::CreateTemporary && g_hold_first.exchange(false)) {
    g_holding = true;
    while (!g_released) std::this_thread::sleep_for(1ms);
  }
  if (step == ReplaceStep::FlushFolder) ++g_renamed;
  return 0;
}

// Ctrl-s, more typing, ctrl-s again while the first save is still writing: the second save waits
// for the first, and its text is what the file holds once both have ended.
TEST_F(EditorSaves, TwoSavesInARowEndWithTheSecondText) {
  std::string text;
  for (int i = 0; text.size() < (2 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  ws.write_file("big.txt", text);
  open_file("big.txt", text, text);
  set_replace_step_hook(hold_the_first_save);
  struct Unhook {
    ~Unhook() { set_replace_step_hook(nullptr); }
  } unhook;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    g_hold_first = true;
    g_holding = g_released = false;
    g_renamed = 0;
    w->type("a");
    save();
    ASSERT_TRUE(wait_for([&] { return g_holding.load(); }));
    w->type("b");
    save();
    EXPECT_FALSE(t.run_until([&] { return g_renamed > 0; }, 300ms));
    g_released = true;
    ASSERT_TRUE(wait_for([&] { return g_renamed == 2 && !document("big.txt")->dirty; }))
        << status();
    EXPECT_EQ(status(), "Saved big.txt");
    EXPECT_TRUE(read_bytes(ws.path("big.txt")) == document("big.txt")->text.str());
  }
  EXPECT_EQ(document("big.txt")->text.size(), text.size() + 4);
}

int no_space(ReplaceStep step) {
  return step == ReplaceStep::Write ? ENOSPC : 0;
}

// On a small memory file system when the test may mount one, else with the write failing as a
// full disk fails it.
TEST_F(EditorSaves, AFullDiskKeepsTheOldFileAndTheUnsavedText) {
  test::SmallTmpfs disk(ws.path("disk"), 1 << 20);
  if (!disk.mounted()) set_replace_step_hook(no_space);
  struct Unhook {
    ~Unhook() { set_replace_step_hook(nullptr); }
  } unhook;
  state->workspace.write()->workspace_root = disk.folder();
  const std::string old_text(300 << 10, 'o');
  const std::string new_text(800 << 10, 'n');
  ws.write_file("disk/doc.txt", old_text);
  open_file("doc.txt", old_text, new_text);
  press("editor-button:Save");
  ASSERT_TRUE(shows("Save failed: No space left on device (os error 28)")) << status();
  EXPECT_TRUE(ws.read_file("disk/doc.txt") == old_text);
  EXPECT_EQ(test::folder_names(disk.folder()), std::vector<std::string>{"doc.txt"});
  EXPECT_TRUE(document("doc.txt")->dirty);
  EXPECT_TRUE(document("doc.txt")->text == new_text);
}

// Another program wrote the file while it had unsaved edits: the first save writes nothing and
// says so, the second one overwrites. Whether the change shows in the file's size (an append) or
// only in its stamp (a rewrite of the same length, after a save of ours).
TEST_F(EditorSaves, AFileChangedOnDiskIsOverwrittenOnlyBySavingAgain) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"appended", [&] { std::ofstream(ws.path("big.txt"), std::ios::app) << "X\n"; }},
      {"rewritten",
       [&] {
         save();
         ASSERT_TRUE(wait_for([&] { return !document("big.txt")->dirty; })) << status();
         const std::string saved = ws.read_file("big.txt");
         w->type("more ");
         ws.write_file("other.tmp", std::string(saved.size(), 'Z'));
         fs::rename(ws.path("other.tmp"), ws.path("big.txt"));
       }},
  };
  struct Texts {
    const char* locale;
    std::string changed, saved;
  };
  const Texts languages[] = {
      {"en",
       "big.txt changed on disk since it was opened: press Ctrl+S again to overwrite it, or "
       "Ctrl+R to reload it",
       "Saved big.txt"},
      {"ru-RU",
       "Файл big.txt изменён на диске после открытия: нажмите Ctrl+S ещё раз, чтобы перезаписать "
       "его, или Ctrl+R, чтобы перезагрузить",
       "Сохранено big.txt"},
  };
  for (const Texts& language : languages) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language.locale) + ", " + c.name);
      set_locale(language.locale);
      ws.write_file("big.txt", "line 1\n");
      open_file("big.txt", "line 1\n", "line 1\n");
      w->type("typed ");
      c.change();
      const std::string changed = ws.read_file("big.txt");
      save();
      ASSERT_TRUE(shows(language.changed)) << status();
      EXPECT_EQ(ws.read_file("big.txt"), changed);
      EXPECT_TRUE(document("big.txt")->dirty);
      save();
      ASSERT_TRUE(shows(language.saved)) << status();
      EXPECT_EQ(ws.read_file("big.txt"), document("big.txt")->text.str());
      EXPECT_FALSE(document("big.txt")->dirty);
    }
  }
}

}  // namespace
}  // namespace vy::app
