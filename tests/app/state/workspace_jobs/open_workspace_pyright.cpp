// Opening a workspace whose session names a Python file: the file reaches the real pyright, which
// answers with its diagnostics.

#include <unistd.h>

#include <gtest/gtest.h>

#include "live_state.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

using testing::eventually;

// Opens a workspace whose stored session names a Python file and waits until a real language
// server process reports a problem in it. The test skips itself when the server binary is not
// executable at its build path.
TEST(OpenWorkspaceWithPyright, TheSessionFileIsSyncedToTheRealServer) {
  const std::string pyright =
      std::string(VY_SOURCE_DIR) + "/build/lsp-servers/node_modules/.bin/pyright-langserver";
  if (::access(pyright.c_str(), X_OK) != 0)
    GTEST_SKIP() << "pyright-langserver is not installed (scripts/bootstrap installs it)";
  test::TempWorkspace ws("vy-open-pyright");
  ws.write_file("main.py", "count: int = \"text\"\n");
  testing::LiveState live;
  // Set before the open, because the open is what starts the python session.
  live.env.set("OSTREL_LSP_PYTHON_PROGRAM", pyright);
  live.store_session(ws.root().string(), "main.py");

  live.open_and_wait(ws.root());
  EXPECT_EQ(live.status(), "Indexed " + ws.root().string());
  EXPECT_EQ(*live.state->active_file.read(), "main.py");
  EXPECT_EQ(live.lsp_status(), "python session started");
  EXPECT_TRUE(eventually([&] {
    auto problems = live.state->problems.read();
    // Lines count from zero, so 0 is the file's single line, where a string is assigned to an int.
    return std::any_of(problems->problems.begin(), problems->problems.end(),
                       [](const Problem& p) { return p.file_path == "main.py" && p.line == 0; });
  }));
}

}  // namespace
}  // namespace vy::app
