/*
 * Answers questions about declarations from two kinds of input. Some functions walk syntax tree
 * nodes: upward to the name of an enclosing declaration, downward for heritage names, object
 * literal members and router chains. The others work on plain text, for route paths and import
 * lists. The tree walks use explicit loops and stacks instead of recursion, and none keeps state
 * between calls. An object member whose value names another constant is handed back as an
 * unresolved reference, so the caller has to look it up afterwards.
 */
#include "core/parsing/typescript/internal/declarations.h"

#include "core/parsing/internal/common.h"
#include "core/parsing/typescript/internal/file_walk.h"
#include "core/support/unicode.h"

namespace vy::typescript {

namespace {

using syntax::Kind;
using syntax::Source;

// Climbs parents; only for callers outside the file walk, which carries these names on its stack.
std::optional<std::string> climb_to(TSNode node, const Source& source, bool functions_only) {
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  // Starts at the node itself, so a declarator passed in can be its own answer.
  for (TSNode current = node; !ts_node_is_null(current); current = ts_node_parent(current)) {
    Kind kind = grammar.kind(current);
    bool match = kind == Kind::FunctionDeclaration;
    if (kind == Kind::VariableDeclarator) {
      if (!functions_only) {
        match = true;
      } else {
        // In `function load() { const r = fetch(u); }` the declarator `r` holds a call, so the
        // climb goes on and gives "load".
        TSNode value = syntax::field(current, grammar.fields.value);
        Kind value_kind = ts_node_is_null(value) ? Kind::Other : grammar.kind(value);
        match = value_kind == Kind::ArrowFunction || value_kind == Kind::FunctionExpression;
      }
    }
    if (!match) continue;
    TSNode name = syntax::field(current, grammar.fields.name);
    // The nearest match settles the answer: when its name cannot be read the result is none, not
    // the name of a declaration further out.
    if (ts_node_is_null(name)) return std::nullopt;
    auto text = source.text_of(name);
    if (!text) return std::nullopt;
    return std::string(*text);
  }
  return std::nullopt;
}

std::string_view strip_prefix_spaces(std::string_view text) {
  return trim_white_space(text);
}

}  // namespace

std::optional<std::string> enclosing_declaration_name(TSNode node, const Source& source) {
  return climb_to(node, source, false);
}

std::optional<std::string> enclosing_function_name(TSNode node, const Source& source) {
  return climb_to(node, source, true);
}

// Gathers identifiers at any depth below the node, itself included, so type arguments count too:
// `Base<Props>` gives both names. The stack pops the last child first, hence names come out in
// reverse source order, and duplicates stay.
std::vector<std::string> collect_heritage_names(TSNode node, const Source& source) {
  std::vector<std::string> names;
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  syntax::ChildLister lister(node);
  std::vector<TSNode> stack{node};
  while (!stack.empty()) {
    TSNode current = stack.back();
    stack.pop_back();
    Kind kind = grammar.kind(current);
    if (kind == Kind::TypeIdentifier || kind == Kind::Identifier) {
      auto text = source.trimmed_text_of(current);
      if (text && !text->empty()) names.emplace_back(*text);
    }
    const auto& children = lister.list(current);
    stack.insert(stack.end(), children.begin(), children.end());
  }
  return names;
}

// A plain identifier gives its name and a member chain its dotted path, the same spelling that
// collect_object_constants uses for its keys, so a reference can be looked up among the constants.
std::optional<std::string> constant_reference(TSNode node, const Source& source) {
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  Kind kind = grammar.kind(node);
  if (kind == Kind::MemberExpression) return member_expression_path(node, source);
  if (kind != Kind::Identifier) return std::nullopt;
  auto text = source.trimmed_text_of(node);
  if (!text || !is_identifier(*text)) return std::nullopt;
  return std::string(*text);
}

void collect_object_constants(TSNode object, std::string_view prefix, StringConstantMap& constants,
                              std::vector<NamePair>& references, const Source& source) {
  // Nested literals are read level by level in source order; a frame remembers where its object's
  // member list stopped when a nested object interrupted it.
  struct Frame {
    // A copy of the list, so listing a nested object with the shared lister leaves it untouched.
    std::vector<TSNode> members;
    size_t next = 0;
    std::string prefix;
  };
  const syntax::Grammar& grammar = syntax::grammar_of(object);
  syntax::ChildLister lister(object);
  std::vector<Frame> frames;
  frames.push_back({lister.list(object), 0, std::string(prefix)});
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next >= frame.members.size()) {
      frames.pop_back();
      continue;
    }
    // `next` moves on before a nested object is pushed; otherwise the outer frame would read the
    // same member again when it resumes.
    TSNode member = frame.members[frame.next++];
    if (grammar.kind(member) != Kind::Pair) continue;
    TSNode key = syntax::field(member, grammar.fields.key);
    TSNode value = syntax::field(member, grammar.fields.value);
    if (ts_node_is_null(key) || ts_node_is_null(value)) continue;
    auto key_name = property_key_name(key, source);
    if (!key_name) continue;
    // With prefix "API", the literal `{ v1: { users: '/u' } }` first yields the prefix "API.v1"
    // for the nested frame, then the constant "API.v1.users" with value "/u".
    std::string name = frame.prefix + "." + *key_name;
    if (grammar.kind(value) == Kind::Object) {
      // The outermost object counts as one frame. An object beyond the bound is skipped, while its
      // siblings are still read.
      if (frames.size() < static_cast<size_t>(kMaxAliasDepth)) {
        std::vector<TSNode> members = lister.list(value);
        // push_back may move the frames in memory, so `frame` must not be used from here on; the
        // `continue` fetches it anew.
        frames.push_back({std::move(members), 0, std::move(name)});
      }
      continue;
    }
    if (const std::string* literal = source.first_literal(value)) {
      // A repeated name overwrites the earlier value, whereas references are appended and may
      // repeat.
      constants.insert_or_assign(std::move(name), *literal);
    } else if (auto reference = constant_reference(value, source)) {
      references.emplace_back(std::move(name), std::move(*reference));
    }
  }
}

