// Two writers of one file at once, as a user meets them: ctrl-s while an assistant's apply runs,
// while its write_file runs and while "Save all" runs, the second started at a random moment of
// the first. Whatever the order, the text of the last writer asked is what the file holds, and a
// writer whose text is not there says so: never "Saved" or "wrote" for bytes that are gone.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/components/editor/editor_texts.h"
#include "app/components/editor/editor_view.h"
#include "app/llm_bridge/assistant_runs.h"
#include "app/state/buffer_revisions.h"
#include "app/state/document_saves.h"
#include "core/architect/agent_loop.h"
#include "core/mcp/tools/dispatcher.h"
#include "core/support/disk_stamp.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vy::test::TempWorkspace;

constexpr int kRounds = 100;
const std::string kChanged =
    "a.txt changed on disk since it was opened: press Ctrl+S again to overwrite it, or Ctrl+R to "
    "reload it";

std::shared_ptr<AppState> new_state(const fs::path& root) {
  auto state = std::make_shared<AppState>(std::make_shared<Runtime>(4), unwired_job_launcher(),
                                          std::make_shared<MemoryCredentialStore>());
  state->workspace.write()->workspace_root = root;
  return state;
}

// The document as the open job leaves it: the file's text, clean, with the file's stamp.
void open_document(AppState& state, const TempWorkspace& ws, const std::string& path) {
  const std::string text = ws.read_file(path);
  auto stamp = read_disk_stamp(ws.path(path));
  auto documents = state.open_documents.write();
  std::erase_if(*documents, [&](const OpenDocument& document) { return document.path == path; });
  documents->push_back(OpenDocument{.path = path, .text = text, .saved_text = text});
  documents->back().disk = stamp && *stamp ? std::optional(**stamp) : std::nullopt;
}

void type_into(AppState& state, const std::string& path, const std::string& text) {
  auto documents = state.open_documents.write();
  for (OpenDocument& document : *documents) {
    if (document.path != path) continue;
    set_buffer_text(state, document, text);
    document.dirty = document.saved_text != text;
  }
}

OpenDocument document_of(const AppState& state, const std::string& path) {
  for (const OpenDocument& document : *state.open_documents.read()) {
    if (document.path == path) return document;
  }
  ADD_FAILURE() << path << " is not open";
  return {};
}

// What ctrl-s does (EditorView::request_save_active_file): here, on the thread that stands for the
// UI thread, the buffer's text and the file's turn; on a worker, the save and its status line.
TaskHandle press_ctrl_s(const std::shared_ptr<AppState>& state, const std::string& path) {
  const std::optional<fs::path> target = resolve_workspace_path(*state, path);
  EditorSaveJob job{.target = *target,
                    .text = std::make_shared<const GapText>(document_of(*state, path).text),
                    .path = path,
                    .russian = false,
                    .turn = take_document_write_turn(*state, *target)};
  return state->runtime->spawn("editor-save", [state, job = std::move(job)](std::stop_token) {
    save_active_file(state, job);
  });
}

std::string status(const AppState& state) {
  return *state.status_text.read();
}

// Starts `first`, then after a pause drawn from [0, window) starts `second`; both run to their
// ends. The pause spreads the second writer over every step of the first.
struct Racer {
  std::mt19937 random{20261217};
  Clock::duration window{};

  std::chrono::microseconds pause() {
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(window).count();
    return std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, std::max<long>(span, 1))(random));
  }
  // The window: a little longer than the first writer alone takes, measured a few times.
  template <typename F>
  void measure(F&& alone) {
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      alone();
      window = std::max(window, (Clock::now() - start) * 3 / 2);
    }
  }
};

