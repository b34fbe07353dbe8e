/*
 * These tests cover GraphIndex as a handle: copies of it refer to one graph, its root is settled
 * when it is created, and threads may apply files while others take snapshots. Parsing is replaced
 * by TestLanguages, whose results are filled in by hand, so the expected node counts are known
 * exactly.
 */
#include "core/graph/graph_index.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/test_languages.h"

namespace vy {
namespace {

TEST(GraphIndex, CopiesShareOneGraph) {
  test::TestLanguages languages;
  GraphIndex index = new_graph_index("/work/space");
  GraphIndex copy = index;
  // The write access lasts only for this statement, so it is over before the snapshot below is
  // taken.
  index.graph->write()->get_or_add_file_node("a.rs");
  EXPECT_EQ(snapshot_graph_index(copy).nodes.size(), 1u);
  EXPECT_EQ(copy.root, std::filesystem::path("/work/space"));
  EXPECT_TRUE(remove_file_from_index(copy, "a.rs", languages));
  // The removal through the copy already took the file out of the shared graph, so the second call
  // finds nothing and returns false.
  EXPECT_FALSE(remove_file_from_index(index, "a.rs", languages));
  EXPECT_TRUE(snapshot_graph_index(index).nodes.empty());
}

// A root reached over a symbolic link is known by the folder the link leads to.
TEST(GraphIndex, RootIsResolvedOnce) {
  test::TempWorkspace workspace;
  std::filesystem::create_directories(workspace.root() / "real");
  std::filesystem::create_directory_symlink(workspace.root() / "real", workspace.root() / "link");
  GraphIndex index = new_graph_index(workspace.root() / "link");
  // The expected side is made canonical too, because the temporary folder may itself lie behind a
  // symbolic link.
  EXPECT_EQ(index.root, std::filesystem::canonical(workspace.root() / "real"));
}

// Writers apply whole files under the write lock while readers take snapshots: every snapshot a
// reader sees holds only complete files (a File node with all of its symbols).
TEST(GraphIndex, ConcurrentAppliesAndSnapshotsSeeWholeFiles) {
  test::TempWorkspace workspace;
  GraphIndex index = new_graph_index(workspace.root());
  test::TestLanguages languages;
  constexpr int kFiles = 8;
  constexpr int kSymbols = 5;
  for (int f = 0; f < kFiles; ++f) {
    ParsedFile parsed;
    for (int s = 0; s < kSymbols; ++s) {
      std::string name = "f" + std::to_string(f) + "_" + std::to_string(s);
      parsed.symbols.push_back(
          {name, SymbolCategory::Function, NodeKind::named(NodeKindTag::Function, name), {}});
    }
    // The table is filled before any thread starts; the writers then look it up with at(), which
    // never inserts.
    languages.parse_results["file" + std::to_string(f) + ".rs"] = parsed;
  }
  std::atomic<bool> bad_snapshot = false;
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < 20; ++round) {
        // Writer w takes files w and w + 4, for instance 1 and 5, so no two writers apply the same
        // file. Each later round replaces a file that is already in the graph.
        for (int f = w; f < kFiles; f += 4) {
          std::string key = "file" + std::to_string(f) + ".rs";
          FileParseOutcome outcome;
          outcome.path = workspace.root() / key;
          outcome.relative_path = key;
          outcome.language = LanguageId::Rust;
          outcome.parsed = *languages.parse_results.at(key);
          (void)apply_parsed_file(index, outcome, languages);
        }
      }
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        GraphSnapshot snapshot = snapshot_graph_index(index);
        size_t files = 0;
        for (const auto& n : snapshot.nodes) files += n.kind.tag == NodeKindTag::File;
        // A whole file is one File node plus five symbols, so three files must give 18 nodes. A
        // count of 17 would mean that a snapshot caught a file half applied.
        if (snapshot.nodes.size() != files * (kSymbols + 1)) bad_snapshot = true;
      }
    });
  }
  // The threads hold references to locals of this test, so they must end before the results are
  // read and the locals go away.
  for (auto& t : threads) t.join();
  EXPECT_FALSE(bad_snapshot);
  auto graph = index.graph->read();
  EXPECT_EQ(graph->node_count(), static_cast<size_t>(kFiles * (kSymbols + 1)));
  EXPECT_EQ(graph->node_slot_count(),
            static_cast<uint32_t>(kFiles * (kSymbols + 1)));  // slots were reused
}

}  // namespace
}  // namespace vy
