#pragma once
// The vocabulary of the semantic graph: node kinds, edge kinds and source spans. Shared by the
// graph, the parsers (which emit node kinds for their symbols) and everything that reads snapshots.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vy {

using NodeIndex = uint32_t;
using EdgeIndex = uint32_t;
inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

enum class NodeKindTag : uint8_t {
  File = 0,
  Function = 1,
  UiComponent = 2,
  Struct = 3,
  Class = 4,
  Enum = 5,
  Interface = 6,
  Trait = 7,
  ApiEndpoint = 8,
  DbModel = 9,
  Import = 10,
};

// A node weight. `text` is the variant's main field: the path of a File, the target of an Import,
// the route path of an ApiEndpoint and the name of every other variant. `method` and `handler`
// belong to ApiEndpoint.
struct NodeKind {
  NodeKindTag tag = NodeKindTag::File;
  std::string text;
  std::optional<std::string> method;
  std::optional<std::string> handler;

  static NodeKind file(std::string path) { return {NodeKindTag::File, std::move(path), {}, {}}; }
  static NodeKind import(std::string target) {
    return {NodeKindTag::Import, std::move(target), {}, {}};
  }
  static NodeKind named(NodeKindTag tag, std::string name) {
    return {tag, std::move(name), {}, {}};
  }
  static NodeKind api_endpoint(std::optional<std::string> method, std::string path,
                               std::optional<std::string> handler) {
    return {NodeKindTag::ApiEndpoint, std::move(path), std::move(method), std::move(handler)};
  }

  friend bool operator==(const NodeKind&, const NodeKind&) = default;
};

enum class EdgeKind : uint8_t {
  Contains = 0,
  Imports = 1,
  Inherits = 2,
  Implements = 3,
  Instantiates = 4,
  References = 5,
  MutatesState = 6,
};

// The key under which endpoints are matched: method, one space and path whenever a method is
// present (even a blank one), else the path. Empty for kinds other than ApiEndpoint.
std::string endpoint_match_key(const NodeKind& kind);

struct GraphSourceSpan {
  uint32_t start_line = 0;
  uint32_t start_character = 0;
  uint32_t end_line = 0;
  uint32_t end_character = 0;

  friend bool operator==(const GraphSourceSpan&, const GraphSourceSpan&) = default;
};

}  // namespace vy
