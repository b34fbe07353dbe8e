/*
 * Answers questions about the semantic graph in the context: a text search, the symbols of a file,
 * one node with its neighbours, and one file with its symbols and imports. The tools read the
 * snapshot and change nothing in it. The last two first find their node, then scan the whole edge
 * list and look up the node at the other end of each fitting edge by id. Each answer has a short
 * text and a JSON object, and a call without a graph fails.
 */
#include "core/mcp/tools/graph_tools.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/graph/graph_json.h"
#include "core/mcp/tools/tool_args.h"

namespace vy {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kNoGraph = "semantic graph is unavailable";

// An absent value becomes JSON null, so the key stays in the object and its readers see a fixed
// set of keys.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json();
}

Json optional_span(const std::optional<GraphSourceSpan>& span) {
  return span ? source_span_to_json(*span) : Json();
}

Json search_hit_json(const SemanticSearchResult& hit) {
  Json value = Json::object();
  value["node_id"] = hit.node_id;
  value["title"] = hit.title;
  value["kind_label"] = hit.kind_label;
  value["file_path"] = optional_text(hit.file_path);
  // Line and character go out as stored, while format_search_hits adds one to the line for its
  // text: a stored 11 is 11 here and 12 there.
  value["start_line"] = hit.start_line ? Json(*hit.start_line) : Json();
  value["start_character"] = hit.start_character ? Json(*hit.start_character) : Json();
  value["score"] = hit.score;
  return value;
}

// node_id, title, kind_label: the start of every node object of these tools.
Json node_head(const GraphNode& node) {
  Json value = Json::object();
  value["node_id"] = node.id;
  value["title"] = node.meta.title;
  value["kind_label"] = node.meta.kind_label;
  return value;
}

Json related_node_json(const GraphNode& node) {
  Json value = node_head(node);
  value["file_path"] = optional_text(node.meta.file_path);
  return value;
}

Json relation_json(EdgeKind kind, const GraphNode& node) {
  Json value = Json::object();
  value["edge_kind"] = std::string(edge_kind_name(kind));
  const Json other = related_node_json(node);
  // `other` is a named object because items() refers to it throughout the loop; a temporary there
  // could be gone before the first step.
  for (const auto& [key, item] : other.items()) value[key] = item;
  return value;
}

