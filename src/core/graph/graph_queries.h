#pragma once
// Read-only walks over the graph: a file's subgraph, snapshot comparison, the import closure that
// orders a re-index batch, and two questions asked of a parse result before it is applied.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/code_model/parsed_file.h"
#include "core/graph/graph_records.h"
#include "core/graph/semantic_graph.h"

namespace vy {

// Nodes reachable from `start` over Contains and Imports edges (transitively, imported files
// included), the edges among them, and the Imports edges into `start` (their sources need not be in
// the node list). Nodes come in discovery order; callers must not rely on the order.
GraphSnapshot node_subgraph_snapshot(const SemanticGraph& graph, NodeIndex start);
// node_subgraph_snapshot of the path's File node; none when the path has none.
std::optional<GraphSnapshot> file_nodes_snapshot(const SemanticGraph& graph, std::string_view path);

GraphDelta diff_graph_snapshots(const GraphSnapshot& old_snapshot,
                                const GraphSnapshot& new_snapshot);

// Depth-first post-order walk over the files `path` imports (ascending by bytes), entering only
// candidates: appends each candidate's work item after those of the candidates it imports. One
// visited set and one output list serve a whole batch, so every file is expanded once. Caller holds
// the read lock.
template <class WorkItem>
void collect_import_closure(const std::string& path, const SemanticGraph& graph,
                            const std::map<std::string, WorkItem>& candidates,
                            std::unordered_set<std::string>& visited,
                            std::vector<WorkItem>& output) {
  // Iterative, so that a long chain of imports cannot exhaust the stack.
  struct Frame {
    std::string path;
    std::vector<std::string> next;  // imported candidates still to enter, in ascending byte order
    size_t at = 0;
  };
  auto enter = [&](const std::string& file) -> std::optional<Frame> {
    if (!visited.insert(file).second) return std::nullopt;
    Frame frame{file, {}, 0};
    if (auto node = graph.file_node(file)) {
      for (const std::string& imported : graph.imported_file_paths(*node)) {
        if (candidates.contains(imported)) frame.next.push_back(imported);
      }
      std::sort(frame.next.begin(), frame.next.end());
    }
    return frame;
  };
  std::vector<Frame> stack;
  if (auto first = enter(path)) stack.push_back(std::move(*first));
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.at < top.next.size()) {
      std::string next = top.next[top.at++];
      if (auto frame = enter(next)) stack.push_back(std::move(*frame));
      continue;
    }
    if (auto it = candidates.find(top.path); it != candidates.end()) output.push_back(it->second);
    stack.pop_back();
  }
}

// Any import specifier, or a References relation whose target is not a UI-component reference.
bool has_imports_or_references(const ParsedFile& file);
// Any symbol of kind ApiEndpoint or DbModel.
bool declares_endpoint_or_model(const ParsedFile& file);

}  // namespace vy
