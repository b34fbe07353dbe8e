/*
 * Turns graph records into ordered JSON values by nesting: a snapshot builds its nodes and edges,
 * a node builds its kind and meta, and meta builds its span. Because ordered_json keeps insertion
 * order, the sequence of assignments here is the member order in the output. The text functions
 * build the same values and pass them through one serializer.
 */
#include "core/graph/graph_json.h"

#include <nlohmann/json.hpp>

namespace vy {

using nlohmann::ordered_json;

namespace {
ordered_json optional_text(const std::optional<std::string>& value) {
  // Both branches are wrapped in ordered_json because the conditional operator needs one common
  // type.
  return value ? ordered_json(*value) : ordered_json(nullptr);
}
}  // namespace

ordered_json source_span_to_json(const GraphSourceSpan& span) {
  ordered_json out = ordered_json::object();
  out["start_line"] = span.start_line;
  out["start_character"] = span.start_character;
  out["end_line"] = span.end_line;
  out["end_character"] = span.end_character;
  return out;
}

ordered_json edge_kind_to_json(EdgeKind kind) {
  return std::string(edge_kind_name(kind));
}

ordered_json node_kind_to_json(const NodeKind& kind) {
  ordered_json fields = ordered_json::object();
  // The tag decides what `text` means: a path for File and ApiEndpoint, a target for Import, a
  // name for the rest. An ApiEndpoint with method GET, path /users and no handler becomes
  // {"ApiEndpoint":{"method":"GET","path":"/users","handler":null}}.
  switch (kind.tag) {
    case NodeKindTag::File:
      fields["path"] = kind.text;
      break;
    case NodeKindTag::Import:
      fields["target"] = kind.text;
      break;
    case NodeKindTag::ApiEndpoint:
      fields["method"] = optional_text(kind.method());
      fields["path"] = kind.text;
      fields["handler"] = optional_text(kind.handler());
      break;
    default:
      fields["name"] = kind.text;
      break;
  }
  ordered_json out = ordered_json::object();
  out[std::string(node_kind_name(kind.tag))] = std::move(fields);
  return out;
}

ordered_json node_meta_to_json(const GraphNodeMeta& meta) {
  ordered_json out = ordered_json::object();
  out["title"] = meta.title;
  out["kind_label"] = meta.kind_label;
  out["file_path"] = optional_text(meta.file_path);
  out["symbol_name"] = optional_text(meta.symbol_name);
  out["source_span"] =
      meta.source_span ? source_span_to_json(*meta.source_span) : ordered_json(nullptr);
  out["search_text"] = meta.search_text;
  return out;
}

ordered_json graph_node_to_json(const GraphNode& node) {
  ordered_json out = ordered_json::object();
  out["id"] = node.id;
  out["kind"] = node_kind_to_json(node.kind);
  out["meta"] = node_meta_to_json(node.meta);
  return out;
}

ordered_json graph_edge_to_json(const GraphEdge& edge) {
  ordered_json out = ordered_json::object();
  out["from"] = edge.from;
  out["to"] = edge.to;
  out["kind"] = edge_kind_to_json(edge.kind);
  return out;
}

ordered_json graph_snapshot_to_json(const GraphSnapshot& snapshot) {
  ordered_json nodes = ordered_json::array();
  for (const GraphNode& node : snapshot.nodes) nodes.push_back(graph_node_to_json(node));
  ordered_json edges = ordered_json::array();
  for (const GraphEdge& edge : snapshot.edges) edges.push_back(graph_edge_to_json(edge));
  ordered_json out = ordered_json::object();
  // The finished arrays are moved in, since copying would duplicate the JSON of the whole
  // snapshot.
  out["nodes"] = std::move(nodes);
  out["edges"] = std::move(edges);
  return out;
}

// Invalid UTF-8 in a path or name must not throw out of the writer: replace it.
namespace {
std::string compact(const ordered_json& value) {
  // An indent of -1 writes no line breaks, false keeps non-ASCII characters as UTF-8 instead of
  // escapes, and the replace handler puts U+FFFD where a byte is invalid.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
}  // namespace

std::string graph_node_json_text(const GraphNode& node) {
  return compact(graph_node_to_json(node));
}
std::string graph_edge_json_text(const GraphEdge& edge) {
  return compact(graph_edge_to_json(edge));
}
std::string graph_snapshot_json_text(const GraphSnapshot& snapshot) {
  return compact(graph_snapshot_to_json(snapshot));
}

}  // namespace vy
