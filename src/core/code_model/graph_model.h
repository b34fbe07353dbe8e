#pragma once
// The vocabulary of the semantic graph: node kinds, edge kinds and source spans. Shared by the
// graph, the parsers (which emit node kinds for their symbols) and everything that reads snapshots.

#include <compare>
#include <cstdint>
#include <memory>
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
// the route path of an ApiEndpoint and the name of every other variant. An ApiEndpoint also has an
// optional method and handler, kept apart so that every other node stays small.
class NodeKind {
 public:
  NodeKindTag tag = NodeKindTag::File;
  std::string text;

  NodeKind() = default;
  NodeKind(NodeKindTag tag_in, std::string text_in) : tag(tag_in), text(std::move(text_in)) {}
  NodeKind(const NodeKind& other) : tag(other.tag), text(other.text) {
    if (other.endpoint_) endpoint_ = std::make_unique<EndpointFields>(*other.endpoint_);
  }
  NodeKind& operator=(const NodeKind& other) {
    if (this != &other) *this = NodeKind(other);
    return *this;
  }
  NodeKind(NodeKind&&) noexcept = default;
  NodeKind& operator=(NodeKind&&) noexcept = default;
  ~NodeKind() = default;

  static NodeKind file(std::string path) { return {NodeKindTag::File, std::move(path)}; }
  static NodeKind import(std::string target) { return {NodeKindTag::Import, std::move(target)}; }
  static NodeKind named(NodeKindTag tag, std::string name) { return {tag, std::move(name)}; }
  static NodeKind api_endpoint(std::optional<std::string> method, std::string path,
                               std::optional<std::string> handler) {
    NodeKind kind(NodeKindTag::ApiEndpoint, std::move(path));
    if (method || handler)
      kind.endpoint_ = std::make_unique<EndpointFields>(std::move(method), std::move(handler));
    return kind;
  }

  // None for every kind but an ApiEndpoint that has them.
  const std::optional<std::string>& method() const {
    return endpoint_ ? endpoint_->method : no_text();
  }
  const std::optional<std::string>& handler() const {
    return endpoint_ ? endpoint_->handler : no_text();
  }

  friend bool operator==(const NodeKind& a, const NodeKind& b) {
    return a.tag == b.tag && a.text == b.text && a.method() == b.method() &&
           a.handler() == b.handler();
  }

 private:
  struct EndpointFields {
    EndpointFields(std::optional<std::string> method_in, std::optional<std::string> handler_in)
        : method(std::move(method_in)), handler(std::move(handler_in)) {}
    std::optional<std::string> method;
    std::optional<std::string> handler;
  };
  static const std::optional<std::string>& no_text() {
    static const std::optional<std::string> none;
    return none;
  }
  std::unique_ptr<EndpointFields> endpoint_;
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
