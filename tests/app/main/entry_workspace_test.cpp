// The real program started on a folder: the folder is opened (by its canonical path) as the
// workspace, and the session's active file reaches its language server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/process/process.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

using Json = nlohmann::json;

const std::string kOstrel = std::string(VY_BINARY_DIR) + "/bin/ostrel";

// A file that does not exist gives an empty string, since nothing can be read from the unopened
// stream.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stored entries of app-kv.json; empty while it is missing or being replaced.
Json stored_entries(const std::filesystem::path& file) {
  // The last argument turns parse exceptions off, so an empty or half-written file yields a
  // discarded value and the caller can simply poll again.
  Json top = Json::parse(read_all(file), nullptr, false);
  if (top.is_discarded() || !top.contains("entries")) return Json::object();
  return top["entries"];
}

// Reads the log from its start on each call, one JSON message a line. A last line still being
// written does not parse and is skipped; a later call finds it whole.
bool synced_main_py(const std::filesystem::path& log) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    Json body = Json::parse(line, nullptr, false);
    // The method is checked first because the nested fields are read only from a didOpen message.
    if (!body.is_discarded() && body.value("method", "") == "textDocument/didOpen" &&
        body["params"]["textDocument"]["uri"].get<std::string>().ends_with("/main.py"))
      return true;
  }
  return false;
}

TEST(OstrelWorkspace, AFolderArgumentIsOpenedIndexedRememberedAndItsSessionFileSynced) {
  test::TempWorkspace ws("ostrel-open");
  const auto folder = ws.mkdir("project");
  ws.write_file("project/main.py", "def main():\n    return 1\n");
  // The program gets the link while the checks below expect the path of the folder itself, so a
  // program that kept its argument unresolved would fail.
  std::filesystem::create_directory_symlink(folder, ws.path("link"));
  ws.mkdir("state");
  const Json session = {{"workspace_root", folder.string()}, {"active_file", "main.py"}};
  // The session is dumped to text first, then stored as a string inside the outer JSON. Reading an
  // entry back therefore takes a second parse.
  ws.write_file("state/app-kv.json",
                Json{{"entries", {{"ide.session.v1", session.dump()}}}}.dump());

  ProcessSpec spec;
  spec.program = kOstrel;
  spec.args = {ws.path("link").string()};  // opened as the canonical folder
  spec.discard_stderr = true;
  spec.env = {{"QT_QPA_PLATFORM", "offscreen"},
              {"OSTREL_STATE_DIR", ws.path("state").string()},
              {"OSTREL_LOG", "off"},
              {"OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME", std::nullopt},
              {"OSTREL_LSP_PYTHON_PROGRAM", std::getenv("VY_FAKE_LSP_SERVER")},
              {"FAKE_LSP_LOG", ws.path("lsp.jsonl").string()},
              {"FAKE_LSP_SCRIPT", std::nullopt}};
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child) << child.error().message();

  const auto kv = ws.path("state/app-kv.json");
  bool remembered = false;
  // Up to 6000 tries with 10 ms pauses, so at least a minute before it gives up; it stops at the
  // first match.
  for (int i = 0; i < 6000 && !remembered; ++i) {
    const Json entries = stored_entries(kv);
    if (entries.contains("ide.recentWorkspaces.v1")) {
      const Json recent = Json::parse(entries["ide.recentWorkspaces.v1"].get<std::string>());
      // The emptiness check must come first: indexing an empty constant array is undefined.
      remembered = !recent.empty() && recent[0] == folder.string();
    }
    if (!remembered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(remembered) << read_all(kv);
  const Json entries = stored_entries(kv);
  // Compares parsed values, so key order and spacing do not matter; opening the folder must leave
  // the stored session as it was.
  EXPECT_EQ(Json::parse(entries["ide.session.v1"].get<std::string>()), session);
  bool synced = false;
  // The condition assigns as it tests, so the result of the last look outlives the loop.
  for (int i = 0; i < 6000 && !(synced = synced_main_py(ws.path("lsp.jsonl"))); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(synced) << read_all(ws.path("lsp.jsonl"));
  EXPECT_FALSE(child->try_wait()) << "the program ended on its own";
}

}  // namespace
}  // namespace vy::app
