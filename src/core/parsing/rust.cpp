/*
 * Turns Rust source into symbols and relations. parse_rust parses the text into a syntax tree,
 * gathers use declarations, items and impl blocks through one query, then lets walk_tree collect
 * calls, instantiations, SQL table names and the attributes standing before items. Symbols are
 * built first because the sets of local type and function names they fill decide which relations
 * are kept. Nodes point into the parsed tree and most string views into the source text, so both
 * must outlive every step that reads them.
 */
#include "core/parsing/rust.h"

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/rust_grammar.h"
#include "core/parsing/internal/tree_parse.h"
#include "core/parsing/sql.h"
#include "core/support/never_destroyed.h"
#include "core/support/unicode.h"
#include "core/treesitter/languages.h"

namespace vy {

namespace {

namespace g = rust_grammar;
using parsing_detail::field_text;
using parsing_detail::node_span;
using parsing_detail::node_text;

// Compared as case-sensitive substrings. Both Serialize and Deserialize are listed because the
// second contains "serialize" with a small s, so the first does not match it.
constexpr std::array<std::string_view, 5> kDbModelDerives = {"Serialize", "Deserialize", "FromRow",
                                                             "Queryable", "Insertable"};

// Compiled once per process: a query is immutable and may be shared by every parsing thread.
const Result<ts::Query>& rust_symbol_query() {
  // The stored value is the whole Result, so a failed compile is kept too and each later parse
  // reports the same error instead of trying again.
  static const NeverDestroyed<Result<ts::Query>> query([]() -> Result<ts::Query> {
    auto compiled = ts::Query::compile(tree_sitter_rust(), RUST_SYMBOL_QUERY);
    if (!compiled) return fail(Error("failed to compile Rust queries", compiled.error()));
    return compiled;
  }());
  return *query;
}

// Removes every trailing `c`, not just one: "a]]" with ']' becomes "a".
std::string_view strip_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// The node is a handle into the syntax tree, so an item is usable only while that tree is alive.
struct NamedItem {
  TSNode node;
  std::string name;
};

// The attributes to look at for an item: its own attribute children, then the attribute items right
// before it (nearest first). Collected during the walk so no sibling lookups are needed.
using AttributeRuns = std::unordered_map<const void*, std::vector<TSNode>>;

// The order matters to parse_rust, which takes the first attribute that reads as a route. An item
// without attributes gives an empty list.
std::vector<TSNode> item_attributes(TSNode item, const AttributeRuns& preceding) {
  std::vector<TSNode> attributes;
  ts::TreeCursor cursor(item);
  if (cursor.goto_first_child()) {
    do {
      TSNode child = cursor.node();
      if (ts::node_kind(child) == g::kAttributeItem) attributes.push_back(child);
    } while (cursor.goto_next_sibling());
  }
  // The lookup by node id works because the item found by the query and the child seen in
  // walk_tree are the same node of one tree.
  if (auto it = preceding.find(item.id); it != preceding.end()) {
    attributes.insert(attributes.end(), it->second.begin(), it->second.end());
  }
  return attributes;
}

// A text search over the whole attribute, so a path or a list does not matter: `#[derive(Debug,
// sqlx::FromRow)]` matches through "derive" and "FromRow". One listed derive is enough.
bool has_db_model_derive(TSNode attribute, std::string_view text) {
  auto attribute_text = node_text(attribute, text);
  if (!attribute_text || attribute_text->find("derive") == std::string_view::npos) return false;
  for (std::string_view derive : kDbModelDerives) {
    if (attribute_text->find(derive) != std::string_view::npos) return true;
  }
  return false;
}

// Reads a handler attribute as an endpoint: `#[post("/users")]` becomes POST with path "/users".
// Gives none when the text is not wrapped in "#[" and "]" or does not begin with one of the five
// lower-case method names.
std::optional<NodeKind> parse_route_attribute(TSNode attribute, std::string_view text,
                                              const std::optional<std::string>& handler) {
  auto raw = node_text(attribute, text);
  if (!raw) return std::nullopt;
  std::string_view trimmed = trim_white_space(*raw);
  if (trimmed.size() < 2 || !trimmed.starts_with("#[") || !trimmed.ends_with("]"))
    return std::nullopt;
  std::string_view inner = trimmed;
  while (inner.starts_with("#[")) inner.remove_prefix(2);
  inner = trim_white_space(strip_trailing(inner, ']'));
  // The shortest method names, get and put, have three letters, so anything shorter cannot be a
  // route.
  if (inner.size() < 3) return std::nullopt;

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kMethods = {
      {{"get", "GET"}, {"post", "POST"}, {"put", "PUT"}, {"delete", "DELETE"}, {"patch", "PATCH"}}};
  std::optional<std::string_view> method;
  for (const auto& [prefix, upper] : kMethods) {
    if (inner.starts_with(prefix)) {
      method = upper;
      break;
    }
  }
  if (!method) return std::nullopt;

  // Stays "/" when the attribute has no parentheses or nothing is left between them once spaces
  // and quotes are removed.
  std::string path = "/";
  // Taking the first '(' and the last ')' keeps parentheses inside the path: `get("/a(b)")` gives
  // "/a(b)".
  size_t open = inner.find('(');
  size_t close = inner.rfind(')');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    std::string_view between = trim_white_space(inner.substr(open + 1, close - open - 1));
    while (!between.empty() && between.front() == '"') between.remove_prefix(1);
    between = strip_trailing(between, '"');
    while (!between.empty() && between.front() == '\'') between.remove_prefix(1);
    between = strip_trailing(between, '\'');
    if (!between.empty()) path = std::string(between);
  }
  return NodeKind::api_endpoint(std::string(*method), std::move(path), handler);
}

// In each pair the first string is the enclosing function's name. The sets drop repeated calls and
// queries and hand them out sorted, while instantiations keep their repeats and the order of the
// walk. The strings are copies, but the attribute nodes still depend on the tree.
struct WalkFindings {
  std::vector<std::pair<std::string, std::string>> instantiations;
  std::set<std::pair<std::string, std::string>> calls;
  std::set<std::pair<std::string, std::string>> queries;
  AttributeRuns preceding_attributes;
};

// One call can yield an instantiation (`Config::new`), a call by plain name (`load`), or table
// names from an sqlx query. All three need an enclosing function to be credited to, so a call
// outside any named function adds nothing.
void visit_call(TSNode node, std::string_view text, std::optional<std::string_view> enclosing,
                WalkFindings& found) {
  auto function_text = field_text(node, g::kFieldFunction, text);
  if (!function_text) return;
  std::string_view callee = trim_white_space(*function_text);
  if (enclosing) {
    // "::new" is five characters long, so cutting five from `Config::new` leaves "Config".
    if (callee.size() >= 5 && callee.ends_with("::new")) {
      std::string_view type_name = trim_white_space(callee.substr(0, callee.size() - 5));
      if (!type_name.empty()) found.instantiations.emplace_back(*enclosing, type_name);
    }
    if (is_identifier(callee)) found.calls.emplace(*enclosing, callee);
  }
  // Spaces are dropped so that `sqlx :: query` is recognised as well. The prefix test also takes
  // in longer names such as `sqlx::query_as`.
  std::string compact;
  for (char c : callee) {
    if (c != ' ') compact += c;
  }
  if (!compact.starts_with("sqlx::query") || !enclosing) return;
  auto arguments = field_text(node, g::kFieldArguments, text);
  if (!arguments) return;
  // The SQL is taken from the first string literal among the arguments. A query built without a
  // literal leaves no trace.
  auto sql = first_string_literal(*arguments);
  if (!sql) return;
  for (std::string& table : extract_sql_table_names(*sql))
    found.queries.emplace(*enclosing, std::move(table));
}

// One pass over the whole tree serves instantiations, calls and queries. The stack pops the node
// pushed last and pushes its children in order, so later siblings come first; each entry carries
// the name of the nearest function item around it (none when that item has no usable name).
WalkFindings walk_tree(TSNode root, std::string_view text) {
  struct Entry {
    TSNode node;
    std::optional<std::string_view> enclosing;
  };
  WalkFindings found;
  std::vector<Entry> stack{{root, std::nullopt}};
  std::vector<TSNode> children;
  ts::TreeCursor cursor(root);
  while (!stack.empty()) {
    // Copied before the pop, because popping destroys the stack's own element and the pushes below
    // may move the storage.
    Entry entry = stack.back();
    stack.pop_back();
    std::string_view kind = ts::node_kind(entry.node);
    std::optional<std::string_view> enclosing = entry.enclosing;
    // Only a function item changes the name, so calls inside a closure are credited to the
    // function around it.
    if (kind == g::kFunctionItem) enclosing = field_text(entry.node, g::kFieldName, text);

    if (kind == g::kCallExpression) {
      visit_call(entry.node, text, enclosing, found);
    } else if (kind == g::kStructExpression && enclosing) {
      if (auto name = field_text(entry.node, g::kFieldName, text)) {
        // The type name is kept as written. A name such as `Self` is dropped later, when
        // parse_rust checks it against the types declared in the file.
        std::string_view type_name = trim_white_space(*name);
        if (!type_name.empty()) found.instantiations.emplace_back(*enclosing, type_name);
      }
    }

    children.clear();
    // Restarting the cursor at the entry makes its moves cover exactly that node's children; a
    // leaf has none and is finished here.
    cursor.reset(entry.node);
    if (!cursor.goto_first_child()) continue;
    std::vector<TSNode> attribute_run;  // consecutive attribute items before the current child
    do {
      TSNode child = cursor.node();
      children.push_back(child);
      // Unnamed tokens are still queued for the walk but do not interrupt a run of attributes. Any
      // named child that is not an attribute ends the run.
      if (!ts_node_is_named(child)) continue;
      std::string_view child_kind = ts::node_kind(child);
      if (child_kind == g::kAttributeItem) {
        attribute_run.push_back(child);
        continue;
      }
      if (!attribute_run.empty() &&
          (child_kind == g::kStructItem || child_kind == g::kFunctionItem)) {
        // Reversed so the nearest attribute comes first: for A, then B, then a struct, the list is
        // B, A. Runs are kept only for structs and functions, the items whose attributes
        // parse_rust looks up.
        found.preceding_attributes[child.id].assign(attribute_run.rbegin(), attribute_run.rend());
      }
      attribute_run.clear();
    } while (cursor.goto_next_sibling());
    for (TSNode child : children) stack.push_back({child, enclosing});
  }
  return found;
}

}  // namespace

