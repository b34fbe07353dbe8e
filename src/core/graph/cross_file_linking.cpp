#include "core/graph/cross_file_linking.h"

#include <deque>
#include <unordered_set>

#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

bool is_router_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$';
    if (!ok) return false;
  }
  return true;
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

// The module summary of a file that a mount leads to; none when it cannot be read or parsed.
std::optional<TsModuleSummary> summary_of_target(const std::filesystem::path& root,
                                                 const std::string& target,
                                                 LanguageId mounting_language,
                                                 const GraphLanguages& languages) {
  auto text = read_utf8_file(root / target);
  if (!text) return std::nullopt;
  bool tsx =
      mounting_language == LanguageId::Tsx || languages.detect_language(target) == LanguageId::Tsx;
  auto summary = languages.parse_typescript_imports(*text, tsx);
  if (!summary) return std::nullopt;
  return std::move(*summary);
}

bool lies_in_schema_file(const SemanticGraph& graph, NodeIndex node,
                         const GraphLanguages& languages) {
  auto path = graph.node_file_path(node);
  if (!path) return false;
  auto language = languages.detect_language(*path);
  return language && is_schema_language(*language);
}

void append_unique(std::vector<NodeIndex>& out, std::unordered_set<NodeIndex>& seen,
                   const std::vector<NodeIndex>& more) {
  for (NodeIndex n : more) {
    if (seen.insert(n).second) out.push_back(n);
  }
}

}  // namespace

// ---- LocalSymbolMap

std::string LocalSymbolMap::key(std::string_view name, SymbolCategory category) {
  std::string k;
  k.reserve(name.size() + 1);
  k.push_back(static_cast<char>(category));
  k.append(name);
  return k;
}

void LocalSymbolMap::insert(const std::string& name, SymbolCategory category, NodeIndex node) {
  auto [it, inserted] = positions_.emplace(key(name, category), values_.size());
  if (inserted) {
    values_.push_back(node);
  } else {
    values_[it->second] = node;
  }
}

std::optional<NodeIndex> LocalSymbolMap::find(std::string_view name,
                                              SymbolCategory category) const {
  auto it = positions_.find(key(name, category));
  if (it == positions_.end()) return std::nullopt;
  return values_[it->second];
}

std::vector<NodeIndex> LocalSymbolMap::values() const {
  return values_;
}

// ---- keys and paths

std::string linked_endpoint_key(const std::optional<std::string>& method, std::string_view path) {
  if (method && !is_blank(*method)) return *method + " " + std::string(path);
  return std::string(path);
}

std::optional<std::string> join_mounted_route_path(std::string_view prefix,
                                                   std::string_view route_path) {
  std::string_view p = trim_white_space(prefix);
  std::string_view r = trim_white_space(route_path);
  if (p.empty() || r.empty() || p.front() != '/' || r.front() != '/') return std::nullopt;
  // Appended piece by piece: GCC 12 reports a false -Wrestrict on `"/" + std::string(...)`.
  std::string full;
  full.reserve(p.size() + r.size() + 2);
  if (p != "/") {
    size_t first = p.find_first_not_of('/');
    size_t last = p.find_last_not_of('/');
    full.push_back('/');
    if (first != std::string_view::npos) full.append(p.substr(first, last - first + 1));
  }
  if (r != "/") {
    size_t first = r.find_first_not_of('/');
    full.push_back('/');
    if (first != std::string_view::npos) full.append(r.substr(first));
  }
  if (full.empty()) full.push_back('/');
  return full;
}

// ---- following mounts

std::optional<std::string> resolve_imported_constant(
    const std::filesystem::path& root, LanguageId row_language, LanguageId mounting_language,
    const std::filesystem::path& importing_file, std::string_view specifier,
    const std::string& name, const std::optional<std::string>& member, ConstantVisitSet& visited,
    const GraphLanguages& languages) {
  auto target = languages.resolve_import(row_language, root, importing_file, specifier);
  if (!target) return std::nullopt;
  if (!visited.emplace(*target, name, member.value_or("")).second) return std::nullopt;
  auto summary = summary_of_target(root, *target, mounting_language, languages);
  if (!summary) return std::nullopt;

  std::string local = name;
  for (const ExportedName& e : summary->exports) {
    if (e.exported_name == name) {
      local = e.local_name;
      break;
    }
  }
  std::string lookup = member && !is_blank(*member) ? local + "." + *member : local;
  if (auto it = summary->constants.find(lookup); it != summary->constants.end()) return it->second;

  for (const ReExport& re : summary->reexports) {
    if (re.exported_name && *re.exported_name != name) continue;
    auto value = resolve_imported_constant(root, row_language, mounting_language, root / *target,
                                           re.module_specifier, re.imported_name.value_or(name),
                                           member, visited, languages);
    if (value) return value;
  }
  return std::nullopt;
}