// Ctrl-s against the apply of a proposal for the same file. The apply checks its target in the
// file's turn: a save asked before it lands first, and the apply refuses the file it no longer
// knows; a save asked after it waits, finds the applied text and writes nothing. Either way the
// user's text is kept: on disk, or in the buffer that stays unsaved.
TEST(WriteTurnRaces, CtrlSAgainstAnApplyOfTheSameFile) {
  TempWorkspace ws{"vy-race-apply"};
  auto state = new_state(ws.root());
  const std::string before(64 << 10, 'o');
  const std::string proposed = std::string(64 << 10, 'p') + "\n";
  const std::string typed = std::string(64 << 10, 'u') + "\n\n";
  auto reset = [&] {
    ws.write_file("a.txt", before);
    open_document(*state, ws, "a.txt");
    Proposal proposal;
    proposal.request = "change a";
    proposal.files.push_back({"a.txt", before, proposed, {}, {}, FileEditOperation::Update});
    *state->review.write() = proposal;
    set_status_string(*state, "");
  };
  auto apply = [&] { return spawn_apply_proposal(state); };
  auto end_of = [](AssistantRunHandle& run) {
    run.task.join();
    std::vector<ChatRunEvent> events;
    while (auto next = run.events.try_recv()) events.push_back(std::move(*next));
    return events;
  };
  Racer racer;
  racer.measure([&] {
    reset();
    auto run = apply();
    (void)end_of(run);
  });

  int saved = 0;
  int applied = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    reset();
    type_into(*state, "a.txt", typed);
    // Even rounds: the apply first, ctrl-s at a random moment of it; odd ones the other way.
    TaskHandle save;
    AssistantRunHandle run;
    if (round % 2 == 0) {
      run = apply();
      std::this_thread::sleep_for(racer.pause());
      save = press_ctrl_s(state, "a.txt");
    } else {
      save = press_ctrl_s(state, "a.txt");
      std::this_thread::sleep_for(racer.pause());
      run = apply();
    }
    save.join();
    const std::vector<ChatRunEvent> events = end_of(run);
    ASSERT_EQ(events.size(), 1U);
    const std::string on_disk = ws.read_file("a.txt");
    const OpenDocument document = document_of(*state, "a.txt");
    if (status(*state) == "Saved a.txt") {
      ++saved;
      EXPECT_TRUE(on_disk == typed);
      const auto* failed = std::get_if<RunFailed>(&events[0]);
      ASSERT_NE(failed, nullptr) << "the apply wrote over a saved text";
      EXPECT_EQ(failed->message, "file changed on disk since the proposal was made: a.txt");
      EXPECT_FALSE(document.dirty);
    } else {
      ++applied;
      EXPECT_EQ(status(*state), kChanged);
      ASSERT_TRUE(std::holds_alternative<ChangesApplied>(events[0]));
      EXPECT_TRUE(on_disk == proposed);
      EXPECT_TRUE(document.dirty);
      EXPECT_TRUE(document.text == typed) << "the user's text is kept in the buffer";
    }
    EXPECT_EQ(vy::test::folder_names(ws.root()), std::vector<std::string>{"a.txt"});
  }
  std::printf("ctrl-s against an apply: %d rounds, the save first %d, the apply first %d\n",
              kRounds, saved, applied);
}

