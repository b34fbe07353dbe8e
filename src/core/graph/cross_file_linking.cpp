/*
 * Joins a file's API endpoints to endpoints and functions of other files, in two phases.
 * link_mounted_routes follows each router mount through imports and re-exports, using the module
 * summaries kept in the graph, and makes an endpoint node at each joined path. link_api_endpoints
 * then takes those nodes from `links.mounted` together with the file's own endpoints and ties code
 * to schema, so it has to run second. New edges are owned by the file and phase and listed in that
 * phase's links, while LinkReads gathers the files, lookups and probes the result rests on.
 * LocalSymbolMap is the separate name table used when one file's symbols are placed.
 */
#include "core/graph/cross_file_linking.h"

#include <algorithm>
#include <deque>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

// Accepts ASCII letters, digits, "_" and "$" in any position, so a leading digit passes too; empty
// text does not.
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

// `seen` is carried from call to call, so the first list to name a node fixes its place: [a, b]
// and then [b, c] give [a, b, c].
void append_unique(std::vector<NodeIndex>& out, std::unordered_set<NodeIndex>& seen,
                   const std::vector<NodeIndex>& more) {
  for (NodeIndex n : more) {
    if (seen.insert(n).second) out.push_back(n);
  }
}

// Function nodes named `name` whose own file is one of `files` (ascending, each once).
std::vector<NodeIndex> functions_in_files(const SemanticGraph& graph, std::string_view name,
                                          const std::vector<NodeIndex>& files) {
  return graph.find_named_nodes_in_files(NodeKindTag::Function, name, files);
}

// The language recorded when the file was applied comes first; a file node without one is judged
// by its path, which is the node's text.
std::optional<LanguageId> language_of_file(const SemanticGraph& graph, NodeIndex file,
                                           const GraphLanguages& languages) {
  if (const FileLinks* links = graph.links().find(file)) {
    if (links->language) return links->language;
  }
  const NodeKind* kind = graph.node(file);
  if (kind == nullptr) return std::nullopt;
  return languages.detect_language(kind->text);
}

bool lies_in_schema_file(const SemanticGraph& graph, NodeIndex node,
                         const GraphLanguages& languages) {
  auto file = graph.node_file_node(node);
  if (!file) return false;
  auto language = language_of_file(graph, *file, languages);
  return language && languages.traits(*language).schema;
}

using ConstantVisitSet = std::set<std::tuple<std::string, std::string, std::string>>;
using RouterVisitSet = std::set<std::pair<std::string, std::string>>;

// What following one file's mounts needs at hand.
struct MountContext {
  SemanticGraph& graph;
  const fs::path& root;
  LanguageId language;  // the mounting file's: its resolver serves every module it leads to
  const GraphLanguages& languages;
  LinkReads& reads;

  std::optional<std::string> resolve(const fs::path& importing_file,
                                     std::string_view specifier) const {
    GraphFileProbe probe(graph, reads.probes);
    return languages.resolve_import(language, root, importing_file, specifier, probe);
  }

  // The summary the graph keeps for a module file; none when the file has none (not indexed, not
  // parsed, or of a language without summaries).
  const ModuleSummary* summary_of(const std::string& target) const {
    auto file = graph.file_node(target);
    if (!file) return nullptr;
    // Noted before the summary is looked for, so a module that has none yet still counts as read.
    reads.file(*file);
    const FileLinks* links = graph.links().find(*file);
    if (links == nullptr || !links->summary) return nullptr;
    return &*links->summary;
  }
};

// Finds the value of a constant that another module exports. The exported name is first turned
// into the module's local name, then looked up among its constants, and after that the re-exports
// are followed in order until one gives a value. With name "API", member "v1" and an export of
// "API" whose local name is "paths", the lookup is "paths.v1".
std::optional<std::string> resolve_imported_constant(
    const MountContext& context, const fs::path& importing_file, std::string_view specifier,
    const std::string& name, const std::optional<std::string>& member, ConstantVisitSet& visited) {
  auto target = context.resolve(importing_file, specifier);
  if (!target) return std::nullopt;
  // Ends re-export cycles. A triple stays in the set after a failed try, since asking the same
  // module again would give the same answer.
  if (!visited.emplace(*target, name, member.value_or("")).second) return std::nullopt;
  const ModuleSummary* summary = context.summary_of(*target);
  if (summary == nullptr) return std::nullopt;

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
    // A re-export without an exported name may supply any name, so it is tried as well. One that
    // exports "API" and imports "base" makes the next module be asked for "base". The specifier is
    // resolved from the re-exporting module, not from the file that started the search.
    if (re.exported_name && *re.exported_name != name) continue;
    auto value = resolve_imported_constant(context, context.root / *target, re.module_specifier,
                                           re.imported_name.value_or(name), member, visited);
    if (value) return value;
  }
  return std::nullopt;
}

