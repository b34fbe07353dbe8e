#pragma once
// Walkers over a JavaScript, TypeScript or TSX syntax tree for what the declarations say about each
// other: heritage, constructions, calls, string constants, app-router route paths, mounted router
// references and the braced lists of import statements.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "core/code_model/graph_model.h"
#include "core/parsing/typescript/internal/expression_walkers.h"
#include "core/parsing/typescript/internal/syntax.h"

namespace vy::typescript {

struct HeritageTriple {
  std::string class_name;
  std::string target_name;
  EdgeKind kind = EdgeKind::Inherits;  // Inherits or Implements

  friend bool operator==(const HeritageTriple&, const HeritageTriple&) = default;
};

// (declaration name, other name): a construction, a call.
using NamePair = std::pair<std::string, std::string>;

struct RouterReference {
  std::string base;  // the variable the expression starts from
  std::string name;  // the router it selects

  friend bool operator==(const RouterReference&, const RouterReference&) = default;
};

// The name of the nearest variable declarator or function declaration at or above `node`
// (untrimmed); none at the top level. Route and resolver handlers are named by it.
std::optional<std::string> enclosing_declaration_name(TSNode node, const syntax::Source& source);

// The owner of a call or construction: the nearest function declaration or declarator whose value
// is an arrow function or function expression. A declarator holding a call result (const r = await
// fetch(…)) is passed over, so the call belongs to the function around it.
std::optional<std::string> enclosing_function_name(TSNode node, const syntax::Source& source);

std::vector<std::string> collect_heritage_names(TSNode node, const syntax::Source& source);

std::optional<std::string> constant_reference(TSNode node, const syntax::Source& source);
// Members of an object literal under `prefix`: literal values into `constants`, references into
// `references`. Nesting deeper than kMaxAliasDepth is not read.
void collect_object_constants(TSNode object, std::string_view prefix, StringConstantMap& constants,
                              std::vector<NamePair>& references, const syntax::Source& source);

// "/api/…" for a route file below an "app" folder and an "api" folder after it; none otherwise.
std::optional<std::string> app_route_path(std::string_view path);

std::optional<RouterReference> router_reference(TSNode node, const syntax::Source& source);

// The name before the first " as " and the alias after it (none when there is no " as " or it is
// empty).
struct AliasSplit {
  std::string_view name;
  std::optional<std::string_view> alias;
};
std::optional<AliasSplit> split_alias(std::string_view entry);

// (local name, imported name) of each entry of an import statement's braced list.
std::vector<NamePair> parse_named_imports(std::string_view statement);
std::optional<NamePair> split_named_import(std::string_view entry);

}  // namespace vy::typescript
