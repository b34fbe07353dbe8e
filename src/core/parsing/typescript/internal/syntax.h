#pragma once
// Fast node tests for the JavaScript, TypeScript and TSX walkers: each grammar's symbols are mapped
// once to the few kinds the walkers compare, and field ids are looked up once, so a walk compares
// small integers instead of strings. Shared by the walker units; not an interface of the parsing
// module.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

namespace vy::typescript::syntax {

enum class Kind : uint8_t {
  Other,
  CallExpression,
  Identifier,
  PropertyIdentifier,
  ShorthandPropertyIdentifier,
  String,
  Object,
  Pair,
  MemberExpression,
  VariableDeclarator,
  FunctionDeclaration,
  ClassDeclaration,
  ClassHeritage,
  ExtendsClause,
  ImplementsClause,
  TypeIdentifier,
  NewExpression,
  ArrowFunction,
  FunctionExpression,
  MethodDefinition,
  Decorator,
  ImportStatement,
  InterfaceDeclaration,
  EnumDeclaration,
  AbstractClassDeclaration,
  AmbientDeclaration,
  FunctionSignature,
  FunctionType,
};

struct Fields {
  TSFieldId name = 0, value = 0, function = 0, arguments = 0, object = 0, property = 0, key = 0,
            constructor = 0, type = 0;
};

// What a walk needs to know of one node kind, read with one lookup per node.
struct KindInfo {
  Kind kind = Kind::Other;
  bool jsx = false;  // the kind name starts with "jsx_"
  // Nothing below a node of this kind can hold a fact (grammar::kOpaqueNodeKinds).
  bool opaque = false;
};

// What the walkers need to know about one grammar.
struct Grammar {
  std::vector<KindInfo> kinds;  // by symbol
  // By symbol: non-zero for the kinds the file walk acts on at the node itself (declarations,
  // imports, calls, pairs, ambient contexts, JSX), the only leaves it visits.
  std::vector<uint8_t> walked_leaves;
  Fields fields;

  const KindInfo& info(TSSymbol symbol) const {
    static constexpr KindInfo kUnknown{};
    return symbol < kinds.size() ? kinds[symbol] : kUnknown;
  }
  const KindInfo& info(TSNode node) const { return info(ts_node_symbol(node)); }
  Kind kind(TSNode node) const { return info(node).kind; }
  bool is_jsx(TSNode node) const { return info(node).jsx; }
};

// The table of the grammar a node belongs to (built once per grammar, then shared by every thread).
const Grammar& grammar_of(TSNode node);
const Grammar& grammar_for(const TSLanguage* language);

inline TSNode field(TSNode node, TSFieldId id) {
  return ts_node_child_by_field_id(node, id);
}

// The source text of one file as the walkers read it. Validity is checked once for the whole text
// (a node of a valid text is valid), and string literals are indexed on first use, so that asking
// for the first literal of many nested nodes costs no more than reading the file once.
class Source {
 public:
  Source(std::string_view text);  // NOLINT: implicit, so walkers may be called with a plain text
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  std::string_view text() const { return text_; }
  // The text a node covers; none when it is out of range or not valid UTF-8.
  std::optional<std::string_view> text_of(TSNode node) const;
  // The same, trimmed of white space.
  std::optional<std::string_view> trimmed_text_of(TSNode node) const;
  // first_string_literal of the node's text (none when that text cannot be taken); the result stays
  // valid as long as this Source lives.
  const std::string* first_literal(TSNode node) const;

 private:
  const std::string* literal_in(uint32_t start, uint32_t end) const;
  void build_index() const;

  std::string_view text_;
  bool valid_utf8_ = true;
  mutable bool indexed_ = false;
  mutable std::vector<uint32_t> quotes_;  // the offsets of the quote characters, in order
  mutable std::unordered_map<uint32_t, uint32_t> closing_;  // opening quote -> closing quote
  mutable std::unordered_map<uint32_t, std::optional<std::string>>
      contents_;                      // opening quote -> content
  mutable std::string slow_literal_;  // the answer for texts that are not valid UTF-8 as a whole
};

// All children (named and unnamed) in source order, into `out` (cleared first), through a reusable
// cursor.
void children_of(TSTreeCursor& cursor, TSNode node, std::vector<TSNode>& out);

// Walks keep one cursor for listing children; a fresh tree cursor allocates.
class ChildLister {
 public:
  explicit ChildLister(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  ~ChildLister() { ts_tree_cursor_delete(&cursor_); }
  ChildLister(const ChildLister&) = delete;
  ChildLister& operator=(const ChildLister&) = delete;
  const std::vector<TSNode>& list(TSNode node) {
    children_of(cursor_, node, children_);
    return children_;
  }
  void list_into(TSNode node, std::vector<TSNode>& out) { children_of(cursor_, node, out); }

 private:
  TSTreeCursor cursor_;
  std::vector<TSNode> children_;
};

}  // namespace vy::typescript::syntax