// The parsed endpoints with a method in the module's subgraph (its own, and those of the files it
// imports, transitively), in walk order. Nodes that linking made are passed over, so the answer
// depends on parsed files only.
std::vector<RouteRecord> routes_in_graph(const MountContext& context, NodeIndex module,
                                         const std::string& module_path) {
  const SemanticGraph& graph = context.graph;
  std::vector<RouteRecord> routes;
  std::unordered_set<NodeIndex> visited{module};
  std::vector<NodeIndex> stack{module};
  std::vector<NodeIndex> order{module};
  while (!stack.empty()) {
    NodeIndex n = stack.back();
    stack.pop_back();
    graph.for_each_outgoing(n, [&](EdgeIndex e, const EdgeEnds& ends) {
      if (ends.kind != EdgeKind::Contains && ends.kind != EdgeKind::Imports) return;
      if (graph.edge_owner(e) || graph.is_linked_node(ends.to)) return;
      if (!visited.insert(ends.to).second) return;
      if (graph.node(ends.to)->tag == NodeKindTag::File) context.reads.file(ends.to);
      stack.push_back(ends.to);
      // `order` grows when a node is discovered, not when it is popped, so the children of one
      // node stay together in the result although the stack is worked from its end.
      order.push_back(ends.to);
    });
  }
  for (NodeIndex n : order) {
    const NodeKind* kind = graph.node(n);
    if (kind->tag == NodeKindTag::ApiEndpoint && kind->method()) {
      routes.push_back(RouteRecord{module_path, *kind->method(), kind->text, kind->handler()});
    }
  }
  return routes;
}

// Gathers the routes registered on one router of the imported module, then those behind its
// re-exports. Unlike the constant lookup it does not stop at the first hit: each matching
// re-export adds its routes. `visited` holds module and router name, so a cycle of re-exports ends
// with an empty list.
std::vector<RouteRecord> collect_router_routes(const MountContext& context,
                                               const fs::path& importing_file,
                                               std::string_view specifier,
                                               const std::string& router_name,
                                               RouterVisitSet& visited) {
  std::vector<RouteRecord> routes;
  auto target = context.resolve(importing_file, specifier);
  if (!target) return routes;
  if (!visited.emplace(*target, router_name).second) return routes;
  const ModuleSummary* summary = context.summary_of(*target);
  if (summary == nullptr) return routes;

  std::optional<std::string> lookup;
  for (const ExportedName& e : summary->exports) {
    if (e.exported_name == router_name) {
      lookup = e.local_name;
      break;
    }
  }
  if (!lookup && is_router_identifier(trim_white_space(router_name))) lookup = router_name;

  for (const RouteRegistration& r : summary->routes) {
    // With a lookup name a route needs a receiver, either the local name or the imported one:
    // "users" exported from local "router" takes routes on both. Without a lookup name, routes
    // that have no receiver belong to the router too.
    bool on_router = lookup ? (r.receiver && (*r.receiver == *lookup || *r.receiver == router_name))
                            : (!r.receiver || *r.receiver == router_name);
    if (on_router) routes.push_back(RouteRecord{*target, r.method, r.path, r.handler});
  }

  for (const ReExport& re : summary->reexports) {
    if (re.exported_name && *re.exported_name != router_name) continue;
    auto more = collect_router_routes(context, context.root / *target, re.module_specifier,
                                      re.imported_name.value_or(router_name), visited);
    routes.insert(routes.end(), more.begin(), more.end());
  }

  // Only when neither the summary nor the re-exports gave a route are the parsed endpoints of the
  // module's subgraph used. A module without a summary has already returned above.
  if (routes.empty()) {
    if (auto module = context.graph.file_node(*target)) {
      routes = routes_in_graph(context, *module, *target);
    }
  }
  return routes;
}

void add_phase_edge(SemanticGraph& graph, FileLinks& links, NodeIndex file, LinkPhase phase,
                    NodeIndex from, NodeIndex to, EdgeKind kind) {
  EdgeIndex edge = graph.add_owned_edge(from, to, kind, EdgeOwner{file, phase});
  if (edge != kNoIndex) links.phase(phase).edges.push_back(edge);
}

}  // namespace

// ---- LocalSymbolMap

LocalSymbolMap::LocalSymbolMap(size_t expected) {
  // probe() masks the hash, so the size must be a power of two; at twice `expected` or more, that
  // many entries fit without growing. For 5 symbols the size goes from 8 to 16, for 4 it stays 8.
  size_t size = 8;
  while (size < 2 * expected) size *= 2;
  slots_.resize(size);
  values_.reserve(expected);
}