// Ctrl-s against the assistant's write_file of the same file, also on a file with a second name.
// write_file wants nothing of the file and is never refused: asked last, its text is what the
// file holds; asked first, the save finds the file changed and writes nothing.
TEST(WriteTurnRaces, CtrlSAgainstWriteFile) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a file with a second name" : "a plain file");
    TempWorkspace ws{"vy-race-write"};
    auto state = new_state(ws.root());
    const std::string before(32 << 10, 'o');
    const std::string written(32 << 10, 'w');  // the same size: told apart by its bytes
    const std::string typed = std::string(32 << 10, 'u') + "\n";
    ToolContext context;
    context.workspace_root = ws.root();
    context.locale = "en";
    context.registry = std::make_shared<const ToolRegistry>(agent_tool_registry());
    context.write_turns = std::shared_ptr<WriteTurns>(state, &state->document_writes);
    const ToolCall call{"write_file", {{"path", "a.txt"}, {"content", written}}};
    auto reset = [&] {
      ws.remove("a.txt");
      ws.remove("b.txt");
      ws.write_file("a.txt", before);
      if (linked) {
        ASSERT_EQ(::link(ws.path("a.txt").c_str(), ws.path("b.txt").c_str()), 0);
      }
      open_document(*state, ws, "a.txt");
      set_status_string(*state, "");
    };
    auto write = [&] {
      return state->runtime->spawn_blocking([&, call](std::stop_token) {
        auto result = execute_tool_call(call, context);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->stdout, "wrote a.txt");
      });
    };
    Racer racer;
    racer.measure([&] {
      reset();
      write().join();
    });

    int saved = 0;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      reset();
      type_into(*state, "a.txt", typed);
      TaskHandle save;
      TaskHandle tool;
      if (round % 2 == 0) {
        tool = write();
        std::this_thread::sleep_for(racer.pause());
        save = press_ctrl_s(state, "a.txt");
      } else {
        save = press_ctrl_s(state, "a.txt");
        std::this_thread::sleep_for(racer.pause());
        tool = write();
      }
      save.join();
      tool.join();
      // Either order ends with write_file's text: asked last it is written last, asked first it
      // makes the save refuse.
      EXPECT_TRUE(ws.read_file("a.txt") == written);
      const OpenDocument document = document_of(*state, "a.txt");
      if (status(*state) == "Saved a.txt") {
        ++saved;
        EXPECT_TRUE(document.saved_text == typed);
        // Saved through both names, then write_file gave a.txt a file of its own.
        if (linked) {
          EXPECT_TRUE(ws.read_file("b.txt") == typed);
        }
      } else {
        ++refused;
        EXPECT_EQ(status(*state), kChanged);
        EXPECT_TRUE(document.dirty);
        EXPECT_TRUE(document.text == typed);
        if (linked) {
          EXPECT_TRUE(ws.read_file("b.txt") == before);
        }
      }
      const std::vector<std::string> names =
          linked ? std::vector<std::string>{"a.txt", "b.txt"} : std::vector<std::string>{"a.txt"};
      EXPECT_EQ(vy::test::folder_names(ws.root()), names);
    }
    std::printf(
        "ctrl-s against write_file (%s): %d rounds, the save first %d, write_file first %d\n",
        linked ? "two names" : "one name", kRounds, saved, refused);
  }
}

// Ctrl-s on a file that "Save all" has not reached yet, and the other way round: Save all takes
// every file's turn and text when it is asked, so the later of the two writes last, and both say
// they saved.
TEST(WriteTurnRaces, CtrlSAgainstSaveAll) {
  TempWorkspace ws{"vy-race-save-all"};
  auto state = new_state(ws.root());
  // The big file comes first in tab order, so that ctrl-s of a.txt can land while Save all is
  // still writing it.
  const std::string big(1 << 20, 'b');
  const std::string first = "first edit\n";
  const std::string later = "first edit\nand a later one\n";
  auto reset = [&] {
    ws.write_file("big.txt", "old\n");
    ws.write_file("a.txt", "old\n");
    state->open_documents.write()->clear();
    open_document(*state, ws, "big.txt");
    open_document(*state, ws, "a.txt");
    type_into(*state, "big.txt", big);
    set_status_string(*state, "");
  };
  auto save_all = [&] {
    // Taken here, as the dialog's button takes them on the UI thread.
    std::vector<DirtyDocumentSave> saves = take_dirty_document_saves(*state);
    auto failures = std::make_shared<std::vector<DocumentSaveFailure>>();
    TaskHandle task = state->runtime->spawn(
        "save-all-documents", [state, failures, saves = std::move(saves)](std::stop_token) mutable {
          *failures = save_dirty_documents(state, std::move(saves));
        });
    return std::pair(std::move(task), failures);
  };
  Racer racer;
  racer.measure([&] {
    reset();
    type_into(*state, "a.txt", first);
    save_all().first.join();
  });

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    reset();
    type_into(*state, "a.txt", first);
    std::pair<TaskHandle, std::shared_ptr<std::vector<DocumentSaveFailure>>> all;
    TaskHandle save;
    if (round % 2 == 0) {
      // Save all of the first edit, then more typing and ctrl-s while it runs.
      all = save_all();
      std::this_thread::sleep_for(racer.pause());
      type_into(*state, "a.txt", later);
      save = press_ctrl_s(state, "a.txt");
    } else {
      // Ctrl-s of the first edit, then more typing and Save all while the save runs.
      save = press_ctrl_s(state, "a.txt");
      std::this_thread::sleep_for(racer.pause());
      type_into(*state, "a.txt", later);
      all = save_all();
    }
    save.join();
    all.first.join();
    EXPECT_TRUE(all.second->empty()) << all.second->front().path;
    EXPECT_EQ(status(*state), "Saved a.txt");
    EXPECT_EQ(ws.read_file("a.txt"), later);
    EXPECT_TRUE(ws.read_file("big.txt") == big);
    const OpenDocument document = document_of(*state, "a.txt");
    EXPECT_FALSE(document.dirty);
    EXPECT_EQ(document.saved_text, later);
    EXPECT_EQ(vy::test::folder_names(ws.root()), (std::vector<std::string>{"a.txt", "big.txt"}));
  }
  std::printf("ctrl-s against Save all: %d rounds, each order %d\n", kRounds, kRounds / 2);
}