namespace {
// The path rules of a use tree: the last segment before " as " is the imported name, the alias
// (when present and not empty) the local one.
std::optional<std::pair<std::string, std::string>> use_tree_pair(std::string_view item) {
  // Without " as " the position is npos, and the substr below takes the whole item. "io::Result as
  // IoResult" gives the pair ("IoResult", "Result"), while "io::Read" gives ("Read", "Read").
  size_t as = item.find(" as ");
  std::string_view path = trim_white_space(item.substr(0, as));
  size_t last = path.rfind("::");
  std::string_view imported =
      trim_white_space(last == std::string_view::npos ? path : path.substr(last + 2));
  if (imported.empty()) return std::nullopt;
  std::string_view alias;
  if (as != std::string_view::npos) {
    std::string_view rest = item.substr(as + 4);
    // Cutting at a second " as " keeps only the first alias.
    alias = trim_white_space(rest.substr(0, rest.find(" as ")));
  }
  return std::pair{std::string(alias.empty() ? imported : alias), std::string(imported)};
}
}  // namespace

// Handles one item of a braced list. A lone `self` or `*` names nothing that could be called by
// its own name, so it gives no pair.
std::optional<std::pair<std::string, std::string>> expand_rust_use_tree(std::string_view item) {
  item = trim_white_space(item);
  if (item.empty() || item == "self" || item == "*") return std::nullopt;
  return use_tree_pair(item);
}

