// Faults met on real workspaces, each as a case: a workspace, what the user did, and what the graph
// must hold afterwards; the watched graph also settles on what a fresh build of the same files
// gives.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/indexer/index_test_helpers.h"
#include "core/indexer/watch_test_support.h"
#include "core/support/unicode.h"
#include "support/test_dirs.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::TempWorkspace;

size_t count_edges(const GraphIndex& index, EdgeKind kind) {
  size_t count = 0;
  for (const GraphEdge& edge : snapshot_graph_index(index).edges) count += edge.kind == kind;
  return count;
}

bool has_edge(const GraphIndex& index, const std::string& from_name, const std::string& to_name,
              EdgeKind kind) {
  auto graph = index.graph->read();
  for (EdgeIndex e = 0; e < graph->edge_slot_count(); ++e) {
    const EdgeEnds* ends = graph->edge(e);
    if (ends == nullptr || ends->kind != kind) continue;
    if (graph->node(ends->from)->text == from_name && graph->node(ends->to)->text == to_name)
      return true;
  }
  return false;
}

std::string ring_file(int i, int n, int calls) {
  int next = (i + 1) % n;
  std::string text = "import { f" + std::to_string(next) + " } from './m" + std::to_string(next) +
                     "';\nexport function f" + std::to_string(i) + "() {\n";
  for (int c = 0; c < calls; ++c)
    text += "  if (x" + std::to_string(c) + ") f" + std::to_string(next) + "();\n";
  return text + "}\n";
}

struct FaultCase {
  const char* name;
  std::function<void(TempWorkspace&)> files;  // before the build
  std::function<void(TempWorkspace&)> act;    // while watched
  std::function<void(const GraphIndex&)> check;
};

const char* const kServer =
    "import { Router } from 'express';\n"
    "import { listUsers } from './handlers';\n"
    "const router = Router();\n"
    "router.get('/api/users', listUsers);\n"
    "export default router;\n";
const char* const kHandlers = "export function listUsers() { return []; }\n";
const char* const kOpenApi =
    "openapi: 3.0.3\ninfo:\n  title: U\n  version: \"1\"\npaths:\n  /api/users:\n    get:\n"
    "      operationId: listUsers\n";

std::vector<FaultCase> fault_cases() {
  return {
      {"an edit of b keeps the reference a makes into b",
       [](TempWorkspace& ws) {
         ws.write_file("a.ts", "import { fb } from './b';\nexport function fa() { fb(); }\n");
         ws.write_file("b.ts", "export function fb() { return 1; }\n");
       },
       [](TempWorkspace& ws) {
         ws.write_file("b.ts", "export function other() {}\nexport function fb() { return 2; }\n");
       },
       [](const GraphIndex& index) {
         EXPECT_TRUE(has_edge(index, "fa", "fb", EdgeKind::References));
       }},
      {"b created after a links the call a makes",
       [](TempWorkspace& ws) {
         ws.write_file("a.ts", "import { fb } from './b';\nexport function fa() { fb(); }\n");
       },
       [](TempWorkspace& ws) { ws.write_file("b.ts", "export function fb() {}\n"); },
       [](const GraphIndex& index) {
         EXPECT_TRUE(has_edge(index, "fa", "fb", EdgeKind::References));
       }},
      {"re-saving the files that declare endpoints keeps the links a fresh build has",
       [](TempWorkspace& ws) {
         ws.write_file("server.ts", kServer);
         ws.write_file("handlers.ts", kHandlers);
         ws.write_file("openapi.yaml", kOpenApi);
         ws.write_file("client.ts",
                       "export async function load() { await fetch('/api/users'); }\n");
       },
       [](TempWorkspace& ws) {
         ws.write_file("server.ts", kServer);
         ws.write_file("openapi.yaml", kOpenApi);
       },
       [](const GraphIndex& index) {
         // Code endpoint to schema endpoint, and the handler to the schema endpoint twice: as the
         // code endpoint's handler and as the one the schema's operation names.
         EXPECT_EQ(count_edges(index, EdgeKind::Implements), 3u);
         EXPECT_TRUE(has_edge(index, "listUsers", "/api/users", EdgeKind::Implements));
         EXPECT_TRUE(has_edge(index, "load", "/api/users", EdgeKind::References));
       }},
      {"an import ring links every call",
       [](TempWorkspace& ws) {
         for (int i = 0; i < 40; ++i)
           ws.write_file("m" + std::to_string(i) + ".ts", ring_file(i, 40, 5));
       },
       [](TempWorkspace& ws) { ws.write_file("m7.ts", ring_file(7, 40, 5)); },
       [](const GraphIndex& index) {
         EXPECT_EQ(count_edges(index, EdgeKind::References), 40u);  // one per caller: call pairs
       }},
      {"a file replaced by a folder of the same name",
       [](TempWorkspace& ws) { ws.write_file("lib.py", "def f():\n    pass\n"); },
       [](TempWorkspace& ws) {
         ws.remove("lib.py");
         ws.write_file("lib.py/g.py", "def g():\n    pass\n");
       },
       [](const GraphIndex& index) {
         EXPECT_FALSE(test::has_file(index, "lib.py"));
         EXPECT_EQ(test::file_symbols(index, "lib.py/g.py"), std::vector<std::string>{"g"});
       }},
      {"a folder replaced by a file of the same name",
       [](TempWorkspace& ws) { ws.write_file("lib.py/g.py", "def g():\n    pass\n"); },
       [](TempWorkspace& ws) {
         fs::remove_all(ws.path("lib.py"));
         ws.write_file("lib.py", "def f():\n    pass\n");
       },
       [](const GraphIndex& index) {
         EXPECT_FALSE(test::has_file(index, "lib.py/g.py"));
         EXPECT_EQ(test::file_symbols(index, "lib.py"), std::vector<std::string>{"f"});
       }},
      {"a FIFO with a language's extension stays a bare File node",
       [](TempWorkspace& ws) { ws.write_file("main.ts", "export function main() {}\n"); },
       [](TempWorkspace& ws) { ASSERT_EQ(::mkfifo(ws.path("pipe.ts").c_str(), 0600), 0); },
       [](const GraphIndex& index) {
         EXPECT_EQ(test::file_symbols(index, "pipe.ts"), std::vector<std::string>{});
       }},
  };
}

