/*
 * Pins the small rules that decide the order and naming of files for indexing: the comparison of
 * two keys, the number of parallel jobs, the key made from a path, and the order of a reindex set.
 * Except for the last, these are plain functions of their arguments and need no graph or files on
 * disk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/indexer/build.h"
#include "core/indexer/workspace_key.h"

namespace vy {
namespace {

TEST(OrderFilesForIndexing, SchemaThenDepthThenBytes) {
  EXPECT_TRUE(order_files_for_indexing("z.proto", "a.ts"));
  EXPECT_FALSE(order_files_for_indexing("a.ts", "z.proto"));
  EXPECT_TRUE(order_files_for_indexing("b.ts", "a/b.ts"));
  EXPECT_TRUE(order_files_for_indexing("a/b.ts", "a/c.ts"));
  EXPECT_TRUE(order_files_for_indexing("a/b", "a/bc"));  // a proper prefix first
  EXPECT_FALSE(order_files_for_indexing("a.ts", "a.ts"));
  // 0xC3 is negative as a signed char and would then sort before "a".
  EXPECT_TRUE(order_files_for_indexing("a.ts", "\xC3\xA9.ts"));  // bytes compare unsigned
  std::vector<std::string> keys = {"src/x.ts", "b.ts", "deep/schema.graphql", "a.ts", "api.proto"};
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return order_files_for_indexing(a, b);
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"api.proto", "deep/schema.graphql", "a.ts", "b.ts",
                                            "src/x.ts"}));
}

TEST(IndexParallelism, ClampedToTwoToFour) {
  EXPECT_EQ(index_parallelism(1), 2u);
  EXPECT_EQ(index_parallelism(3), 3u);
  EXPECT_EQ(index_parallelism(8), 4u);
  EXPECT_EQ(index_parallelism(16), 4u);
  // Zero gives the upper bound, 4, and is not raised to 2 as 1 is.
  EXPECT_EQ(index_parallelism(0), 4u);
}

TEST(WorkspaceRelativeKey, StripsWholeComponents) {
  EXPECT_EQ(workspace_relative_key("/w/app", "/w/app/src/a.ts"), "src/a.ts");
  EXPECT_EQ(workspace_relative_key("/w/app/", "/w/app/src/a.ts"), "src/a.ts");
  // "/w/app" is a prefix of this path as text but not as a folder, so the path comes back
  // unchanged.
  EXPECT_EQ(workspace_relative_key("/w/app", "/w/application/a.ts"), "/w/application/a.ts");
  EXPECT_EQ(workspace_relative_key("/w", "/w/src\\win\\a.ts"), "src/win/a.ts");
  EXPECT_EQ(workspace_relative_key("/w", "/w/a/../b.ts"), "a/../b.ts");
}

TEST(CollectReindexSet, ImportsFirstThenSchemaAndDepth) {
  GraphIndex index = new_graph_index("/w");
  {
    auto graph = index.graph->write();
    NodeIndex b = graph->get_or_add_file_node("b.ts");
    NodeIndex x = graph->get_or_add_file_node("a/x.ts");
    graph->add_graph_edge(b, x, EdgeKind::Imports);
  }
  // Depth alone would put b.ts first; the import edge from it to a/x.ts overrides that, so the
  // imported file is indexed before the file that needs it.
  EXPECT_EQ(collect_reindex_set(index, {"/w/b.ts", "/w/a/x.ts"}),
            (std::vector<std::filesystem::path>{"/w/a/x.ts", "/w/b.ts"}));
  EXPECT_EQ(collect_reindex_set(index, {"/w/a.ts", "/w/schema.graphql"}),
            (std::vector<std::filesystem::path>{"/w/schema.graphql", "/w/a.ts"}));
  // The same key twice (slash direction differs): one entry, the later path.
  auto merged = collect_reindex_set(index, {"/w/src/a.ts", "/w/src\\a.ts"});
  EXPECT_EQ(merged, (std::vector<std::filesystem::path>{"/w/src\\a.ts"}));
}

}  // namespace
}  // namespace vy
