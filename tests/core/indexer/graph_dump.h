#pragma once
// A canonical dump of a graph that two graphs of the same files share whatever their node ids:
// every node by its owning file, kind, name and span, every edge by its ends' dumps and its kind,
// each list sorted (repeated entries kept). Equal dumps mean equal graphs.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/graph/graph_index.h"
#include "core/graph/graph_records.h"

namespace vy::test {

struct GraphDump {
  std::vector<std::string> nodes;
  std::vector<std::string> edges;

  friend bool operator==(const GraphDump&, const GraphDump&) = default;
};

inline std::string node_key(const GraphNode& node) {
  std::string key = node.meta.file_path.value_or("-");
  key += " | ";
  key += node_kind_name(node.kind.tag);
  key += " ";
  if (node.kind.method()) key += *node.kind.method() + " ";
  key += node.kind.text;
  if (node.kind.handler()) key += " -> " + *node.kind.handler();
  if (const auto& span = node.meta.source_span) {
    key += " @" + std::to_string(span->start_line) + ":" + std::to_string(span->start_character) +
           "-" + std::to_string(span->end_line) + ":" + std::to_string(span->end_character);
  }
  return key;
}

inline GraphDump dump_graph(const GraphSnapshot& snapshot) {
  GraphDump dump;
  std::unordered_map<NodeIndex, std::string> keys;
  for (const GraphNode& node : snapshot.nodes) {
    std::string key = node_key(node);
    dump.nodes.push_back(key);
    keys.emplace(node.id, std::move(key));
  }
  for (const GraphEdge& edge : snapshot.edges) {
    dump.edges.push_back(keys[edge.from] + "  --" + std::string(edge_kind_name(edge.kind)) +
                         "-->  " + keys[edge.to]);
  }
  std::sort(dump.nodes.begin(), dump.nodes.end());
  std::sort(dump.edges.begin(), dump.edges.end());
  return dump;
}

inline GraphDump dump_graph(const GraphIndex& index) {
  return dump_graph(snapshot_graph_index(index));
}

// The entries only one side holds, each side's list marked, for a readable failure.
inline std::string dump_difference(const GraphDump& watched, const GraphDump& fresh) {
  std::string out;
  auto side = [&](const std::vector<std::string>& a, const std::vector<std::string>& b,
                  const char* label) {
    std::vector<std::string> only;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
    for (const std::string& entry : only) out += std::string(label) + entry + "\n";
  };
  side(watched.nodes, fresh.nodes, "only watched: ");
  side(fresh.nodes, watched.nodes, "only fresh:   ");
  side(watched.edges, fresh.edges, "only watched: ");
  side(fresh.edges, watched.edges, "only fresh:   ");
  return out;
}

}  // namespace vy::test
