/*
 * Supplies the walkers with per-grammar lookup tables, node text, string literals and child lists.
 * A node's language leads through a per-thread memo in grammar_of to the shared, locked table in
 * grammar_for, which has build fill a Grammar on first request. Source answers text queries by
 * byte offset and fills its quote index and literal caches lazily from const methods without a
 * lock, so one Source must not be used by several threads at once.
 */
#include "core/parsing/typescript/internal/syntax.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/parsing/internal/common.h"
#include "core/parsing/typescript/internal/grammar.h"
#include "core/support/never_destroyed.h"
#include "core/support/unicode.h"
#include "core/treesitter/ts.h"

namespace vy::typescript::syntax {

namespace {

// Names not listed here become Kind::Other, which walkers cannot tell apart. A new Kind needs an
// entry in this table, or no node will ever report it.
Kind kind_for_name(std::string_view name) {
  static const NeverDestroyed<std::unordered_map<std::string_view, Kind>> kKinds(
      std::initializer_list<std::pair<const std::string_view, Kind>>{
          {"call_expression", Kind::CallExpression},
          {"identifier", Kind::Identifier},
          {"property_identifier", Kind::PropertyIdentifier},
          {"shorthand_property_identifier", Kind::ShorthandPropertyIdentifier},
          {"string", Kind::String},
          {"object", Kind::Object},
          {"pair", Kind::Pair},
          {"member_expression", Kind::MemberExpression},
          {"variable_declarator", Kind::VariableDeclarator},
          {"function_declaration", Kind::FunctionDeclaration},
          {"class_declaration", Kind::ClassDeclaration},
          {"class_heritage", Kind::ClassHeritage},
          {"extends_clause", Kind::ExtendsClause},
          {"implements_clause", Kind::ImplementsClause},
          {"type_identifier", Kind::TypeIdentifier},
          {"new_expression", Kind::NewExpression},
          {"arrow_function", Kind::ArrowFunction},
          {"function_expression", Kind::FunctionExpression},
          {"method_definition", Kind::MethodDefinition},
          {"decorator", Kind::Decorator},
          {"import_statement", Kind::ImportStatement},
          {"interface_declaration", Kind::InterfaceDeclaration},
          {"enum_declaration", Kind::EnumDeclaration},
          {"abstract_class_declaration", Kind::AbstractClassDeclaration},
          {"ambient_declaration", Kind::AmbientDeclaration},
          {"function_signature", Kind::FunctionSignature},
          {"function_type", Kind::FunctionType},
      });
  auto it = kKinds->find(name);
  return it == kKinds->end() ? Kind::Other : it->second;
}

// Feeds Grammar::walked_leaves. A kind that the file walk starts to handle has to be added here
// too, or childless nodes of that kind will be passed over.
bool acted_on_by_file_walk(Kind kind) {
  switch (kind) {
    case Kind::ImportStatement:
    case Kind::FunctionDeclaration:
    case Kind::FunctionSignature:
    case Kind::VariableDeclarator:
    case Kind::ClassDeclaration:
    case Kind::AbstractClassDeclaration:
    case Kind::InterfaceDeclaration:
    case Kind::EnumDeclaration:
    case Kind::AmbientDeclaration:
    case Kind::NewExpression:
    case Kind::CallExpression:
    case Kind::Pair:
      return true;
    default:
      return false;
  }
}

// An unknown name gives id 0, and looking up a child by id 0 gives a null node. A grammar that
// lacks one of the fields thus behaves as if the field were absent on its nodes.
TSFieldId field_id(const TSLanguage* language, std::string_view name) {
  return ts_language_field_id_for_name(language, name.data(), static_cast<uint32_t>(name.size()));
}

Grammar build(const TSLanguage* language) {
  Grammar grammar;
  // Symbols are dense from 0 to count - 1, so they index the vectors directly. The symbol of error
  // nodes lies far outside that range, which Grammar::info answers with its unknown entry.
  uint32_t count = ts_language_symbol_count(language);
  grammar.kinds.resize(count);
  grammar.walked_leaves.resize(count);
  for (uint32_t symbol = 0; symbol < count; ++symbol) {
    const char* name = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
    if (name == nullptr) continue;
    std::string_view kind(name);
    KindInfo& info = grammar.kinds[symbol];
    // Kind names are compared as the nodes report them, named or not, as a name comparison would.
    info.kind = kind_for_name(kind);
    info.jsx = kind.starts_with("jsx_");
    // Restricted to regular, that is named, symbols because a keyword token can share its name
    // with a node kind: TypeScript has a "string" keyword beside the "string" literal node. The
    // kind above is set for both, the opaque mark only for the named one.
    info.opaque =
        ts_language_symbol_type(language, static_cast<TSSymbol>(symbol)) == TSSymbolTypeRegular &&
        std::find(grammar::kOpaqueNodeKinds.begin(), grammar::kOpaqueNodeKinds.end(), kind) !=
            grammar::kOpaqueNodeKinds.end();
    grammar.walked_leaves[symbol] = info.jsx || acted_on_by_file_walk(info.kind);
  }
  Fields& f = grammar.fields;
  f.name = field_id(language, "name");
  f.value = field_id(language, "value");
  f.function = field_id(language, "function");
  f.arguments = field_id(language, "arguments");
  f.object = field_id(language, "object");
  f.property = field_id(language, "property");
  f.key = field_id(language, "key");
  f.constructor = field_id(language, "constructor");
  f.type = field_id(language, "type");
  return grammar;
}

}  // namespace

const Grammar& grammar_for(const TSLanguage* language) {
  // A handful of grammars at most; tables are built once and never change afterwards.
  static std::mutex mutex;
  static NeverDestroyed<std::unordered_map<const TSLanguage*, std::unique_ptr<Grammar>>> grammars;
  // Held while building as well, so two threads asking for a new language do not build it twice.
  // The returned reference remains good after unlocking, since a Grammar is never replaced or
  // erased once stored.
  std::lock_guard lock(mutex);
  auto& slot = (*grammars)[language];
  if (!slot) slot = std::make_unique<Grammar>(build(language));
  return *slot;
}

// The memo spares the mutex while a thread stays within one language. `node` must not be null,
// because its language is read from its tree.
const Grammar& grammar_of(TSNode node) {
  // Walks ask for the grammar of many nodes of the same tree; remember the last one per thread.
  thread_local const TSLanguage* last_language = nullptr;
  thread_local const Grammar* last_grammar = nullptr;
  const TSLanguage* language = ts_node_language(node);
  if (language != last_language || last_grammar == nullptr) {
    // The language is stored last: if the lookup throws, the old pair is still consistent.
    last_grammar = &grammar_for(language);
    last_language = language;
  }
  return *last_grammar;
}

// Keeps a view, not a copy: the caller's buffer must outlive this object, and nodes passed in
// later must come from a tree parsed from this same text, as their byte offsets index it.
Source::Source(std::string_view text) : text_(text), valid_utf8_(is_valid_utf8(text)) {}

std::optional<std::string_view> Source::text_of(TSNode node) const {
  if (ts_node_is_null(node)) return std::nullopt;
  uint32_t start = ts_node_start_byte(node);
  uint32_t end = ts_node_end_byte(node);
  if (start > end || end > text_.size()) return std::nullopt;
  std::string_view slice = text_.substr(start, end - start);
  // When the whole text is valid the slice needs no check of its own; otherwise only nodes that
  // cover broken bytes are refused and the rest of the file can still be read.
  if (!valid_utf8_ && !is_valid_utf8(slice)) return std::nullopt;
  return slice;
}

std::optional<std::string_view> Source::trimmed_text_of(TSNode node) const {
  auto text = text_of(node);
  if (!text) return std::nullopt;
  return trim_white_space(*text);
}

const std::string* Source::first_literal(TSNode node) const {
  auto text = text_of(node);
  if (!text) return nullptr;
  if (!valid_utf8_) {
    auto literal = first_string_literal(*text);
    if (!literal) return nullptr;
    slow_literal_ = std::move(*literal);
    return &slow_literal_;
  }
  // text_of has already proved the range to lie within the text, which literal_in relies on.
  return literal_in(ts_node_start_byte(node), ts_node_end_byte(node));
}

// Records every quote character, including escaped ones and those inside comments or other
// literals; literal_in works out which of them open and close a literal.
void Source::build_index() const {
  indexed_ = true;
  for (size_t i = 0; i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '"' || c == '\'' || c == '`') quotes_.push_back(static_cast<uint32_t>(i));
  }
}