// Works on text with or without the closing semicolon. The text must start with "use ", so a
// declaration with a visibility in front gives no pairs.
std::vector<std::pair<std::string, std::string>> use_declaration_aliases(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string_view declaration = strip_trailing(trim_white_space(text), ';');
  if (!declaration.starts_with("use ")) return pairs;
  std::string_view tree = trim_white_space(declaration.substr(4));
  size_t brace = tree.find('{');
  if (brace != std::string_view::npos) {
    // The path before the brace is dropped because a pair needs only the last segment: `use
    // std::{fs, io::Read as R};` gives ("fs", "fs") and ("R", "Read").
    std::string_view group = trim_white_space(strip_trailing(tree.substr(brace + 1), '}'));
    while (true) {
      size_t comma = group.find(',');
      // A trailing comma leaves an empty last item, which expand_rust_use_tree turns into none.
      if (auto pair = expand_rust_use_tree(group.substr(0, comma)))
        pairs.push_back(std::move(*pair));
      if (comma == std::string_view::npos) break;
      group.remove_prefix(comma + 1);
    }
    return pairs;
  }
  // A glob import introduces no name that can be read from the text.
  if (tree.empty() || tree.ends_with("::*")) return pairs;
  if (auto pair = use_tree_pair(tree)) pairs.push_back(std::move(*pair));
  return pairs;
}