std::vector<RouteRecord> collect_router_routes(
    const SemanticGraph& graph, const std::filesystem::path& root, LanguageId row_language,
    LanguageId mounting_language, const std::filesystem::path& importing_file,
    std::string_view specifier, const std::string& router_name, RouterVisitSet& visited,
    const GraphLanguages& languages) {
  std::vector<RouteRecord> routes;
  auto target = languages.resolve_import(row_language, root, importing_file, specifier);
  if (!target) return routes;
  if (!visited.emplace(*target, router_name).second) return routes;
  auto summary = summary_of_target(root, *target, mounting_language, languages);
  if (!summary) return routes;

  std::optional<std::string> lookup;
  for (const ExportedName& e : summary->exports) {
    if (e.exported_name == router_name) {
      lookup = e.local_name;
      break;
    }
  }
  if (!lookup && is_router_identifier(trim_white_space(router_name))) lookup = router_name;

  for (const RouteRegistration& r : summary->routes) {
    bool on_router = lookup ? (r.receiver && (*r.receiver == *lookup || *r.receiver == router_name))
                            : (!r.receiver || *r.receiver == router_name);
    if (on_router) routes.push_back(RouteRecord{*target, r.method, r.path, r.handler});
  }

  for (const ReExport& re : summary->reexports) {
    if (re.exported_name && *re.exported_name != router_name) continue;
    auto more = collect_router_routes(graph, root, row_language, mounting_language, root / *target,
                                      re.module_specifier, re.imported_name.value_or(router_name),
                                      visited, languages);
    routes.insert(routes.end(), more.begin(), more.end());
  }

  if (routes.empty()) {
    // The router module's endpoints as the graph already knows them: every node reachable from its
    // File node over Contains and Imports edges, as the file subgraph walk finds them.
    if (auto file = graph.file_node(*target)) {
      std::unordered_set<NodeIndex> visited_nodes{*file};
      std::vector<NodeIndex> stack{*file};
      std::vector<NodeIndex> order{*file};
      while (!stack.empty()) {
        NodeIndex n = stack.back();
        stack.pop_back();
        graph.for_each_outgoing(n, [&](EdgeIndex, const EdgeEnds& ends) {
          if (ends.kind != EdgeKind::Contains && ends.kind != EdgeKind::Imports) return;
          if (!visited_nodes.insert(ends.to).second) return;
          stack.push_back(ends.to);
          order.push_back(ends.to);
        });
      }
      for (NodeIndex n : order) {
        const NodeKind* kind = graph.node(n);
        if (kind->tag == NodeKindTag::ApiEndpoint && kind->method) {
          routes.push_back(RouteRecord{*target, *kind->method, kind->text, kind->handler});
        }
      }
    }
  }
  return routes;
}

Result<std::vector<NodeIndex>> link_mounted_routes(
    SemanticGraph& graph, const std::filesystem::path& root, const std::filesystem::path& file_path,
    LanguageId language, std::string_view text, NodeIndex file_node,
    const GraphLanguages& languages, const Result<TsModuleSummary>* own_summary) {
  std::vector<NodeIndex> created;
  if (language != LanguageId::TypeScript && language != LanguageId::Tsx) return created;
  std::optional<Result<TsModuleSummary>> parsed_here;
  if (own_summary == nullptr) {
    parsed_here = languages.parse_typescript_imports(text, language == LanguageId::Tsx);
    own_summary = &*parsed_here;
  }
  if (!*own_summary) return fail(own_summary->error());
  LanguageId row = language;

  for (const RouterMount& mount : (*own_summary)->mounts) {
    std::optional<std::string> prefix;
    if (!mount.prefix.empty()) {
      prefix = mount.prefix;
    } else if (mount.prefix_specifier && mount.prefix_imported) {
      ConstantVisitSet visited;
      prefix = resolve_imported_constant(root, row, language, file_path, *mount.prefix_specifier,
                                         *mount.prefix_imported, mount.prefix_member, visited,
                                         languages);
    }
    if (!prefix || !mount.router_module) continue;

    RouterVisitSet visited;
    std::vector<RouteRecord> routes =
        collect_router_routes(graph, root, row, language, file_path, *mount.router_module,
                              mount.router_name, visited, languages);
    GraphSourceSpan span{mount.start.row, mount.start.column, mount.end.row, mount.end.column};
    for (const RouteRecord& route : routes) {
      auto full_path = join_mounted_route_path(*prefix, route.path);
      if (!full_path) continue;
      NodeIndex endpoint = graph.add_symbol_node(
          file_node, NodeKind::api_endpoint(route.method, *full_path, route.handler), span);
      std::string key = linked_endpoint_key(route.method, route.path);
      for (NodeIndex own : graph.find_endpoint_nodes_in_file(key, route.module_path)) {
        graph.add_graph_edge(endpoint, own, EdgeKind::References);
      }
      created.push_back(endpoint);
      if (route.handler) {
        PathSet imported = graph.imported_file_paths(file_node);
        for (NodeIndex fn : graph.find_function_nodes_in_files(*route.handler, imported)) {
          graph.add_graph_edge(endpoint, fn, EdgeKind::Contains);
        }
      }
    }
  }
  return created;
}

