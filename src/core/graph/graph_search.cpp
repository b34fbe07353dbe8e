/*
 * Ranks graph nodes against a typed query. The query is trimmed, lower-cased and split at white
 * space; each node is then scored token by token, and one token that matches nowhere drops the
 * node. Hits are sorted and cut to the limit, and each can be turned into JSON. It works on copied
 * node records and keeps no state between calls.
 */
#include "core/graph/graph_search.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/support/unicode.h"

namespace vy {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.ends_with(suffix);
}
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The token's characters occur in `text` in order, each matched at its first possible place.
bool is_subsequence(std::string_view token, std::string_view text) {
  // Compares whole code points, so part of a multi-byte character cannot match. Taking the first
  // possible place is enough: "gus" is found in "get user" as g, u, s.
  std::vector<char32_t> needle = code_points(token);
  std::vector<char32_t> hay = code_points(text);
  size_t at = 0;
  for (char32_t c : hay) {
    if (at == needle.size()) break;
    if (c == needle[at]) ++at;
  }
  return at == needle.size();
}

// Lower-cased copies of what each token is tested against, made once per node.
struct LoweredNode {
  std::string title;
  std::string kind_label;
  std::optional<std::string> file_path;
};

// Points add up over tokens and over title, path and kind label. For "user class", a Class titled
// UserService in src/user.ts gets 180 (title prefix) + 70 (inside the path) for the first token,
// 40 (kind label) for the second and 4 for having a path: 294.
std::optional<SemanticSearchResult> score_lowered(const std::vector<std::string_view>& tokens,
                                                  const GraphNode& node) {
  // Without this, a query with no tokens would skip the loop and make each node a hit.
  if (tokens.empty()) return std::nullopt;
  LoweredNode lowered{
      ascii_lowercase(node.meta.title), ascii_lowercase(node.meta.kind_label),
      node.meta.file_path ? std::optional(ascii_lowercase(*node.meta.file_path)) : std::nullopt};
  int64_t score = 0;
  for (std::string_view token : tokens) {
    bool matched = false;
    // Just the strongest title match counts, so exact, prefix and inner matches do not add up.
    if (lowered.title == token) {
      score += 240, matched = true;
    } else if (lowered.title.starts_with(token)) {
      score += 180, matched = true;
    } else if (contains(lowered.title, token)) {
      score += 120, matched = true;
    }
    if (lowered.file_path) {
      if (ends_with(*lowered.file_path, token)) {
        score += 110, matched = true;
      } else if (contains(*lowered.file_path, token)) {
        score += 70, matched = true;
      }
    }
    if (contains(lowered.kind_label, token)) score += 40, matched = true;
    if (!matched) {
      // The last resort, worth the least of the token scores. search_text is compared as it
      // stands, while the other texts were lower-cased above.
      if (!is_subsequence(token, node.meta.search_text)) return std::nullopt;
      score += 24;
    }
  }
  if (node.meta.file_path) score += 4;
  SemanticSearchResult result;
  result.node_id = node.id;
  result.title = node.meta.title;
  result.kind_label = node.meta.kind_label;
  result.file_path = node.meta.file_path;
  if (node.meta.source_span) {
    result.start_line = node.meta.source_span->start_line;
    result.start_character = node.meta.source_span->start_character;
  }
  result.score = score;
  return result;
}

}  // namespace

std::optional<SemanticSearchResult> score_search_match(std::string_view lowered_query,
                                                       const GraphNode& node) {
  return score_lowered(split_white_space(lowered_query), node);
}

std::vector<SemanticSearchResult> semantic_search(const std::vector<GraphNode>& nodes,
                                                  std::string_view query, size_t limit) {
  std::string_view trimmed = trim_white_space(query);
  if (trimmed.empty() || limit == 0) return {};
  // The tokens are views into this string, so it must live until scoring is done.
  std::string lowered = ascii_lowercase(trimmed);
  std::vector<std::string_view> tokens = split_white_space(lowered);
  std::vector<SemanticSearchResult> hits;
  for (const GraphNode& node : nodes) {
    if (auto hit = score_lowered(tokens, node)) hits.push_back(std::move(*hit));
  }
  // Title and node id break ties, which keeps the result order the same whatever order the nodes
  // came in. Sorting has to precede the cut below, or better hits could be lost.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.title != b.title) return a.title < b.title;
    return a.node_id < b.node_id;
  });
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

nlohmann::ordered_json search_result_to_json(const SemanticSearchResult& result) {
  using nlohmann::ordered_json;
  // Gives null for an absent position, so the members are present in each result.
  auto optional_number = [](const std::optional<uint32_t>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
  };
  ordered_json out = ordered_json::object();
  out["node_id"] = result.node_id;
  out["title"] = result.title;
  out["kind_label"] = result.kind_label;
  out["file_path"] = result.file_path ? ordered_json(*result.file_path) : ordered_json(nullptr);
  out["start_line"] = optional_number(result.start_line);
  out["start_character"] = optional_number(result.start_character);
  out["score"] = result.score;
  return out;
}

}  // namespace vy