// A tab opened through another name of the file (a symbolic link to it, or a linked folder on the
// way) against the assistant's write_file of the file itself, by ctrl-s and by "Save all": every
// name of one file takes the same turn, so the later of the two writes last and the save that
// found the file changed says so.
TEST(WriteTurnRaces, ANameThroughALinkAgainstWriteFile) {
  constexpr int kLinkRounds = kRounds;
  struct Case {
    const char* name;
    std::string tab;      // the path the tab was opened by
    std::string written;  // the path write_file is given
    bool save_all;
  };
  const std::vector<Case> cases = {
      {"ctrl-s of a linked file", "link.txt", "real/a.txt", false},
      {"Save all of a linked file", "link.txt", "real/a.txt", true},
      {"ctrl-s under a linked folder", "linked/a.txt", "real/a.txt", false},
      {"Save all under a linked folder", "linked/a.txt", "real/a.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkspace ws{"vy-race-link"};
    auto state = new_state(ws.root());
    const std::string before(32 << 10, 'o');
    const std::string written(32 << 10, 'w');
    const std::string typed = std::string(32 << 10, 'u') + "\n";
    ws.write_file("real/a.txt", before);
    fs::create_symlink("real/a.txt", ws.path("link.txt"));
    fs::create_directory_symlink("real", ws.path("linked"));
    ToolContext context;
    context.workspace_root = ws.root();
    context.locale = "en";
    context.registry = std::make_shared<const ToolRegistry>(agent_tool_registry());
    context.write_turns = std::shared_ptr<WriteTurns>(state, &state->document_writes);
    const ToolCall call{"write_file", {{"path", c.written}, {"content", written}}};
    auto reset = [&] {
      ws.write_file("real/a.txt", before);
      state->open_documents.write()->clear();
      open_document(*state, ws, c.tab);
      set_status_string(*state, "");
    };
    auto write = [&] {
      return state->runtime->spawn_blocking([&, call](std::stop_token) {
        auto result = execute_tool_call(call, context);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->stdout, "wrote " + c.written);
      });
    };
    auto failures = std::make_shared<std::vector<DocumentSaveFailure>>();
    auto save = [&] {
      if (!c.save_all) return press_ctrl_s(state, c.tab);
      std::vector<DirtyDocumentSave> saves = take_dirty_document_saves(*state);
      return state->runtime->spawn(
          "save-all-documents",
          [state, failures, saves = std::move(saves)](std::stop_token) mutable {
            *failures = save_dirty_documents(state, std::move(saves));
          });
    };
    Racer racer;
    racer.measure([&] {
      reset();
      write().join();
    });
    int saved = 0;
    int refused = 0;
    for (int round = 0; round < kLinkRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      reset();
      failures->clear();
      type_into(*state, c.tab, typed);
      TaskHandle saving;
      TaskHandle tool;
      if (round % 2 == 0) {
        tool = write();
        std::this_thread::sleep_for(racer.pause());
        saving = save();
      } else {
        saving = save();
        std::this_thread::sleep_for(racer.pause());
        tool = write();
      }
      saving.join();
      tool.join();
      EXPECT_TRUE(ws.read_file("real/a.txt") == written);
      EXPECT_TRUE(fs::is_symlink(ws.path("link.txt")));
      const OpenDocument document = document_of(*state, c.tab);
      const bool said_saved = c.save_all ? failures->empty() : status(*state) == "Saved " + c.tab;
      if (said_saved) {
        ++saved;
        EXPECT_TRUE(document.saved_text == typed);
      } else {
        ++refused;
        if (c.save_all) {
          EXPECT_EQ(*failures, (std::vector<DocumentSaveFailure>{{c.tab, {}, true}}));
        } else {
          EXPECT_EQ(status(*state),
                    c.tab +
                        " changed on disk since it was opened: press Ctrl+S again to "
                        "overwrite it, or Ctrl+R to reload it");
        }
        EXPECT_TRUE(document.dirty);
        EXPECT_TRUE(document.text == typed);
      }
    }
    std::printf("%s against write_file: %d rounds, the save first %d, write_file first %d\n",
                c.name, kLinkRounds, saved, refused);
  }
}