// ---- endpoints of code and schema files

std::vector<NodeIndex> functions_reachable_from_endpoint(const SemanticGraph& graph,
                                                         NodeIndex node) {
  std::vector<NodeIndex> found;
  if (!graph.is_live_node(node)) return found;
  std::unordered_set<NodeIndex> visited{node};
  std::deque<NodeIndex> queue{node};
  while (!queue.empty()) {
    NodeIndex current = queue.front();
    queue.pop_front();
    graph.for_each_outgoing(current, [&](EdgeIndex, const EdgeEnds& ends) {
      if (ends.kind != EdgeKind::Contains && ends.kind != EdgeKind::References) return;
      if (!visited.insert(ends.to).second) return;
      NodeKindTag tag = graph.node(ends.to)->tag;
      if (tag == NodeKindTag::Function) {
        found.push_back(ends.to);
      } else if (tag == NodeKindTag::ApiEndpoint) {
        queue.push_back(ends.to);
      }
    });
  }
  return found;
}

std::vector<NodeIndex> collect_handler_functions(const SemanticGraph& graph, NodeIndex endpoint,
                                                 std::string_view handler) {
  std::vector<NodeIndex> out;
  auto path = graph.node_file_path(endpoint);
  if (!path) return out;
  std::unordered_set<NodeIndex> seen;
  if (auto file = graph.file_node(*path)) {
    append_unique(out, seen,
                  graph.find_function_nodes_in_files(handler, graph.imported_file_paths(*file)));
  }
  append_unique(out, seen, graph.find_function_nodes_by_name(handler));
  append_unique(out, seen, functions_reachable_from_endpoint(graph, endpoint));
  return out;
}

void link_api_endpoints(SemanticGraph& graph, LanguageId language, const LocalSymbolMap& symbols,
                        const std::vector<NodeIndex>& extra_nodes,
                        const GraphLanguages& languages) {
  std::vector<NodeIndex> nodes = symbols.values();
  nodes.insert(nodes.end(), extra_nodes.begin(), extra_nodes.end());
  bool schema_file = is_schema_language(language);

  for (NodeIndex node : nodes) {
    const NodeKind* kind = graph.node(node);
    if (kind == nullptr || kind->tag != NodeKindTag::ApiEndpoint) continue;
    // Copy: adding edges does not move node weights, but keep the key independent of the slot
    // anyway.
    const std::string key = linked_endpoint_key(kind->method, kind->text);
    const std::optional<std::string> handler = kind->handler;

    for (NodeIndex candidate : graph.find_endpoint_nodes_by_key(key)) {
      if (candidate == node) continue;
      bool candidate_in_schema = lies_in_schema_file(graph, candidate, languages);
      if (schema_file && !candidate_in_schema) {
        graph.add_graph_edge(candidate, node, EdgeKind::Implements);
        std::vector<NodeIndex> functions;
        std::unordered_set<NodeIndex> seen;
        if (const auto& candidate_handler = graph.node(candidate)->handler) {
          append_unique(functions, seen,
                        collect_handler_functions(graph, candidate, *candidate_handler));
        }
        append_unique(functions, seen, functions_reachable_from_endpoint(graph, candidate));
        for (NodeIndex fn : functions) graph.add_graph_edge(fn, node, EdgeKind::Implements);
      } else if (!schema_file && candidate_in_schema) {
        graph.add_graph_edge(node, candidate, EdgeKind::Implements);
      }
    }

    if (handler && !is_blank(*handler)) {
      for (NodeIndex fn : collect_handler_functions(graph, node, *handler)) {
        if (schema_file) {
          graph.add_graph_edge(fn, node, EdgeKind::Implements);
        } else if (lies_in_schema_file(graph, fn, languages)) {
          graph.add_graph_edge(node, fn, EdgeKind::Implements);
        }
      }
    }
  }
}

}  // namespace vy