// Finds the first quote at or after `start` and reads the literal it opens. In f('/a', "b") the
// quotes are at 2, 5, 8 and 10: the argument list 1..12 opens at 2, closes at 5 and gives "/a",
// the second argument 8..11 gives "b", and the name f at 0..1 has no quote before its end.
const std::string* Source::literal_in(uint32_t start, uint32_t end) const {
  if (!indexed_) build_index();
  if (start >= end) return nullptr;
  auto next = std::lower_bound(quotes_.begin(), quotes_.end(), start);
  if (next == quotes_.end() || *next >= end) return nullptr;
  uint32_t open = *next;
  // The text size marks a missing closing quote, as no real offset can reach it. The search below
  // runs over the whole text and not just the node, so the cached answer holds for any node whose
  // first quote is this one.
  const uint32_t none = static_cast<uint32_t>(text_.size());
  auto [close_it, fresh] = closing_.try_emplace(open, none);
  char quote = text_[open];
  if (fresh) {
    size_t i = open + 1;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == '\\' && quote != '`') {
        // Steps over the escaped character along with the backslash, so 'it\'s' closes at its last
        // quote. A backslash at the very end moves i past the text, which ends the loop with no
        // closing quote found.
        i += 2;
      } else if (c == quote) {
        close_it->second = static_cast<uint32_t>(i);
        break;
      } else {
        ++i;
      }
    }
  }
  uint32_t close = close_it->second;
  // Here the node's own range comes in: a literal that closes at or beyond its end does not count,
  // and no later quote is tried.
  if (close == none || close >= end) return nullptr;
  auto [content_it, new_content] = contents_.try_emplace(open);
  if (new_content) {
    std::string_view inner = text_.substr(open + 1, close - open - 1);
    if (quote == '`') {
      // A template with a substitution has no fixed text, so its entry stays empty; that is cached
      // too and gives null at the end.
      if (inner.find("${") == std::string_view::npos) content_it->second = std::string(inner);
    } else {
      std::string content;
      content.reserve(inner.size());
      for (size_t i = 0; i < inner.size(); ++i) {
        // Drops the backslash and keeps the next character as it stands, so "a\/b" becomes "a/b".
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        content.push_back(inner[i]);
      }
      content_it->second = std::move(content);
    }
  }
  // The pointer stays good while further literals are added, because an unordered_map does not
  // move its elements when it grows.
  return content_it->second ? &*content_it->second : nullptr;
}

// Resetting the given cursor reuses its memory, and it cannot leave `node` afterwards, so the
// sibling loop ends with the last child. `out` is cleared first and must not be a list the caller
// is still iterating.
void children_of(TSTreeCursor& cursor, TSNode node, std::vector<TSNode>& out) {
  out.clear();
  if (ts_node_child_count(node) == 0) return;
  ts_tree_cursor_reset(&cursor, node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      out.push_back(ts_tree_cursor_current_node(&cursor));
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
}

}  // namespace vy::typescript::syntax
