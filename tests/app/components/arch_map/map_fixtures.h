// Small graph snapshots for the map's tests, built node by node in snapshot order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/graph/graph_records.h"

namespace vy::app::testing {

// Builds a GraphSnapshot by appending nodes and edges, so a test can refer to a node by the id its
// call returned. The node helpers all end in add, which hands out ids from 0 upwards in append
// order. As long as nodes come only from here, an id is also the node's index in snapshot.nodes,
// and tests index by id on that ground. Edges are stored as given, without a check that their ends
// exist.
struct GraphBuilder {
  GraphSnapshot snapshot;

  std::uint32_t add(NodeKind kind, std::string title, std::string kind_label,
                    std::optional<std::string> file_path,
                    std::optional<GraphSourceSpan> span = std::nullopt) {
    GraphNode n;
    n.id = next_id++;
    n.kind = std::move(kind);
    n.meta.title = std::move(title);
    n.meta.kind_label = std::move(kind_label);
    n.meta.file_path = std::move(file_path);
    n.meta.source_span = span;
    snapshot.nodes.push_back(std::move(n));
    // Read back from the stored node, because n has been moved from.
    return snapshot.nodes.back().id;
  }
  std::uint32_t file(const std::string& path) {
    return add(NodeKind::file(path), path, "File", path);
  }
  std::uint32_t symbol(NodeKindTag tag, const std::string& name,
                       std::optional<std::string> file_path,
                       std::optional<GraphSourceSpan> span = std::nullopt) {
    return add(NodeKind::named(tag, name), name, std::string(kind_label(tag)), std::move(file_path),
               span);
  }
  std::uint32_t function(const std::string& name, std::optional<std::string> file_path) {
    return symbol(NodeKindTag::Function, name, std::move(file_path));
  }
  std::uint32_t import(const std::string& target, std::optional<std::string> file_path) {
    return add(NodeKind::import(target), target, "Import", std::move(file_path));
  }
  void edge(std::uint32_t from, std::uint32_t to, EdgeKind kind = EdgeKind::References) {
    snapshot.edges.push_back(GraphEdge{from, to, kind});
  }
  // A File node with a function inside it; returns the function's id.
  std::uint32_t file_with_function(const std::string& path, const std::string& name) {
    // On an empty builder the file takes id 0 and the function id 1, so the file's id is one less
    // than the result.
    std::uint32_t f = file(path);
    std::uint32_t fn = function(name, path);
    edge(f, fn, EdgeKind::Contains);
    return fn;
  }

  std::uint32_t next_id = 0;
};

}  // namespace vy::app::testing
