#pragma once
// Cross-file linking done while a file is applied: endpoints for routers that a TypeScript/TSX file
// mounts from other modules, and Implements edges between equal endpoints of code files and schema
// files. Every operation runs on a graph the caller holds exclusively; lookups go through the
// graph's indexes.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/graph/graph_languages.h"
#include "core/graph/semantic_graph.h"
#include "core/parsing/parsed_file.h"
#include "core/support/result.h"

namespace vy {

// The nodes of one file's symbols keyed by (name, category); a later equal key replaces the value.
// Values iterate in the order their keys were first inserted.
class LocalSymbolMap {
 public:
  void insert(const std::string& name, SymbolCategory category, NodeIndex node);
  std::optional<NodeIndex> find(std::string_view name, SymbolCategory category) const;
  std::vector<NodeIndex> values() const;

 private:
  static std::string key(std::string_view name, SymbolCategory category);
  std::unordered_map<std::string, size_t> positions_;
  std::vector<NodeIndex> values_;
};

// One route of a router module, found while following a mount.
struct RouteRecord {
  std::string module_path;  // the router module's workspace key, as the resolver gave it
  std::string method;
  std::string path;  // the route's own path
  std::optional<std::string> handler;

  friend bool operator==(const RouteRecord&, const RouteRecord&) = default;
};

// Key of an endpoint as the linkers build it: method, one blank and path when the method is not
// blank after trimming; otherwise the path alone.
std::string linked_endpoint_key(const std::optional<std::string>& method, std::string_view path);

// A mount prefix joined with a route path; none unless both are non-empty after trimming and begin
// with "/".
std::optional<std::string> join_mounted_route_path(std::string_view prefix,
                                                   std::string_view route_path);

using ConstantVisitSet = std::set<std::tuple<std::string, std::string, std::string>>;
using RouterVisitSet = std::set<std::pair<std::string, std::string>>;

// For TypeScript/TSX files: an endpoint in the mounting file for every route of every router it
// mounts from another module, under the mount's prefix. Gives the new endpoint nodes in creation
// order, or the module-summary error of the file's own text. Other languages give an empty list.
// `own_summary`, when given, is what languages.parse_typescript_imports returned for `text`; it
// spares a second parse of the text.
Result<std::vector<NodeIndex>> link_mounted_routes(
    SemanticGraph& graph, const std::filesystem::path& root, const std::filesystem::path& file_path,
    LanguageId language, std::string_view text, NodeIndex file_node,
    const GraphLanguages& languages, const Result<TsModuleSummary>* own_summary = nullptr);

// The string value of a constant imported from another module, following re-exports.
std::optional<std::string> resolve_imported_constant(
    const std::filesystem::path& root, LanguageId row_language, LanguageId mounting_language,
    const std::filesystem::path& importing_file, std::string_view specifier,
    const std::string& name, const std::optional<std::string>& member, ConstantVisitSet& visited,
    const GraphLanguages& languages);

// The routes of a router that a module imports, following every matching re-export; falls back to
// the endpoints with a method already in the graph under the router module.
std::vector<RouteRecord> collect_router_routes(
    const SemanticGraph& graph, const std::filesystem::path& root, LanguageId row_language,
    LanguageId mounting_language, const std::filesystem::path& importing_file,
    std::string_view specifier, const std::string& router_name, RouterVisitSet& visited,
    const GraphLanguages& languages);

// Implements edges between the file's endpoints (its local symbols, then `extra_nodes`) and
// endpoints of equal key elsewhere: code to schema, and schema back from code endpoints and their
// handler functions.
void link_api_endpoints(SemanticGraph& graph, LanguageId language, const LocalSymbolMap& symbols,
                        const std::vector<NodeIndex>& extra_nodes, const GraphLanguages& languages);

// Function nodes that may handle an endpoint: named like the handler in the files its file imports,
// then anywhere, then those reachable from the endpoint; each once.
std::vector<NodeIndex> collect_handler_functions(const SemanticGraph& graph, NodeIndex endpoint,
                                                 std::string_view handler);

// Breadth-first over Contains and References edges (newest first) through endpoints: the Function
// nodes met, in discovery order.
std::vector<NodeIndex> functions_reachable_from_endpoint(const SemanticGraph& graph,
                                                         NodeIndex node);

}  // namespace vy