// Fails when the parse, the query compilation or the matching fails. The deadline is passed to the
// parse and the matching; the walk and the steps after it do not consult it.
Result<ParsedFile> parse_rust(std::string_view text, std::optional<std::string_view>,
                              ParseDeadline deadline) {
  // Holds the tree that all nodes collected below refer to, so it has to stay in scope until the
  // end of the function.
  auto parsed = parsing_detail::parse_tree(tree_sitter_rust(), "Rust", text, deadline);
  if (!parsed) return fail(parsed.error());
  const Result<ts::Query>& query = rust_symbol_query();
  if (!query) return fail(query.error());
  TSNode root = parsed->tree.root();

  std::vector<std::string> use_texts;
  std::vector<NamedItem> functions, structs, enums, traits;
  std::vector<TSNode> impls;
  Status matched = parsing_detail::for_each_query_match(
      *query, root, "Rust", deadline, [&](const TSQueryMatch& match) {
        for (uint16_t i = 0; i < match.capture_count; ++i) {
          const TSQueryCapture& capture = match.captures[i];
          std::string_view name = query->capture_name(capture.index);
          if (name == "use") {
            if (auto use = node_text(capture.node, text)) {
              use_texts.emplace_back(strip_trailing(trim_white_space(*use), ';'));
            }
            continue;
          }
          if (name == "impl") {
            impls.push_back(capture.node);
            continue;
          }
          std::vector<NamedItem>* list = name == "fn"       ? &functions
                                         : name == "struct" ? &structs
                                         : name == "enum"   ? &enums
                                         : name == "trait"  ? &traits
                                                            : nullptr;
          // The name captures of the query, such as "fn_name", end up here. The name is read from
          // the item node's own field instead, which keeps node and name together.
          if (list == nullptr) continue;
          auto item_name = field_text(capture.node, g::kFieldName, text);
          if (!item_name) continue;
          list->push_back({capture.node, std::string(*item_name)});
        }
      });
  if (!matched) return fail(matched.error());

  std::unordered_map<std::string, std::string> use_aliases;
  for (const std::string& use : use_texts) {
    // When two declarations bring in the same local name, the later one wins.
    for (auto& [local, imported] : use_declaration_aliases(use)) use_aliases[local] = imported;
  }

  WalkFindings found = walk_tree(root, text);
  ParsedFile file;
  file.imports = use_texts;
  // Structs, enums and traits all go into this set, so it can check both sides of an impl. The
  // relation loops below need both sets complete.
  std::unordered_set<std::string> local_types;
  std::unordered_set<std::string> local_functions;

  for (const NamedItem& item : structs) {
    bool db_model = false;
    for (TSNode attribute : item_attributes(item.node, found.preceding_attributes)) {
      if (has_db_model_derive(attribute, text)) {
        db_model = true;
        break;
      }
    }
    // The database-model mark changes only the node kind; the category stays Type, so relations
    // address both forms alike.
    file.symbols.push_back(
        {item.name, SymbolCategory::Type,
         NodeKind::named(db_model ? NodeKindTag::DbModel : NodeKindTag::Struct, item.name),
         node_span(item.node)});
    local_types.insert(item.name);
  }
  for (const NamedItem& item : enums) {
    file.symbols.push_back({item.name, SymbolCategory::Type,
                            NodeKind::named(NodeKindTag::Enum, item.name), node_span(item.node)});
    local_types.insert(item.name);
  }
  for (const NamedItem& item : traits) {
    file.symbols.push_back({item.name, SymbolCategory::Type,
                            NodeKind::named(NodeKindTag::Trait, item.name), node_span(item.node)});
    local_types.insert(item.name);
  }
  for (const NamedItem& item : functions) {
    file.symbols.push_back({item.name, SymbolCategory::Function,
                            NodeKind::named(NodeKindTag::Function, item.name),
                            node_span(item.node)});
    local_functions.insert(item.name);
    std::optional<std::string> handler;
    if (auto name = field_text(item.node, g::kFieldName, text)) handler = std::string(*name);
    // The first attribute that reads as a route wins, so a function gives at most one endpoint.
    // That endpoint shares the function's span and is linked to it by a Contains relation.
    for (TSNode attribute : item_attributes(item.node, found.preceding_attributes)) {
      auto route = parse_route_attribute(attribute, text, handler);
      if (!route) continue;
      // The key must be computed before the route is moved into the symbol.
      std::string key = endpoint_key(*route);
      file.symbols.push_back(
          {key, SymbolCategory::Endpoint, std::move(*route), node_span(item.node)});
      file.relations.push_back(
          {key, SymbolCategory::Endpoint, item.name, SymbolCategory::Function, EdgeKind::Contains});
      break;
    }
  }

  for (TSNode impl : impls) {
    auto type_text = field_text(impl, g::kFieldType, text);
    auto trait_text = field_text(impl, g::kFieldTrait, text);
    // An inherent impl has no trait and so says nothing about Implements.
    if (!type_text || !trait_text) continue;
    std::string type_name(trim_white_space(*type_text));
    std::string trait_name(trim_white_space(*trait_text));
    if (type_name.empty() || trait_name.empty()) continue;
    // Both names must be declared in this file, which leaves out implementations of outside
    // traits.
    if (!local_types.contains(type_name) || !local_types.contains(trait_name)) continue;
    file.relations.push_back(
        {type_name, SymbolCategory::Type, trait_name, SymbolCategory::Type, EdgeKind::Implements});
  }
  // Repeats are not removed: a function that builds the same type twice gives two relations.
  for (const auto& [function, type] : found.instantiations) {
    if (local_functions.contains(function) && local_types.contains(type)) {
      file.relations.push_back(
          {function, SymbolCategory::Function, type, SymbolCategory::Type, EdgeKind::Instantiates});
    }
  }
  // The callee need not be local, since it may be defined in another file. With `use db::load as
  // fetch`, a call of `fetch` in `run` becomes a reference from run to load.
  for (const auto& [function, callee] : found.calls) {
    auto alias = use_aliases.find(callee);
    const std::string& target = alias != use_aliases.end() ? alias->second : callee;
    // Compared after the alias is resolved, so a function that calls itself gets no relation to
    // itself.
    if (local_functions.contains(function) && function != target) {
      file.relations.push_back({function, SymbolCategory::Function, target,
                                SymbolCategory::Function, EdgeKind::References});
    }
  }
  // The table is addressed as a Type by its name and need not be declared in this file; only the
  // function must be.
  for (const auto& [function, table] : found.queries) {
    if (local_functions.contains(function)) {
      file.relations.push_back(
          {function, SymbolCategory::Function, table, SymbolCategory::Type, EdgeKind::References});
    }
  }
  return file;
}

}  // namespace vy