// Returns the slot that holds the pair, or else the empty slot where it would go. insert() keeps
// at least half of the slots empty, so the loop ends; with 8 slots, a search that finds 6 and 7
// taken goes on at 0.
size_t LocalSymbolMap::probe(std::string_view name, SymbolCategory category) const {
  const size_t mask = slots_.size() - 1;
  size_t at = (std::hash<std::string_view>{}(name) ^ static_cast<size_t>(category)) & mask;
  while (slots_[at].position != kNoIndex &&
         (slots_[at].category != category || slots_[at].name != name)) {
    at = (at + 1) & mask;
  }
  return at;
}

void LocalSymbolMap::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  for (const Slot& slot : old) {
    if (slot.position != kNoIndex) slots_[probe(slot.name, slot.category)] = slot;
  }
}

void LocalSymbolMap::insert(std::string_view name, SymbolCategory category, NodeIndex node) {
  Slot& slot = slots_[probe(name, category)];
  if (slot.position != kNoIndex) {
    // For a repeated name and category the last node wins, but it keeps the first one's position
    // in `values_`.
    values_[slot.position] = node;
    return;
  }
  slot = Slot{name, category, static_cast<uint32_t>(values_.size())};
  values_.push_back(node);
  // Must stay the last step: grow() replaces the slots, and `slot` refers into the old ones.
  if (2 * values_.size() > slots_.size()) grow();
}

std::optional<NodeIndex> LocalSymbolMap::find(std::string_view name,
                                              SymbolCategory category) const {
  const Slot& slot = slots_[probe(name, category)];
  if (slot.position == kNoIndex) return std::nullopt;
  return values_[slot.position];
}

// ---- probes, keys and paths

bool GraphFileProbe::is_file(std::string_view key) const {
  // The folder is noted before the answer is known, so a probe that finds no file is recorded as
  // well.
  folders_.push_back(folder_key_of(key));
  return graph_.file_node(key).has_value();
}

// "GET" and "/users" give "GET /users"; with a missing or blank method the key is the path alone.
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
  // A prefix of "/" adds nothing, and slashes at the seam become one: "/api/" and "/users" give
  // "/api/users", "/" and "/users" give "/users". A route of "/" adds nothing either, so "/api"
  // stays "/api", and two lone slashes give "/".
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

// ---- the mounts phase

void link_mounted_routes(SemanticGraph& graph, const fs::path& root, NodeIndex file,
                         FileLinks& links, const GraphLanguages& languages, LinkReads& reads) {
  if (!links.summary || !links.language || links.summary->mounts.empty()) return;
  const MountContext context{graph, root, *links.language, languages, reads};
  const fs::path file_path = root / graph.node(file)->text;
  const EdgeOwner owner{file, LinkPhase::Mounts};

  for (const RouterMount& mount : links.summary->mounts) {
    std::optional<std::string> prefix;
    // A prefix written in the mount wins over an imported one. When neither gives a value the
    // whole mount is skipped, since its routes' full paths are unknown.
    if (!mount.prefix.empty()) {
      prefix = mount.prefix;
    } else if (mount.prefix_specifier && mount.prefix_imported) {
      ConstantVisitSet visited;
      prefix = resolve_imported_constant(context, file_path, *mount.prefix_specifier,
                                         *mount.prefix_imported, mount.prefix_member, visited);
    }
    if (!prefix || !mount.router_module) continue;

    RouterVisitSet visited;
    std::vector<RouteRecord> routes =
        collect_router_routes(context, file_path, *mount.router_module, mount.router_name, visited);
    GraphSourceSpan span{mount.start.row, mount.start.column, mount.end.row, mount.end.column};
    for (const RouteRecord& route : routes) {
      auto full_path = join_mounted_route_path(*prefix, route.path);
      if (!full_path) continue;
      NodeIndex endpoint = graph.add_linked_node(
          file, NodeKind::api_endpoint(route.method, *full_path, route.handler), span, owner);
      links.mounted.push_back(endpoint);
      // The key takes the route's own path, not the joined one, because it has to match the parsed
      // endpoint in the router's module: for "/users" mounted at "/api" that is "GET /users".
      std::string key = linked_endpoint_key(route.method, route.path);
      if (auto module = graph.file_node(route.module_path)) {
        for (NodeIndex own : graph.find_endpoint_nodes_by_key(key)) {
          if (graph.is_linked_node(own) || graph.node_file_node(own) != module) continue;
          add_phase_edge(graph, links, file, LinkPhase::Mounts, endpoint, own,
                         EdgeKind::References);
        }
      }
      if (route.handler) {
        reads.lookup(imported_function_lookup_key(*route.handler));
        std::vector<NodeIndex> imported = graph.imported_file_nodes(file);
        for (NodeIndex fn : functions_in_files(graph, *route.handler, imported)) {
          // The walk in functions_reachable_from_endpoint follows Contains and References edges,
          // so these two kinds are what lead it from a mounted endpoint to its handlers.
          add_phase_edge(graph, links, file, LinkPhase::Mounts, endpoint, fn, EdgeKind::Contains);
        }
      }
    }
  }
}

