/*
 * Checks how search scores a node against a query and how scored nodes become a ranked, limited
 * list. The node helper builds records by hand, so no graph is needed, and sample_nodes shares
 * four of them between the scoring table and the ranking test. The table calls score_search_match
 * on one node at a time; the later tests go through semantic_search, which adds trimming, ordering
 * and the limit.
 */
#include "core/graph/graph_search.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

GraphNode node(NodeIndex id, NodeKindTag tag, std::string title, std::optional<std::string> path) {
  GraphNode n;
  n.id = id;
  n.kind = NodeKind::named(tag, title);
  n.meta.title = title;
  n.meta.kind_label = std::string(kind_label(tag));
  n.meta.file_path = path;
  n.meta.symbol_name = title;
  std::string search = title + " " + n.meta.kind_label + (path ? " " + *path : "") + " " + title;
  n.meta.search_text = ascii_lowercase(search);
  return n;
}

// ScoreTable uses a node's number as its position in this vector, so ids must stay equal to
// positions.
const std::vector<GraphNode>& sample_nodes() {
  static const std::vector<GraphNode> nodes = {
      node(0, NodeKindTag::Struct, "User", "src/models/user.rs"),
      node(1, NodeKindTag::Class, "UserService", "src/services.ts"),
      node(2, NodeKindTag::Function, "list_users", "src/api.rs"),
      node(3, NodeKindTag::Class, "UserService", std::nullopt),
  };
  return nodes;
}

// An empty score means the query must not match the node at all, which differs from a score of 0.
struct ScoreCase {
  std::string query;
  NodeIndex node;
  std::optional<int64_t> score;
};

TEST(SemanticSearch, ScoreTable) {
  const std::vector<ScoreCase> cases = {
      {"user", 0, 314},            // title equal, path contains, file path
      {"user", 1, 184},            // title starts with
      {"user", 2, 124},            // title contains
      {"models/user.rs", 0, 114},  // path ends with
      {"struct", 0, 40 + 4},       // kind label
      {"usr", 3, 24},              // subsequence of the search text only
      {"xyz", 3, std::nullopt},
      {"get users", 2, std::nullopt},  // one token that misses everything ends the node
      {"user rs", 0, 314 + 110},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.query);
    auto hit = score_search_match(c.query, sample_nodes()[c.node]);
    // Has to be fatal: the comparison below dereferences c.score, which is empty for the no-match
    // rows.
    ASSERT_EQ(hit.has_value(), c.score.has_value());
    if (hit) {
      EXPECT_EQ(hit->score, *c.score);
    }
  }
}

TEST(SemanticSearch, RanksBestFirstAndFillsTheResult) {
  // Copies the first three nodes so that setting a span does not alter the shared samples.
  std::vector<GraphNode> nodes(sample_nodes().begin(), sample_nodes().begin() + 3);
  nodes[0].meta.source_span = GraphSourceSpan{4, 2, 9, 1};
  // The ideographic space U+3000 is trimmed like ASCII blanks, and the capital U matches as
  // lowercase does.
  auto hits = semantic_search(nodes, "  \u3000User\t", 12);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0], (SemanticSearchResult{0, "User", "Struct", "src/models/user.rs", 4, 2, 314}));
  EXPECT_EQ(hits[1].node_id, 1u);
  EXPECT_EQ(hits[1].score, 184);
  EXPECT_EQ(hits[2].node_id, 2u);
  EXPECT_EQ(hits[2].score, 124);
  EXPECT_EQ(hits[2].start_line, std::nullopt);
}

// The query matches through the shared kind label, so the scores tie. Byte order puts "Alpha"
// before "alpha" (0x41 before 0x61), and the two equal titles then go by id, 1 before 4.
TEST(SemanticSearch, TiesByTitleBytesThenId) {
  std::vector<GraphNode> nodes = {
      node(5, NodeKindTag::Function, "beta", std::nullopt),
      node(4, NodeKindTag::Function, "alpha", std::nullopt),
      node(9, NodeKindTag::Function, "Alpha", std::nullopt),
      node(1, NodeKindTag::Function, "alpha", std::nullopt),
  };
  auto hits = semantic_search(nodes, "function", 10);
  std::vector<std::pair<std::string, NodeIndex>> order;
  for (const auto& h : hits) order.emplace_back(h.title, h.node_id);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, NodeIndex>>{
                       {"Alpha", 9}, {"alpha", 1}, {"alpha", 4}, {"beta", 5}}));
}

TEST(SemanticSearch, BlankQueryAndLimits) {
  std::vector<GraphNode> nodes;
  for (NodeIndex i = 0; i < 30; ++i)
    nodes.push_back(node(i, NodeKindTag::Function, "f" + std::to_string(i), "a.rs"));
  EXPECT_TRUE(semantic_search(nodes, " \t\n", 10).empty());
  EXPECT_TRUE(semantic_search(nodes, "f", 0).empty());
  // Eleven titles start with "f1" (f1 and f10 to f19), so a limit of 1 shows that the cut comes
  // after ranking.
  auto one = semantic_search(nodes, "f1", 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].title, "f1");
  EXPECT_EQ(semantic_search(nodes, "function", 60).size(), 30u);
}

}  // namespace
}  // namespace vy