// "src/app/api/users/route.ts" gives "/api/users". Both slash styles separate components, and
// empty or invalid UTF-8 components are dropped. The file name is not required to be a route file:
// without one, the last component stays in the result.
std::optional<std::string> app_route_path(std::string_view path) {
  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      std::string_view component = path.substr(start, i - start);
      if (!component.empty() && is_valid_utf8(component)) components.push_back(component);
      start = i + 1;
    }
  }
  // The component count stands for "not found". The first "app" and the first "api" decide, so
  // "api/app/api/x" gives none although a second "api" follows "app".
  size_t app = components.size(), api = components.size();
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i] == "app" && app == components.size()) app = i;
    if (components[i] == "api" && api == components.size()) api = i;
  }
  if (app == components.size() || api == components.size() || api <= app) return std::nullopt;
  std::string route;
  for (size_t i = api; i < components.size(); ++i) {
    std::string_view c = components[i];
    if (c == "route.ts" || c == "route.tsx" || c == "route.js" || c == "route.jsx") break;
    route += "/";
    route += c;
  }
  return route;
}

std::optional<RouterReference> router_reference(TSNode node, const Source& source) {
  // Iterative down the object chain: the base is the leftmost identifier, the name the outermost
  // property.
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  std::optional<std::string> name;
  TSNode current = node;
  for (int depth = 0; depth <= kMaxAliasDepth; ++depth) {
    Kind kind = grammar.kind(current);
    if (kind == Kind::Identifier) {
      auto text = source.trimmed_text_of(current);
      if (!text || !is_identifier(*text)) return std::nullopt;
      std::string base(*text);
      // A bare `router` is both base and name; `api.v1.users` gives base "api" and name "users".
      return RouterReference{base, name ? *name : base};
    }
    if (kind != Kind::MemberExpression) return std::nullopt;
    TSNode object = syntax::field(current, grammar.fields.object);
    TSNode property = syntax::field(current, grammar.fields.property);
    if (ts_node_is_null(object) || ts_node_is_null(property)) return std::nullopt;
    auto property_name = property_key_name(property, source);
    if (!property_name || !is_identifier(*property_name)) return std::nullopt;
    // The walk meets the outermost property first, so later ones must not replace it.
    if (!name) name = std::move(property_name);
    current = object;
  }
  return std::nullopt;
}

// The views in the result point into the caller's text, which must outlive them. In "a as b as c"
// the name is "a" and the alias "b"; the rest is ignored.
std::optional<AliasSplit> split_alias(std::string_view entry) {
  entry = trim_white_space(entry);
  if (entry.empty()) return std::nullopt;
  size_t as = entry.find(" as ");
  AliasSplit split;
  split.name = strip_prefix_spaces(entry.substr(0, as));
  if (as != std::string_view::npos) {
    std::string_view rest = entry.substr(as + 4);
    std::string_view alias = trim_white_space(rest.substr(0, rest.find(" as ")));
    if (!alias.empty()) split.alias = alias;
  }
  return split;
}

// The local name comes first: "a as b" gives (b, a) and "a" gives (a, a). An entry importing
// "default" gives none, even with an alias.
std::optional<NamePair> split_named_import(std::string_view entry) {
  auto split = split_alias(entry);
  if (!split || split->name.empty() || split->name == "default") return std::nullopt;
  return NamePair{std::string(split->alias.value_or(split->name)), std::string(split->name)};
}

std::vector<NamePair> parse_named_imports(std::string_view statement) {
  std::vector<NamePair> pairs;
  // Works on the statement's text, so " from " needs a plain space on each side.
  size_t from = statement.find(" from ");
  if (from == std::string_view::npos) return pairs;
  std::string_view clause = trim_white_space(statement.substr(0, from));
  if (!clause.starts_with("import ")) return pairs;
  std::string_view rest = trim_white_space(clause.substr(7));
  // Text before the brace is passed over: `import React, { useState as s } from 'react'` gives (s,
  // useState) and nothing for `React`.
  size_t open = rest.find('{');
  size_t close = rest.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open)
    return pairs;
  std::string_view list = rest.substr(open + 1, close - open - 1);
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    std::string_view piece = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Empty pieces, as from `{}` or a trailing comma, give no pair.
    if (auto pair = split_named_import(piece)) pairs.push_back(std::move(*pair));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pairs;
}

}  // namespace vy::typescript