// ---- the endpoints phase

std::vector<NodeIndex> functions_reachable_from_endpoint(const SemanticGraph& graph, NodeIndex node,
                                                         LinkReads* reads) {
  // Breadth first through endpoints only: a function is put in the result but not walked further,
  // so what it refers to is not reached. The starting node itself is never in the result.
  std::vector<NodeIndex> found;
  if (!graph.is_live_node(node)) return found;
  std::unordered_set<NodeIndex> visited{node};
  std::deque<NodeIndex> queue{node};
  while (!queue.empty()) {
    NodeIndex current = queue.front();
    queue.pop_front();
    graph.for_each_outgoing(current, [&](EdgeIndex e, const EdgeEnds& ends) {
      if (ends.kind != EdgeKind::Contains && ends.kind != EdgeKind::References) return;
      if (reads != nullptr) {
        // The walk follows edges other files' link phases made, through nodes of other files.
        if (auto owner = graph.edge_owner(e)) reads->file(owner->file);
        if (auto target_file = graph.node_file_node(ends.to)) reads->file(*target_file);
      }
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
                                                 std::string_view handler, LinkReads* reads) {
  std::vector<NodeIndex> out;
  auto file = graph.node_file_node(endpoint);
  if (!file) return out;
  if (reads != nullptr) {
    reads->file(*file);
    reads->lookup(function_lookup_key(handler));
  }
  std::unordered_set<NodeIndex> seen;
  // The order sets the ranking: functions in files the endpoint's file imports, then those of that
  // name anywhere in the graph, then those reached by edges, whatever their name.
  append_unique(out, seen, functions_in_files(graph, handler, graph.imported_file_nodes(*file)));
  append_unique(out, seen, graph.find_function_nodes_by_name(handler));
  append_unique(out, seen, functions_reachable_from_endpoint(graph, endpoint, reads));
  return out;
}

void link_api_endpoints(SemanticGraph& graph, NodeIndex file, FileLinks& links,
                        const GraphLanguages& languages, LinkReads& reads) {
  if (!links.language) return;
  std::vector<NodeIndex> nodes = links.endpoints;
  nodes.insert(nodes.end(), links.mounted.begin(), links.mounted.end());
  if (nodes.empty()) return;
  const bool schema_file = languages.traits(*links.language).schema;
  // Implements edges run from code to schema, which is why the arguments below swap places
  // depending on the side this file is on.
  auto edge = [&](NodeIndex from, NodeIndex to) {
    add_phase_edge(graph, links, file, LinkPhase::Endpoints, from, to, EdgeKind::Implements);
  };

  for (NodeIndex node : nodes) {
    const NodeKind* kind = graph.node(node);
    if (kind == nullptr || kind->tag != NodeKindTag::ApiEndpoint) continue;
    // Copies: adding edges does not move node weights, but keep them independent of the slot.
    const std::string key = linked_endpoint_key(kind->method(), kind->text);
    const std::optional<std::string> handler = kind->handler();
    reads.lookup(endpoint_lookup_key(key));

    for (NodeIndex candidate : graph.find_endpoint_nodes_by_key(key)) {
      if (candidate == node) continue;
      bool candidate_in_schema = lies_in_schema_file(graph, candidate, languages);
      // Two endpoints on the same side, both code or both schema, match neither branch and get no
      // edge.
      if (schema_file && !candidate_in_schema) {
        // The candidate's own file links the pair (code to schema); this side adds the code
        // endpoint's handlers, so each pair is joined once whichever file was linked last.
        std::vector<NodeIndex> functions;
        std::unordered_set<NodeIndex> seen;
        if (const auto& candidate_handler = graph.node(candidate)->handler()) {
          append_unique(functions, seen,
                        collect_handler_functions(graph, candidate, *candidate_handler, &reads));
        }
        // Done even without a handler name, as the candidate may have functions tied to it by
        // edges alone; `seen` drops those already found.
        append_unique(functions, seen, functions_reachable_from_endpoint(graph, candidate, &reads));
        for (NodeIndex fn : functions) edge(fn, node);
      } else if (!schema_file && candidate_in_schema) {
        edge(node, candidate);
      }
    }

    if (handler && !is_blank(*handler)) {
      for (NodeIndex fn : collect_handler_functions(graph, node, *handler, &reads)) {
        // For a schema endpoint each function found counts as an implementation. For a code
        // endpoint only functions that lie in a schema file get an edge, and the endpoint is then
        // its source.
        if (schema_file) {
          edge(fn, node);
        } else if (lies_in_schema_file(graph, fn, languages)) {
          edge(node, fn);
        }
      }
    }
  }
}

}  // namespace vy