TEST(IndexFaults, EachCaseHoldsAndSettlesOnAFreshBuild) {
  for (const FaultCase& fault : fault_cases()) {
    SCOPED_TRACE(fault.name);
    test::WatchedWorkspace workspace("vy-index-fault");
    fault.files(workspace.files());
    workspace.start();
    ASSERT_TRUE(workspace.settles_on_fresh_build());
    const size_t before = workspace.callbacks();
    fault.act(workspace.files());
    // A re-save leaves the files as they were: the graph equals a fresh build before its events
    // come, so wait for the loop to handle them before comparing.
    ASSERT_TRUE(test::eventually([&] { return workspace.callbacks() > before; }));
    ASSERT_TRUE(workspace.settles_on_fresh_build());
    EXPECT_TRUE(workspace.deltas_tell_every_change());
    fault.check(workspace.index());
  }
}

// A root that is a symbolic link gives the graph of its real path, and its watch works.
TEST(IndexFaults, SymbolicLinkRoot) {
  test::WatchedWorkspace workspace("vy-index-link-root");
  TempWorkspace& ws = workspace.files();
  ws.write_file("real/a.ts", "import { fb } from './b';\nexport function fa() { fb(); }\n");
  ws.write_file("real/b.ts", "export function fb() {}\n");
  fs::create_directory_symlink(ws.path("real"), ws.path("link"));

  workspace.start(ws.path("link"));
  GraphIndex real = new_graph_index(ws.path("real"));
  ASSERT_TRUE(build_index(workspace.runtime(), real));
  EXPECT_EQ(test::dump_graph(workspace.index()), test::dump_graph(real));
  EXPECT_EQ(test::file_symbols(workspace.index(), "a.ts"), std::vector<std::string>{"fa"});

  ws.write_file("real/c.ts", "export function fc() {}\n");
  EXPECT_TRUE(test::eventually([&] {
    return test::file_symbols(workspace.index(), "c.ts") == std::vector<std::string>{"fc"};
  }));
  EXPECT_TRUE(workspace.settles_on_fresh_build());
}

// Inputs that keep the Rust grammar busy for good: each parse is cancelled at its budget and the
// file becomes a bare File node; the build goes on. The seeds hold bytes that are not UTF-8 (such
// a file is not parsed at all), so each also comes decoded, which hangs the grammar the same way.
TEST(IndexFaults, ParsesThatOutlastTheirBudgetGiveBareNodes) {
  TempWorkspace ws("vy-index-hangs");
  const fs::path seeds = fs::path(VY_SOURCE_DIR) / "fuzz/rust/seeds";
  std::vector<std::string> hangs;
  for (const auto& entry : fs::directory_iterator(seeds)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with("hang-")) continue;
    fs::copy_file(entry.path(), ws.path(name));
    ws.write_file("decoded-" + name, decode_utf8_lossy(ws.read_file(name)));
    hangs.push_back(name);
    hangs.push_back("decoded-" + name);
  }
  ASSERT_EQ(hangs.size(), 8u);
  ws.write_file("fine.rs", "pub fn fine() {}\n");

  Runtime runtime(2);
  GraphIndex index = new_graph_index(ws.root());
  IndexOptions options;
  options.parse_budget = ParseBudget{std::chrono::milliseconds(100), std::chrono::milliseconds(0)};
  ASSERT_TRUE(build_index(runtime, index, {}, {}, options));
  for (const std::string& hang : hangs) {
    EXPECT_EQ(test::file_symbols(index, hang), std::vector<std::string>{}) << hang;
  }
  EXPECT_EQ(test::file_symbols(index, "fine.rs"), std::vector<std::string>{"fine"});

  auto outcome = parse_file_task(index.root, index.root / "decoded-hang-1.rs", options);
  ASSERT_FALSE(outcome);
  ASSERT_NE(outcome.error().cause(), nullptr);
  EXPECT_EQ(outcome.error().cause()->message(), "failed to parse Rust");
}

}  // namespace
}  // namespace vy
