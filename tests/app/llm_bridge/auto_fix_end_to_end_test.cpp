/*
 * Runs the whole repair cycle and the plain apply against real folders, a real npm check and a
 * scripted model server, then compares the events sent and the files left behind. The shared
 * project exports a value from src/value.js, and its check passes on 42 alone, so a test steers
 * the cycle by which number the proposal and the scripted replies write. Jobs run on the test's
 * own thread until they end, so files, events and counters are read once nothing is writing any
 * more. Rollback tests snapshot the tree just before the job and compare it afterwards, with or
 * without git.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/llm_bridge/apply_job.h"
#include "app/llm_bridge/cycle_job.h"
#include "bridge_harness.h"
#include "core/git_ops/staging_child.h"
#include "core/mcp/tools/stub_programs.h"
#include "core/runtime/runtime.h"
#include "support/git_fixture.h"
#include "support/temp_workspace.h"

namespace vy::app::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vy::test::GitFixture;
using vy::test::ModelExchange;
using vy::test::ModelTurn;
using vy::test::ScopedEnv;
using vy::test::ScriptedModelServer;
using vy::test::StubPrograms;
using vy::test::TempWorkspace;

// Passes only while src/value.js exports 42. With VY_TOUCH_NOTES it also appends to notes.txt (a
// change the cycle did not make); with VY_MARKER it leaves that file and never ends.
constexpr std::string_view kTestScript =
    "const fs = require('fs');\n"
    "if (process.env.VY_TOUCH_NOTES) fs.appendFileSync('notes.txt', 'verified\\n');\n"
    "if (process.env.VY_MARKER) { fs.writeFileSync(process.env.VY_MARKER, 'x');"
    " setInterval(() => {}, 1000); return; }\n"
    "const value = require('./src/value.js');\n"
    "if (value !== 42) { console.error('expected 42, got ' + value); process.exit(1); }\n"
    "console.log('value ok');\n";

// Starts from the value 1, which fails the check, so no cycle can pass by leaving the project
// alone. The 20,000 bytes of big.txt are there for the case whose file is too long to be shown
// whole to the model.
void write_project(const fs::path& root) {
  auto write = [&](const std::string& rel, std::string_view text) {
    // An ofstream creates no folders, so src/ must exist before src/value.js is opened. For a file
    // at the top level the parent is the root itself and nothing happens.
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  };
  write("package.json", R"({"name":"cycle","version":"1.0.0","scripts":{"test":"node test.js"}})");
  write("test.js", kTestScript);
  write("src/value.js", "module.exports = 1;\n");
  write("notes.txt", "notes\n");
  write("big.txt", std::string(20'000, 'b'));
}

// Every file below the root with its bytes; ".git" aside.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  return vy::test::tree_of(root, {".git"});
}

// Binary mode keeps line ends as they are on disk. A missing file reads as an empty string, so a
// comparison with expected text fails instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checked apart from the tree comparison, which is a map of files and would not show an empty
// folder.
bool no_staging_folder(const fs::path& root) {
  return !fs::exists(root / ".ostrel-staging");
}

// The original is the exact text write_project puts on disk. The apply compares it with the file,
// so a test that wants a refusal only has to write something else there first.
ProposalFile value_change(std::string proposed) {
  ProposalFile file;
  file.path = "src/value.js";
  file.original = "module.exports = 1;\n";
  file.proposed = std::move(proposed);
  return file;
}

// The edits are an array of objects, which is why callers need one more pair of braces even around
// a single edit.
std::string fix_reply(const std::string& summary, const ordered_json& edits) {
  return ordered_json{{"summary", summary}, {"edits", edits}}.dump();
}

class AutoFixEndToEnd : public ::testing::Test {
 protected:
  // The VY_ variables steer the check script, so values inherited from the shell that starts the
  // tests would change what the check does.
  AutoFixEndToEnd() {
    for (const char* name : {"VY_TOUCH_NOTES", "VY_MARKER", "DEEPSEEK_API_KEY"}) env.unset(name);
    // npm's update notice would otherwise mix extra lines into the output that the tests search.
    env.set("NPM_CONFIG_UPDATE_NOTIFIER", "false").set("NO_UPDATE_NOTIFIER", "1");
  }

  // Blocks until the job has returned and hands back its events in the order sent. The files are
  // moved into the request inside the lambda, so the lambda is good for one run.
  std::vector<ChatRunEvent> run_cycle(const fs::path& root, ScriptedModelServer& model,
                                      std::vector<ProposalFile> files, std::stop_token stop = {}) {
    return run_to_end(
        [&](ChatRunSender sender, std::stop_token token) {
          // Also clears the proxy variables in env, so requests go straight to the local scripted
          // server.
          ProviderSetup setup = provider_setup(ModelWire::DeepSeek, model.url(), env);
          CycleJobRequest request;
          request.proposal.request = "make it 42";
          request.proposal.files = std::move(files);
          request.workspace_root = root;
          request.settings = setup.settings;
          request.events = std::move(sender);
          request.command_timeout = std::chrono::seconds(60);
          run_cycle_request(std::move(request), token);
        },
        stop);
  }

  StubPrograms docker{std::initializer_list<const char*>{}};  // only a Docker that never answers
  ScopedEnv env;
};

// The proposal writes 2, the check fails, the single scripted reply writes 42 and the second check
// passes. The repository has an uncommitted change throughout, which the cycle must neither
// commit, stash nor lose.
TEST_F(AutoFixEndToEnd, FailingTestsAreRepairedInAGitWorkTree) {
  GitFixture repo;
  write_project(repo.root());
  repo.commit_all("project");
  // Makes the work tree dirty in a file that neither the proposal nor the fix touches.
  repo.write_file("notes.txt", "uncommitted\n");
  std::string repair_errors;
  ScriptedModelServer model(ModelWire::DeepSeek, [&](const ModelExchange& asked) {
    // The second message carries the output of the failed check. It is copied out here and
    // examined after the cycle, where a mismatch can print it.
    repair_errors = asked.body["messages"][1]["content"];
    return ModelTurn::text(fix_reply(
        "set the value", {{{"path", "src/value.js"}, {"contents", "module.exports = 42;\n"}}}));
  });
  const auto events = run_cycle(repo.root(), model, {value_change("module.exports = 2;\n")});

  std::vector<std::string> seen;
  for (const std::string& line : describe_events(events)) {
    // Keep the stages, the command lines and outcomes; npm's own lines vary.
    if (line.starts_with("StageChanged") || line.starts_with("CycleLogLine $") ||
        line.find("Command ") != std::string::npos || line.starts_with("CycleFinished") ||
        line.starts_with("RunFailed")) {
      seen.push_back(line);
    }
  }
  // The counter counts repairs, not check runs: applying and first testing the proposal is 0/3,
  // and it becomes 1/3 when the first failure is analyzed. A log line marked "!" is one reported
  // as an error.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "StageChanged Applying edits 0/3", "StageChanged Running tests 0/3",
                      "CycleLogLine $ npm test", "CycleLogLine ! Command failed",
                      "StageChanged Analyzing failure 1/3", "StageChanged Auto-healing 1/3",
                      "StageChanged Running tests 1/3", "CycleLogLine $ npm test",
                      "CycleLogLine Command completed successfully", "StageChanged Completed 1/3",
                      "CycleFinished"}));
  const auto all = describe_events(events);
  // Follows from the fixture's Docker stub. The filter above drops this line, so it is looked for
  // in the full list.
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "CycleLogLine ! warning: Docker not available; running locally"),
            all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "CycleLogLine ! expected 42, got 2"), all.end());
  // std::get throws if the last event is of another kind, so this also checks how the cycle ended.
  const auto& outcome = std::get<CycleFinished>(events.back()).outcome;
  // Two check runs but one repair, hence 1.
  EXPECT_EQ(outcome.attempts, 1U);
  EXPECT_FALSE(outcome.rolled_back);
  EXPECT_EQ(outcome.summaries, (std::vector<std::string>{"set the value"}));
  EXPECT_EQ(outcome.files, (std::vector<std::string>{"src/value.js"}));
  EXPECT_TRUE(outcome.report.passed);
  // The failing check's stderr, then what npm wrote on stdout, each under its label.
  EXPECT_NE(
      repair_errors.find("Errors/logs (may be empty):\nstderr:\nexpected 42, got 2\nstdout:\n"),
      std::string::npos)
      << repair_errors;
  EXPECT_NE(repair_errors.find("> node test.js"), std::string::npos) << repair_errors;
  EXPECT_EQ(model.requests().size(), 1U);
  EXPECT_EQ(repo.read_file("src/value.js"), "module.exports = 42;\n");
  EXPECT_EQ(repo.read_file("notes.txt"), "uncommitted\n");
  EXPECT_EQ(repo.git({"stash", "list"}), "");
}

// One way for a cycle to end without success, together with the project form it runs in. Whatever
// the ending, the tree must come back as it was.
struct RollbackCase {
  std::string name;
  bool git;
  // The fix reply to each repair request (by its index from 0), or a failing status.
  std::function<ModelTurn(std::size_t)> fix;
  std::vector<ProposalFile> files;
  // Otherwise a part of the RunFailed message that must be found in it.
  std::string failure;  // "" when the cycle ends with CycleFinished
  // A cancelled case leaves failure empty too, although no CycleFinished comes, so the test has to
  // look at this flag first.
  bool cancel = false;
};

// Builds five endings for each of two forms, ten cases in all. A folder without git must be
// restored just as fully as a repository.
std::vector<RollbackCase> rollback_cases() {
  // Never repairs the value: n runs 0, 1, 2, so the files export 0, 1 and 2. It also creates
  // src/extra.js and rewrites README.md, neither named in the proposal, so the rollback has to
  // delete the one and restore the other.
  const auto endless = [](std::size_t n) {
    return ModelTurn::text(fix_reply(
        "try " + std::to_string(n),
        {{{"path", "src/value.js"}, {"contents", "module.exports = " + std::to_string(n) + ";\n"}},
         {{"path", "src/extra.js"}, {"contents", "made by a fix\n"}},
         {{"path", "README.md"}, {"contents", "rewritten\n"}}}));
  };
  // The first edit is acceptable and the second is not. The tree comparison then shows that the
  // acceptable half does not remain either.
  const auto absolute = [](std::size_t) {
    return ModelTurn::text(fix_reply("bad", {{{"path", "src/value.js"}, {"contents", "x"}},
                                             {{"path", "/tmp/vy-outside.js"}, {"contents", "x"}}}));
  };
  const auto server_error = [](std::size_t) { return ModelTurn::failure(500); };
  // Replaces big.txt by a few bytes. The model saw only part of that file, so its full replacement
  // text cannot be relied on and the cycle must refuse it.
  const auto cut = [](std::size_t) {
    return ModelTurn::text(fix_reply("cut", {{{"path", "big.txt"}, {"contents", "short"}}}));
  };
  ProposalFile big;
  big.path = "big.txt";
  // Must equal what write_project wrote, or the proposal would be refused before any repair is
  // asked for.
  big.original = std::string(20'000, 'b');
  big.proposed = std::string(20'000, 'c');
  std::vector<RollbackCase> cases;
  for (bool git : {true, false}) {
    const std::string form = git ? "git: " : "folder: ";
    cases.push_back(
        {form + "attempts used up", git, endless, {value_change("module.exports = 2;\n")}, ""});
    cases.push_back({form + "absolute fix path",
                     git,
                     absolute,
                     {value_change("module.exports = 2;\n")},
                     "absolute paths are not allowed: /tmp/vy-outside.js"});
    // Only the provider's name is looked for, which leaves the rest of the message free to change.
    cases.push_back({form + "provider error",
                     git,
                     server_error,
                     {value_change("module.exports = 2;\n")},
                     "deepseek"});
    cases.push_back({form + "fix of a cut file",
                     git,
                     cut,
                     {value_change("module.exports = 2;\n"), big},
                     "refusing a fix of a file whose context was cut: big.txt"});
    // The fix function is a filler here: the stop comes during the first check, before any repair
    // request.
    cases.push_back({form + "cancel during verification",
                     git,
                     endless,
                     {value_change("module.exports = 2;\n")},
                     "",
                     true});
  }
  return cases;
}

// Each case gets a new project, server and environment, runs one cycle and is judged by its last
// event and by the tree. The branches check the ending; the comparisons after them apply to every
// case.
TEST_F(AutoFixEndToEnd, RepeatedFailureOrAnErrorRollsBack) {
  for (const RollbackCase& c : rollback_cases()) {
    SCOPED_TRACE(c.name);
    // At most one of these two is filled per case, and both are destroyed at the end of the loop
    // body, so no case sees the files of another.
    std::optional<GitFixture> repo;
    std::optional<TempWorkspace> folder;
    fs::path root;
    if (c.git) {
      repo.emplace();
      root = repo->root();
    } else {
      folder.emplace("vy-cycle-folder");
      root = folder->root();
    }
    write_project(root);
    std::ofstream(root / "README.md") << "readme\n";
    std::string head;
    if (repo) {
      head = repo->commit_all("project");
      // Writes the same bytes again after the commit, so the proposal's original still matches
      // while the file itself has been rewritten.
      std::ofstream(root / "src/value.js", std::ios::trunc) << "module.exports = 1;\n";
      // A tracked change and an untracked file that exist only in the work tree. A rollback to the
      // last commit would lose the first, so the tree must be restored to its state before the
      // cycle, not to HEAD.
      std::ofstream(root / "README.md", std::ios::app) << "changed, not committed\n";
      std::ofstream(root / "scratch.txt") << "untracked\n";
    }
    // Taken after the uncommitted edits, which makes them part of what must come back.
    const auto before = tree_of(root);

    std::size_t repairs = 0;
    // The handler passes 0 for the first request and counts up, so afterwards repairs holds the
    // number of requests answered.
    ScriptedModelServer model(ModelWire::DeepSeek,
                              [&](const ModelExchange&) { return c.fix(repairs++); });
    // Kept outside the project so that the marker file does not show up in the tree comparison.
    TempWorkspace markers{"vy-cycle-marker"};
    std::stop_source stop;
    std::thread canceller;
    // Lives for one case, so a variable that makes the check hang or write does not reach the next
    // one.
    ScopedEnv case_env;
    if (c.cancel) {
      case_env.set("VY_MARKER", markers.path("started").string());
      // A thread of its own is needed because run_cycle occupies this one until the job ends.
      canceller = std::thread([&] {
        // Waits for the hanging check to have started, then cancels the job.
        while (!fs::exists(markers.path("started"))) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop.request_stop();
      });
    } else if (c.failure.empty()) {
      case_env.set("VY_TOUCH_NOTES", "1");
    }
    const auto events = run_cycle(root, model, c.files, stop.get_token());
    // Comes before the assertions: an ASSERT returns from the test, and destroying a std::thread
    // that is still joinable terminates the program.
    if (canceller.joinable()) canceller.join();

    auto after = tree_of(root);
    if (c.cancel) {
      EXPECT_EQ(repairs, 0U);
      ASSERT_FALSE(events.empty());
      // A cancelled job ends its event list without CycleFinished or RunFailed, yet the tree is
      // still compared below.
      EXPECT_FALSE(is_terminal_event(events.back())) << describe_event(events.back());
    } else if (c.failure.empty()) {
      ASSERT_FALSE(events.empty());
      const auto& outcome = std::get<CycleFinished>(events.back()).outcome;
      EXPECT_TRUE(outcome.rolled_back);
      // All three repairs were spent. The checks saw 2 from the proposal, then 0, 1 and 2 from the
      // fixes, so the "got 2" below belongs to the third repair.
      EXPECT_EQ(outcome.attempts, 3U);
      // The failing check's stderr, then what npm wrote on stdout.
      EXPECT_TRUE(outcome.last_error.starts_with("stderr:\nexpected 42, got 2\nstdout:\n"))
          << outcome.last_error;
      EXPECT_NE(outcome.last_error.find("> node test.js"), std::string::npos) << outcome.last_error;
      // The check script, not the cycle, changed notes.txt. The rollback leaves such a file alone
      // and names it here.
      EXPECT_EQ(outcome.kept_files, (std::vector<std::string>{"notes.txt"}));
      EXPECT_EQ(repairs, 3U);
      const auto lines = describe_events(events);
      // One run for the proposal and one after each of three repairs.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "CycleLogLine $ npm test"), 4);
      // Guards the two lookups from the end; the last line itself is CycleFinished.
      ASSERT_GE(lines.size(), 3U);
      EXPECT_EQ(lines[lines.size() - 3], "StageChanged Rolling back changes 3/3");
      EXPECT_EQ(lines[lines.size() - 2], "StageChanged Completed 3/3");
      // The user's file keeps what the checks wrote into it; everything else is as before.
      EXPECT_EQ(after["notes.txt"], "notes\nverified\nverified\nverified\nverified\n");
      // The one allowed difference has just been checked, so it is taken out before the whole
      // trees are compared.
      after["notes.txt"] = before.at("notes.txt");
    } else {
      ASSERT_FALSE(events.empty());
      const auto* failed = std::get_if<RunFailed>(&events.back());
      ASSERT_NE(failed, nullptr) << describe_event(events.back());
      EXPECT_NE(failed->message.find(c.failure), std::string::npos) << failed->message;
    }
    // Comparing the maps finds changed bytes, lost files and leftovers such as src/extra.js alike.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(no_staging_folder(root));
    EXPECT_FALSE(fs::exists("/tmp/vy-outside.js"));
    if (repo) {
      // The same HEAD and an empty stash list show that the cycle left no commit or stash entry of
      // its own in the user's repository.
      EXPECT_EQ(repo->head(), head);
      EXPECT_EQ(repo->git({"stash", "list"}), "");
    }
  }
}

// The user saves their own text into a target while the model works on the first repair: no fix
// is written to that file from then on, and the rollback after the failing attempts (or the
// passing checks) leave it as they made it and name it.
TEST_F(AutoFixEndToEnd, AHandEditOfATargetSurvivesTheRepairsAndTheRollback) {
  // In the first two cases the saved text still fails the check, so all repairs are used and
  // rolled back. In the third it exports 42, and the next check passes on the user's own text.
  const struct {
    std::string name;
    bool git;
    std::string mine;  // what the user saves into src/value.js
    bool rolled_back;
  } cases[] = {{"git: failing", true, "module.exports = 7; // mine\n", true},
               {"folder: failing", false, "module.exports = 7; // mine\n", true},
               {"folder: fixed by hand", false, "module.exports = 42; // mine\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<GitFixture> repo;
    std::optional<TempWorkspace> folder;
    if (c.git) {
      repo.emplace();
    } else {
      folder.emplace("vy-cycle-hand-edit");
    }
    const fs::path root = repo ? repo->root() : folder->root();
    write_project(root);
    std::ofstream(root / "README.md") << "readme\n";
    if (repo) repo->commit_all("project");
    auto before = tree_of(root);

    std::size_t repairs = 0;
    // The second message of each request. File text stands in it JSON-escaped, so the search below
    // looks for a backslash and an n where the file has a line end.
    std::vector<std::string> contexts;
    ScriptedModelServer model(ModelWire::DeepSeek, [&](const ModelExchange& asked) {
      contexts.push_back(asked.body["messages"][1]["content"]);
      // Saving from inside the first request fixes the moment without a second thread: the first
      // check has failed, and the reply with the fix has not yet been sent.
      if (repairs++ == 0) std::ofstream(root / "src/value.js", std::ios::trunc) << c.mine;
      // Every reply tries to overwrite the edited file with 3, and also changes README.md and
      // creates a file two folders deep, which the cycle may still write and must undo on
      // rollback.
      return ModelTurn::text(
          fix_reply("try", {{{"path", "src/value.js"}, {"contents", "module.exports = 3;\n"}},
                            {{"path", "README.md"}, {"contents", "rewritten\n"}},
                            {{"path", "gen/deep/made.js"}, {"contents", "made\n"}}}));
    });
    const auto events = run_cycle(root, model, {value_change("module.exports = 2;\n")});
    ASSERT_FALSE(events.empty());
    const auto* finished = std::get_if<CycleFinished>(&events.back());
    ASSERT_NE(finished, nullptr) << describe_event(events.back());
    EXPECT_EQ(finished->outcome.rolled_back, c.rolled_back);
    EXPECT_EQ(finished->outcome.kept_files, (std::vector<std::string>{"src/value.js"}));
    // Holds for both endings: neither the 2 of the proposal nor the 3 of a fix replaces the saved
    // text.
    EXPECT_EQ(read_file(root / "src/value.js"), c.mine);
    if (c.rolled_back) {
      EXPECT_EQ(repairs, 3U);
      // The later repairs were shown the user's text and what the checks made of it.
      EXPECT_NE(contexts.back().find("module.exports = 7; // mine\\n"), std::string::npos)
          << contexts.back();
      // The 7 shows that the check ran against the user's text and not against the fix's 3.
      EXPECT_NE(contexts.back().find("expected 42, got 7"), std::string::npos);
      auto after = tree_of(root);
      // The edited file was compared on its own above, so its old text is put in and the rest must
      // match exactly.
      after["src/value.js"] = before["src/value.js"];
      EXPECT_EQ(after, before);
      // Empty folders do not appear in the file map, so removing gen/deep/made.js alone would go
      // unnoticed there.
      EXPECT_FALSE(fs::exists(root / "gen"));
    } else {
      // The first fix's other edits were written, the check then passed, and with nothing to roll
      // back README.md keeps its new text.
      EXPECT_EQ(repairs, 1U);
      EXPECT_EQ(read_file(root / "README.md"), "rewritten\n");
    }
    EXPECT_TRUE(no_staging_folder(root));
    if (repo) {
      EXPECT_EQ(repo->git({"stash", "list"}), "");
    }
  }
}

// Walks through the refusals of a plain apply, each a single RunFailed, and ends with one that
// succeeds. The order of the calls matters, since the file on disk stays at 5 until it is set back
// to 1.
TEST_F(AutoFixEndToEnd, ApplyRefusesATargetChangedOnDisk) {
  TempWorkspace workspace{"vy-apply"};
  workspace.write_file("src/value.js", "module.exports = 5;\n");
  auto runtime = std::make_shared<Runtime>(2);
  // An empty root stands for an application with no folder open.
  const auto apply = [&](std::vector<ProposalFile> files, std::optional<fs::path> root) {
    return run_to_end([&](ChatRunSender sender, std::stop_token stop) {
      Proposal proposal;
      proposal.files = std::move(files);
      apply_accepted_changes(std::move(proposal), std::move(root), std::move(sender), runtime,
                             stop);
    });
  };
  EXPECT_EQ(describe_events(apply({value_change("module.exports = 2;\n")}, workspace.root())),
            (std::vector<std::string>{
                "RunFailed file changed on disk since the proposal was made: src/value.js"}));
  EXPECT_EQ(workspace.read_file("src/value.js"), "module.exports = 5;\n");
  // Both the root and the files are missing here, and the message names the workspace, so that is
  // checked first.
  EXPECT_EQ(describe_events(apply({}, std::nullopt)),
            (std::vector<std::string>{"RunFailed workspace is not opened"}));
  EXPECT_EQ(describe_events(apply({}, workspace.root())),
            (std::vector<std::string>{"RunFailed proposal is empty"}));
  // Proposed equals original. The disk still holds 5, yet the answer is not "changed on disk": a
  // file without a change is not compared with the disk.
  ProposalFile same = value_change("module.exports = 1;\n");
  EXPECT_EQ(describe_events(apply({same}, workspace.root())),
            (std::vector<std::string>{"RunFailed proposal has no accepted changes"}));

  // Brings the disk back to the proposal's original, so the same change that was refused above is
  // now accepted.
  workspace.write_file("src/value.js", "module.exports = 1;\n");
  // A new file has no original text; the operation says that it is to be created.
  ProposalFile created;
  created.path = "src/new.js";
  created.proposed = "new\n";
  created.operation = FileEditOperation::Create;
  const auto applied = apply({value_change("module.exports = 2;\n"), created}, workspace.root());
  ASSERT_EQ(applied.size(), 1U);
  // The written files are listed in the order of the proposal.
  EXPECT_EQ(std::get<ChangesApplied>(applied[0]).outcome.written,
            (std::vector<std::string>{"src/value.js", "src/new.js"}));
  EXPECT_EQ(workspace.read_file("src/value.js"), "module.exports = 2;\n");
}

// An apply of the same proposal killed after its first file was moved aside (the target missing):
// the next apply puts it back first, so the proposal is not refused as changed on disk.
TEST_F(AutoFixEndToEnd, ApplyAfterAKilledApplyOfTheSameProposal) {
  TempWorkspace workspace{"vy-apply-killed"};
  workspace.write_file("src/value.js", "module.exports = 1;\n");
  // The same two files and texts as the proposal further down, in the form the staging code takes.
  const std::vector<StagedChange> changes = {{"src/value.js", "module.exports = 2;\n", false},
                                             {"src/new.js", "new\n", false}};
  constexpr int kAfterTheFirstBackup = 3;  // before and after the plan, then the move aside
  // The kill happens in a child process, so no cleanup runs there while the test itself goes on.
  ASSERT_TRUE(vy::test::killed(vy::test::apply_in_child(
      workspace.root(), changes, vy::test::kill_at_step(kAfterTheFirstBackup))));
  // Shows that the child died inside the gap, with the old file moved away and the new one not yet
  // in place. Without it the test could pass with nothing to recover.
  ASSERT_FALSE(workspace.exists("src/value.js"));

  auto runtime = std::make_shared<Runtime>(2);
  ProposalFile created;
  created.path = "src/new.js";
  created.proposed = "new\n";
  created.operation = FileEditOperation::Create;
  const auto applied = run_to_end([&](ChatRunSender sender, std::stop_token stop) {
    Proposal proposal;
    // The proposal's original is the text that was moved aside, so it can match only once that
    // file is back.
    proposal.files = {value_change("module.exports = 2;\n"), created};
    apply_accepted_changes(std::move(proposal), workspace.root(), std::move(sender), runtime, stop);
  });
  ASSERT_EQ(applied.size(), 1U);
  // Asserted before the files are read, so that a refusal is reported with its message.
  ASSERT_TRUE(std::holds_alternative<ChangesApplied>(applied[0])) << describe_event(applied[0]);
  EXPECT_EQ(workspace.read_file("src/value.js"), "module.exports = 2;\n");
  EXPECT_EQ(workspace.read_file("src/new.js"), "new\n");
  // The staging folder of the killed run must be gone as well, not just that of the second.
  EXPECT_TRUE(no_staging_folder(workspace.root()));
}

}  // namespace
}  // namespace vy::app::test
