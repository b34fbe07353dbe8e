#pragma once
// Small readers over an index for the indexer tests.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/graph/graph_index.h"

namespace vy::test {

// Names of the symbols directly inside the file (Contains edges), or none when the key has no
// File node.
inline std::optional<std::vector<std::string>> file_symbols(const GraphIndex& index,
                                                            const std::string& key) {
  auto graph = index.graph->read();
  auto node = graph->file_node(key);
  if (!node) return std::nullopt;
  std::vector<std::string> names;
  for (auto [target, kind] : graph->outgoing_edge_targets(*node)) {
    if (kind == EdgeKind::Contains) names.push_back(graph->node(target)->text);
  }
  return names;
}

inline bool has_file(const GraphIndex& index, const std::string& key) {
  return index.graph->read()->file_node(key).has_value();
}

inline size_t file_count(const GraphIndex& index) {
  return index.graph->read()->file_index().size();
}

// Polls until `done` holds or the limit passes; true when it held. The limit is generous: under a
// loaded sanitizer build an event, its parse and its batch can take seconds, and a wait that holds
// ends as soon as it does.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace vy::test
