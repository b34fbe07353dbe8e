#pragma once
// The link phases that reach across files: endpoints for the routers a module mounts from other
// modules (the mounts phase), relation ends found in other files (the relations phase,
// relation_linking.h), and Implements edges between equal endpoints of code and schema files (the
// endpoints phase). Each runs on a graph the caller holds exclusively, for one file, with every
// file's own subgraph present; it notes what it reads so that a later change re-links exactly the
// files it affects, and tags the edges it makes with the file and phase.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/graph/file_links.h"
#include "core/graph/graph_languages.h"
#include "core/graph/semantic_graph.h"

namespace vy {

// The nodes of one file's symbols keyed by (name, category); a later equal key replaces the value.
// Values iterate in the order their keys were first inserted. Keys are views of the inserted names,
// which must outlive the map; one flat table, sized for the expected count (it grows past it).
class LocalSymbolMap {
 public:
  explicit LocalSymbolMap(size_t expected = 0);
  void insert(std::string_view name, SymbolCategory category, NodeIndex node);
  std::optional<NodeIndex> find(std::string_view name, SymbolCategory category) const;
  const std::vector<NodeIndex>& values() const { return values_; }

 private:
  struct Slot {
    std::string_view name;
    SymbolCategory category = SymbolCategory::Function;
    uint32_t position = kNoIndex;  // into values_; kNoIndex: empty
  };
  size_t probe(std::string_view name, SymbolCategory category) const;
  void grow();
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<NodeIndex> values_;
};

// The graph's files as an existence test (a workspace key is a file when it has a File node),
// noting the folder of every key it is asked about.
class GraphFileProbe final : public FileProbe {
 public:
  GraphFileProbe(const SemanticGraph& graph, std::vector<LookupKey>& folders)
      : graph_(graph), folders_(folders) {}
  bool is_file(std::string_view key) const override;

 private:
  const SemanticGraph& graph_;
  std::vector<LookupKey>& folders_;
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

// The mounts phase: for a file whose language gives module summaries, an endpoint in the file for
// every route of every router it mounts from another module, under the mount's prefix, with a
// References edge to the router module's own endpoint and Contains edges to handler functions in
// the files it imports. Routers, prefixes and re-exports are followed through the module summaries
// the graph keeps; the router module's endpoints are its parsed ones.
void link_mounted_routes(SemanticGraph& graph, const std::filesystem::path& root, NodeIndex file,
                         FileLinks& links, const GraphLanguages& languages, LinkReads& reads);

// The endpoints phase: Implements edges between the file's endpoints (its symbols, then those the
// mounts phase made) and endpoints of equal key elsewhere. A code file links its endpoint to the
// schema's; a schema file links the handler functions of code endpoints to its own (the pair
// itself is the code file's edge, so it is made once).
void link_api_endpoints(SemanticGraph& graph, NodeIndex file, FileLinks& links,
                        const GraphLanguages& languages, LinkReads& reads);

// Function nodes that may handle an endpoint: named like the handler in the files its file imports,
// then anywhere, then those reachable from the endpoint; each once.
std::vector<NodeIndex> collect_handler_functions(const SemanticGraph& graph, NodeIndex endpoint,
                                                 std::string_view handler,
                                                 LinkReads* reads = nullptr);

// Breadth-first over Contains and References edges (newest first) through endpoints: the Function
// nodes met, in discovery order.
std::vector<NodeIndex> functions_reachable_from_endpoint(const SemanticGraph& graph, NodeIndex node,
                                                         LinkReads* reads = nullptr);

}  // namespace vy