// A second window of the program (another process) saves the file while this one applies a
// proposal for it: each holds the file's write lock from its look at the file to its last byte,
// so one lands and the other finds the file changed, never both.
TEST(WriteTurnRaces, ASecondWindowsSaveAgainstAnApply) {
  constexpr int kWindowRounds = 40;
  TempWorkspace ws{"vy-race-window-apply"};
  auto state = new_state(ws.root());
  const std::string before(256 << 10, 'o');
  const std::string proposed = std::string(256 << 10, 'p') + "\n";
  const std::string typed = std::string(256 << 10, 'u') + "\n\n";
  std::mt19937 random(20261218);
  int saved = 0;
  int applied = 0;
  for (int round = 0; round < kWindowRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ws.write_file("a.txt", before);
    open_document(*state, ws, "a.txt");
    Proposal proposal;
    proposal.request = "change a";
    proposal.files.push_back({"a.txt", before, proposed, {}, {}, FileEditOperation::Update});
    *state->review.write() = proposal;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const auto delay = std::uniform_int_distribution<useconds_t>(0, 4000)(random);
    const auto apply_delay = std::uniform_int_distribution<useconds_t>(0, 8000)(random);
    // Forked while this process's workers are idle.
    const pid_t window = ::fork();
    if (window == 0) {
      ::close(go[1]);
      auto other = new_state(ws.root());
      other->open_documents.write()->push_back(OpenDocument{"a.txt", typed, before, true});
      char byte = 0;
      (void)::read(go[0], &byte, 1);
      ::usleep(delay);
      press_ctrl_s(other, "a.txt").join();
      const std::string said = status(*other);
      ::_exit(said == "Saved a.txt" ? 0 : said == kChanged ? 2 : 3);
    }
    ::close(go[0]);
    ::close(go[1]);
    ::usleep(apply_delay);
    AssistantRunHandle run = spawn_apply_proposal(state);
    run.task.join();
    std::vector<ChatRunEvent> events;
    while (auto next = run.events.try_recv()) events.push_back(std::move(*next));
    int end = 0;
    ASSERT_EQ(::waitpid(window, &end, 0), window);
    ASSERT_TRUE(WIFEXITED(end)) << end;
    ASSERT_EQ(events.size(), 1U);
    const std::string on_disk = ws.read_file("a.txt");
    if (WEXITSTATUS(end) == 0) {
      ++saved;
      EXPECT_TRUE(on_disk == typed);
      const auto* failed = std::get_if<RunFailed>(&events[0]);
      ASSERT_NE(failed, nullptr) << "the apply wrote over a saved text";
      EXPECT_EQ(failed->message, "file changed on disk since the proposal was made: a.txt");
    } else {
      ++applied;
      EXPECT_EQ(WEXITSTATUS(end), 2);
      EXPECT_TRUE(std::holds_alternative<ChangesApplied>(events[0]));
      EXPECT_TRUE(on_disk == proposed);
    }
  }
  std::printf(
      "a second window's save against an apply: %d rounds, the save first %d, the "
      "apply first %d\n",
      kWindowRounds, saved, applied);
}

}  // namespace
}  // namespace vy::app
