#pragma once
// Ranked text search over the nodes of a snapshot, as the assistant's graph tools use it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/graph/graph_records.h"

namespace vy {

struct SemanticSearchResult {
  NodeIndex node_id = 0;
  std::string title;
  std::string kind_label;
  std::optional<std::string> file_path;
  std::optional<uint32_t> start_line;
  std::optional<uint32_t> start_character;
  int64_t score = 0;

  friend bool operator==(const SemanticSearchResult&, const SemanticSearchResult&) = default;
};

// Hits best first: score descending, then title (bytewise), then node id; at most `limit` of them.
// A blank query gives none.
std::vector<SemanticSearchResult> semantic_search(const std::vector<GraphNode>& nodes,
                                                  std::string_view query, size_t limit);
// Score of one node for an already lower-cased query; none when the node is no hit.
std::optional<SemanticSearchResult> score_search_match(std::string_view lowered_query,
                                                       const GraphNode& node);

nlohmann::ordered_json search_result_to_json(const SemanticSearchResult& result);

}  // namespace vy