std::string join_lines(const std::vector<std::string>& lines) {
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace

std::string format_search_hits(const std::vector<SemanticSearchResult>& hits) {
  std::vector<std::string> lines;
  lines.reserve(hits.size());
  for (const SemanticSearchResult& hit : hits) {
    std::string line = hit.kind_label + " | " + hit.title + " | " + hit.file_path.value_or("-");
    if (hit.start_line) line += fmt::format(":{}", std::uint64_t{*hit.start_line} + 1);
    lines.push_back(std::move(line));
  }
  return join_lines(lines);
}

std::string format_symbol_line(const Json& symbol) {
  auto text = [&symbol](const char* key, std::string_view fallback) {
    const auto member = symbol.find(key);
    return member != symbol.end() && member->is_string() ? member->get<std::string>()
                                                         : std::string(fallback);
  };
  std::string line = text("kind_label", "Symbol") + " | " + text("title", "-") + " | line ";
  const auto span = symbol.find("source_span");
  // A null span, as optional_span makes for an absent one, fails is_object, and a negative or
  // fractional line fails is_number_unsigned; both end as "-".
  if (span != symbol.end() && span->is_object() && span->contains("start_line") &&
      (*span)["start_line"].is_number_unsigned()) {
    line += std::to_string((*span)["start_line"].get<std::uint64_t>() + 1);
  } else {
    line += "-";
  }
  return line;
}

// Binary search, so nodes must be sorted by ascending id. lower_bound gives the first id not below
// the wanted one: among 2, 5, 9 a search for 6 lands on 9, which the equality test turns into
// null. The pointer aims into the vector and lasts only as long as its elements stay put.
const GraphNode* find_graph_node(const std::vector<GraphNode>& nodes, NodeIndex id) {
  const auto found = std::ranges::lower_bound(nodes, id, {}, &GraphNode::id);
  return found != nodes.end() && found->id == id ? &*found : nullptr;
}

Result<ToolResult> semantic_search_tool(const ToolCall& call, const ToolContext& context,
                                        std::stop_token) {
  ToolArgs args(call.args);
  const std::optional<std::string> query = args.required(args.trimmed_string("query"), "query");
  const std::uint64_t limit = args.bounded_integer("limit", 12, 1, 60);
  if (Status read = args.status(); !read) return fail(read.error());
  if (!context.graph) return fail(std::string(kNoGraph));

  const std::vector<SemanticSearchResult> hits =
      semantic_search(context.graph->nodes, *query, static_cast<std::size_t>(limit));
  Json results = Json::array();
  for (const SemanticSearchResult& hit : hits) results.push_back(search_hit_json(hit));
  Json data = Json::object();
  data["query"] = *query;
  data["results"] = std::move(results);
  return tool_success(call.name, format_search_hits(hits), std::move(data));
}

Result<ToolResult> list_file_symbols_tool(const ToolCall& call, const ToolContext& context,
                                          std::stop_token) {
  ToolArgs args(call.args);
  const std::optional<std::string> path = args.required(args.trimmed_string("path"), "path");
  const std::uint64_t limit = args.bounded_integer("limit", 80, 1, 200);
  if (Status read = args.status(); !read) return fail(read.error());
  if (!context.graph) return fail(std::string(kNoGraph));

  Json symbols = Json::array();
  std::vector<std::string> lines;
  for (const GraphNode& node : context.graph->nodes) {
    // The limit counts symbols kept, not nodes looked at. They come in node order, so a file with
    // more symbols loses its later ones.
    if (symbols.size() >= limit) break;
    const GraphNodeMeta& meta = node.meta;
    // An absent file_path compares unequal to any text. A node with the right path still needs a
    // symbol name or a span to be listed.
    if (meta.file_path != *path || (!meta.symbol_name && !meta.source_span)) continue;
    Json symbol = node_head(node);
    symbol["symbol_name"] = optional_text(meta.symbol_name);
    symbol["source_span"] = optional_span(meta.source_span);
    lines.push_back(format_symbol_line(symbol));
    symbols.push_back(std::move(symbol));
  }
  Json data = Json::object();
  data["path"] = *path;
  data["symbols"] = std::move(symbols);
  return tool_success(call.name, join_lines(lines), std::move(data));
}

Result<ToolResult> inspect_graph_node_tool(const ToolCall& call, const ToolContext& context,
                                           std::stop_token) {
  if (!context.graph) return fail(std::string(kNoGraph));
  const GraphSnapshot& graph = *context.graph;
  ToolArgs args(call.args);
  const std::optional<std::uint64_t> id = args.integer("node_id");
  const std::optional<std::string> query = args.trimmed_string("query");
  if (Status read = args.status(); !read) return fail(read.error());
  const GraphNode* node = nullptr;
  // An id takes precedence: when it matches no node, the query is not tried. With neither argument
  // the node stays null and the call fails.
  if (id) {
    node = find_graph_node(graph.nodes, static_cast<NodeIndex>(*id));  // its low 32 bits
  } else if (query) {
    const auto hits = semantic_search(graph.nodes, *query, 1);
    if (!hits.empty()) node = find_graph_node(graph.nodes, hits.front().node_id);
  }
  if (node == nullptr) return fail("graph node not found");

  Json incoming = Json::array();
  Json outgoing = Json::array();
  // The two tests are separate so that an edge from the node to itself lands in both lists. An
  // edge whose other end is not among the nodes is left out, and so does not show in the counts
  // either.
  for (const GraphEdge& edge : graph.edges) {
    if (edge.from == node->id) {
      if (const GraphNode* other = find_graph_node(graph.nodes, edge.to))
        outgoing.push_back(relation_json(edge.kind, *other));
    }
    if (edge.to == node->id) {
      if (const GraphNode* other = find_graph_node(graph.nodes, edge.from))
        incoming.push_back(relation_json(edge.kind, *other));
    }
  }
  const std::string text =
      fmt::format("node_id: {}\ntitle: {}\nkind: {}\nfile: {}\nincoming: {}\noutgoing: {}",
                  node->id, node->meta.title.view(), node->meta.kind_label.view(),
                  node->meta.file_path.value_or("-").view(), incoming.size(), outgoing.size());
  Json data = Json::object();
  data["node"] = graph_node_to_json(*node);
  data["incoming"] = std::move(incoming);
  data["outgoing"] = std::move(outgoing);
  return tool_success(call.name, text, std::move(data));
}

Result<ToolResult> describe_file_relations_tool(const ToolCall& call, const ToolContext& context,
                                                std::stop_token) {
  if (!context.graph) return fail(std::string(kNoGraph));
  ToolArgs args(call.args);
  const std::optional<std::string> path = args.required(args.trimmed_string("path"), "path");
  if (Status read = args.status(); !read) return fail(read.error());
  const GraphSnapshot& graph = *context.graph;

  // Path and label are tried first; only if that fails does a File node whose title equals the
  // path serve. In both searches the first fitting node wins.
  const auto by_path = std::ranges::find_if(graph.nodes, [&](const GraphNode& node) {
    return node.meta.file_path == *path && node.meta.kind_label == "File";
  });
  const GraphNode* file = by_path != graph.nodes.end() ? &*by_path : nullptr;
  if (file == nullptr) {
    const auto by_title = std::ranges::find_if(graph.nodes, [&](const GraphNode& node) {
      return node.kind.tag == NodeKindTag::File && node.meta.title == *path;
    });
    if (by_title != graph.nodes.end()) file = &*by_title;
  }
  if (file == nullptr) return fail("file node not found");

  Json symbols = Json::array();
  Json imports = Json::array();
  Json imported_by = Json::array();
  for (const GraphEdge& edge : graph.edges) {
    if (edge.kind == EdgeKind::Contains && edge.from == file->id) {
      if (const GraphNode* symbol = find_graph_node(graph.nodes, edge.to)) {
        Json entry = node_head(*symbol);
        entry["source_span"] = optional_span(symbol->meta.source_span);
        symbols.push_back(std::move(entry));
      }
    }
  }
  for (const GraphEdge& edge : graph.edges) {
    if (edge.kind == EdgeKind::Imports && edge.from == file->id) {
      if (const GraphNode* target = find_graph_node(graph.nodes, edge.to))
        imports.push_back(related_node_json(*target));
    }
  }
  // The same kind of edge read the other way: with an Imports edge from a.cpp to b.h, b.h is among
  // the imports of a.cpp, and a.cpp is in the imported_by of b.h.
  for (const GraphEdge& edge : graph.edges) {
    if (edge.kind == EdgeKind::Imports && edge.to == file->id) {
      if (const GraphNode* source = find_graph_node(graph.nodes, edge.from))
        imported_by.push_back(related_node_json(*source));
    }
  }
  // Made before the arrays move into data, since their sizes can no longer be relied on
  // afterwards.
  const std::string text = fmt::format("file: {}\nsymbols: {}\nimports: {}\nimported_by: {}", *path,
                                       symbols.size(), imports.size(), imported_by.size());
  Json data = Json::object();
  data["path"] = *path;
  data["symbols"] = std::move(symbols);
  data["imports"] = std::move(imports);
  data["imported_by"] = std::move(imported_by);
  return tool_success(call.name, text, std::move(data));
}

}  // namespace vy
