/*
 * Traces expressions in one syntax tree back to a string or an import. Two searches share the
 * work: a declarator walk that finds where a name gets its value, and a speller that turns member
 * chains into dotted paths. String resolution tries the caller's constants first, then follows
 * object literals and aliases through the tree; import resolution does the same with the import
 * bindings. Both remember what they have already followed and limit their depth, with that memory
 * created afresh for each public call. Scope is ignored throughout: a variable is matched by name
 * wherever it is declared below the root.
 */
#include "core/parsing/typescript/internal/expression_walkers.h"

#include <set>
#include <vector>

#include "core/parsing/internal/common.h"

namespace vy::typescript {

namespace {

using syntax::Kind;
using syntax::Source;

// Gives an empty string when `from` is past the last segment.
std::string join_segments(const std::vector<std::string_view>& segments, size_t from) {
  std::string joined;
  for (size_t i = from; i < segments.size(); ++i) {
    if (i > from) joined += '.';
    joined += segments[i];
  }
  return joined;
}

// Yields at least one part, even for an empty path, so callers may take front(). The parts are
// views into `path`, which must stay alive while they are used.
std::vector<std::string_view> split_dots(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    parts.push_back(
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Depth-first below `root`, later siblings first, for the first declarator named `name` that
// `accept` takes (accept gives the answer and whether the search ends there).
template <class Accept>
std::optional<TSNode> find_declarator(TSNode root, std::string_view name, const Source& source,
                                      Accept&& accept) {
  const syntax::Grammar& grammar = syntax::grammar_of(root);
  syntax::ChildLister lister(root);
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    if (grammar.kind(node) == Kind::VariableDeclarator) {
      TSNode name_node = syntax::field(node, grammar.fields.name);
      if (!ts_node_is_null(name_node)) {
        auto text = source.trimmed_text_of(name_node);
        // Compares the whole text of the name, so a destructuring pattern such as `{ a }` does not
        // match "a".
        if (text && *text == name) {
          bool stop = false;
          auto answer = accept(node, stop);
          // Stopping with an empty answer ends the search with none. Without `stop` the declarator
          // is passed over and the walk goes on, into its own children as well.
          if (stop) return answer;
        }
      }
    }
    const auto& children = lister.list(node);
    stack.insert(stack.end(), children.begin(), children.end());
  }
  return std::nullopt;
}

// The resolution of string values through constants, object literals and aliases, with a bound on
// the depth and a memory of the paths already asked, so that alias cycles end.
class ValueResolver {
 public:
  // Keeps references to the source and the constants, so both must outlive the resolver. Use one
  // resolver per question: paths asked earlier are refused the second time.
  ValueResolver(TSNode root, const Source& source, const StringConstantMap& constants)
      : root_(root), source_(source), constants_(constants), grammar_(syntax::grammar_of(root)) {}

  std::optional<std::string> string_value(TSNode node, int depth) {
    switch (grammar_.kind(node)) {
      case Kind::String: {
        const std::string* literal = source_.first_literal(node);
        return literal ? std::optional<std::string>(*literal) : std::nullopt;
      }
      // A bare identifier is looked up among the constants alone; its declarator is not searched
      // for in the tree.
      case Kind::Identifier: {
        auto text = source_.trimmed_text_of(node);
        if (!text) return std::nullopt;
        auto it = constants_.find(std::string(*text));
        return it == constants_.end() ? std::nullopt : std::optional<std::string>(it->second);
      }
      case Kind::MemberExpression: {
        auto path = member_expression_path(node, source_);
        if (!path) return std::nullopt;
        // A collected constant wins over whatever the tree would give for the same path.
        if (auto it = constants_.find(*path); it != constants_.end()) return it->second;
        return member_path_value(*path, depth + 1);
      }
      default:
        return std::nullopt;
    }
  }

  // Resolves a dotted path by walking from the variable named by its first segment. Whenever an
  // alias is met, the path is rewritten with the alias target in front and asked again, one level
  // deeper.
  std::optional<std::string> member_path_value(const std::string& path, int depth) {
    if (auto it = constants_.find(path); it != constants_.end()) return it->second;
    // Ends cycles: with `const a = b; const b = a;`, "a.x" becomes "b.x", then "a.x" again, which
    // is already in the set and gives none.
    if (depth > kMaxAliasDepth || !asked_.insert(path).second) return std::nullopt;
    std::vector<std::string_view> segments = split_dots(path);
    std::string_view base = segments.front();

    if (auto object = find_object_variable_value(root_, base, source_)) {
      TSNode current = *object;
      // For `const API = { v1: { users: '/u' } }` and "API.v1.users", the first round moves
      // `current` to the object under `v1` and the second finds `users`, the last segment, and
      // gives "/u".
      for (size_t i = 1; i < segments.size(); ++i) {
        auto pair = pair_named(current, segments[i]);
        if (!pair) return std::nullopt;
        TSNode value = syntax::field(*pair, grammar_.fields.value);
        if (ts_node_is_null(value)) return std::nullopt;
        // The last value may itself be a member chain, so it goes back through string_value, which
        // can follow it further.
        if (i + 1 == segments.size()) return string_value(value, depth + 1);
        switch (grammar_.kind(value)) {
          case Kind::Object:
            current = value;
            break;
          // In `{ v1: V1 }` the walk continues inside the object literal of the variable `V1`.
          // This needs no depth check, since each round uses up one segment.
          case Kind::Identifier: {
            auto name = source_.trimmed_text_of(value);
            if (!name) return std::nullopt;
            auto next = find_object_variable_value(root_, *name, source_);
            if (!next) return std::nullopt;
            current = *next;
            break;
          }
          case Kind::MemberExpression: {
            auto spelled = member_expression_path(value, source_);
            if (!spelled) return std::nullopt;
            // With `{ v1: Base.one }`, "API.v1.users" is asked again as "Base.one.users": the
            // segments not yet used are hung onto the alias target.
            return member_path_value(*spelled + "." + join_segments(segments, i + 1), depth + 1);
          }
          default:
            return std::nullopt;
        }
      }
      // Reached when the path is the variable name alone; an object literal is no string.
      return std::nullopt;
    }

    // No object literal was found under the base name, so its value may be an alias. With `const
    // API = config.api`, "API.users" is asked again as "config.api.users".
    auto value = find_variable_value(root_, base, source_);
    if (!value) return std::nullopt;
    switch (grammar_.kind(*value)) {
      case Kind::MemberExpression: {
        auto spelled = member_expression_path(*value, source_);
        if (!spelled) return std::nullopt;
        return member_path_value(*spelled + "." + join_segments(segments, 1), depth + 1);
      }
      case Kind::Identifier: {
        auto name = source_.trimmed_text_of(*value);
        if (!name) return std::nullopt;
        return member_path_value(std::string(*name) + "." + join_segments(segments, 1), depth + 1);
      }
      default:
        return std::nullopt;
    }
  }

 private:
  // Reads the direct members of the object and gives the first pair with that key. Shorthand
  // members, spreads and methods are not pairs and are passed over.
  std::optional<TSNode> pair_named(TSNode object, std::string_view key) {
    syntax::ChildLister lister(object);
    for (TSNode child : lister.list(object)) {
      if (grammar_.kind(child) != Kind::Pair) continue;
      TSNode key_node = syntax::field(child, grammar_.fields.key);
      if (ts_node_is_null(key_node)) continue;
      auto name = property_key_name(key_node, source_);
      if (name && *name == key) return child;
    }
    return std::nullopt;
  }

  TSNode root_;
  const Source& source_;
  const StringConstantMap& constants_;
  const syntax::Grammar& grammar_;
  // Paths already asked by this resolver; entries are never removed.
  std::set<std::string> asked_;
};

// Recurses inward along a member chain and onward through variable aliases, then adds the property
// names on the way back. Both kinds of step raise `depth`, which also bounds the recursion.
std::optional<ImportReference> import_reference_at(TSNode root, TSNode node, const Source& source,
                                                   const ImportBindingMap& bindings, int depth,
                                                   std::set<std::string>& followed) {
  if (depth > kMaxAliasDepth) return std::nullopt;
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  Kind kind = grammar.kind(node);
  if (kind == Kind::Identifier) {
    auto text = source.trimmed_text_of(node);
    if (!text) return std::nullopt;
    std::string name(*text);
    // Bindings come before local declarators, so an imported name wins over a variable of the same
    // name elsewhere in the tree.
    if (auto it = bindings.find(name); it != bindings.end()) {
      return ImportReference{it->second.module_specifier, it->second.imported_name, std::nullopt};
    }
    // Marked before its value is followed, so an alias leading back to this name ends with none.
    if (!followed.insert(name).second) return std::nullopt;
    auto value = find_variable_value(root, name, source);
    if (!value) return std::nullopt;
    return import_reference_at(root, *value, source, bindings, depth + 1, followed);
  }
  if (kind != Kind::MemberExpression) return std::nullopt;
  TSNode object = syntax::field(node, grammar.fields.object);
  TSNode property = syntax::field(node, grammar.fields.property);
  if (ts_node_is_null(object) || ts_node_is_null(property)) return std::nullopt;
  auto property_name = property_key_name(property, source);
  if (!property_name) return std::nullopt;
  auto inner = import_reference_at(root, object, source, bindings, depth + 1, followed);
  if (!inner) return std::nullopt;
  // The first property below a namespace import is the real imported name. After `import * as
  // api`, `api.users.list` gives imported "users" and member "list"; after `import { api }` it
  // gives imported "api" and member "users.list".
  if (inner->imported == "*" && !inner->member) {
    return ImportReference{inner->specifier, *property_name, std::nullopt};
  }
  inner->member = inner->member ? *inner->member + "." + *property_name : *property_name;
  return inner;
}

}  // namespace

// Quoted and unquoted keys give the same name, so `{ 'users': x }` and `{ users: x }` are found
// alike. Other kinds, such as computed keys, give none.
std::optional<std::string> property_key_name(TSNode node, const Source& source) {
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  switch (grammar.kind(node)) {
    case Kind::Identifier:
    case Kind::PropertyIdentifier:
    case Kind::ShorthandPropertyIdentifier: {
      auto text = source.trimmed_text_of(node);
      if (!text || text->empty()) return std::nullopt;
      return std::string(*text);
    }
    case Kind::String: {
      const std::string* literal = source.first_literal(node);
      return literal ? std::optional<std::string>(*literal) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> member_expression_path(TSNode node, const Source& source) {
  // Iterative over the object chain: a chain may be as long as the file.
  const syntax::Grammar& grammar = syntax::grammar_of(node);
  std::vector<std::string> properties;
  TSNode current = node;
  std::string base;
  while (true) {
    // A lone identifier is not a member chain and gives none, so callers handle that case
    // themselves.
    if (grammar.kind(current) != Kind::MemberExpression) return std::nullopt;
    TSNode object = syntax::field(current, grammar.fields.object);
    TSNode property = syntax::field(current, grammar.fields.property);
    if (ts_node_is_null(object) || ts_node_is_null(property)) return std::nullopt;
    auto name = property_key_name(property, source);
    // Each property must be an identifier, since a name containing a dot would be taken apart
    // wrongly by split_dots.
    if (!name || !is_identifier(*name)) return std::nullopt;
    properties.push_back(std::move(*name));
    Kind object_kind = grammar.kind(object);
    if (object_kind == Kind::Identifier) {
      auto text = source.trimmed_text_of(object);
      if (!text || text->empty()) return std::nullopt;
      base = std::string(*text);
      break;
    }
    // A chain starting from something else, such as the call in `f().x`, has no path.
    if (object_kind != Kind::MemberExpression) return std::nullopt;
    current = object;
  }
  // Properties were gathered from the outside in: `a.b.c` leaves "c", "b" and the base "a", so
  // they are appended in reverse.
  for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
    base += '.';
    base += *it;
  }
  return base;
}

std::optional<TSNode> find_variable_value(TSNode root, std::string_view name,
                                          const Source& source) {
  const syntax::Grammar& grammar = syntax::grammar_of(root);
  return find_declarator(root, name, source,
                         [&](TSNode declarator, bool& stop) -> std::optional<TSNode> {
                           // Set before the value is checked, so a declarator without one answers
                           // none and no other declaration is tried.
                           stop = true;
                           TSNode value = syntax::field(declarator, grammar.fields.value);
                           if (ts_node_is_null(value)) return std::nullopt;
                           return value;
                         });
}

std::optional<ObjectVariable> find_object_variable(TSNode root, std::string_view name,
                                                   const Source& source) {
  const syntax::Grammar& grammar = syntax::grammar_of(root);
  std::optional<ObjectVariable> found;
  find_declarator(root, name, source, [&](TSNode declarator, bool& stop) -> std::optional<TSNode> {
    TSNode value = syntax::field(declarator, grammar.fields.value);
    // A declarator without a value ends the search with none, while one holding something other
    // than an object literal is passed over.
    if (ts_node_is_null(value)) {
      stop = true;
      return std::nullopt;
    }
    if (grammar.kind(value) == Kind::Object) {
      stop = true;
      // Carried out through the capture, because the search itself can return just one node.
      found = ObjectVariable{declarator, value};
      return value;
    }
    return std::nullopt;
  });
  return found;
}

std::optional<TSNode> find_object_variable_value(TSNode root, std::string_view name,
                                                 const Source& source) {
  auto found = find_object_variable(root, name, source);
  if (!found) return std::nullopt;
  return found->object;
}

std::optional<std::string> resolve_string_value(TSNode root, TSNode node, const Source& source,
                                                const StringConstantMap& constants) {
  ValueResolver resolver(root, source, constants);
  return resolver.string_value(node, 0);
}

// Kinds other than these three rely on first_literal alone, without constants or aliases.
std::optional<std::string> resolve_path_argument(TSNode root, TSNode node, const Source& source,
                                                 const StringConstantMap& constants) {
  Kind kind = syntax::grammar_of(node).kind(node);
  if (kind == Kind::String || kind == Kind::Identifier || kind == Kind::MemberExpression) {
    return resolve_string_value(root, node, source, constants);
  }
  const std::string* literal = source.first_literal(node);
  return literal ? std::optional<std::string>(*literal) : std::nullopt;
}

// Takes a path already spelled out as text, and enters the resolver past the node kinds that
// string_value tells apart.
std::optional<std::string> resolve_member_path_value(TSNode root, std::string_view path,
                                                     const Source& source,
                                                     const StringConstantMap& constants) {
  ValueResolver resolver(root, source, constants);
  return resolver.member_path_value(std::string(path), 0);
}

std::optional<ImportReference> import_reference_of(TSNode root, TSNode node, const Source& source,
                                                   const ImportBindingMap& bindings) {
  // One set serves the whole chain, so a variable is followed at most once per question.
  std::set<std::string> followed;
  return import_reference_at(root, node, source, bindings, 0, followed);
}

}  // namespace vy::typescript
