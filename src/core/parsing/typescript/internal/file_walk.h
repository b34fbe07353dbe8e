#pragma once
// One depth-first walk over a JavaScript, TypeScript or TSX tree that gathers what every walker of
// the parsers wants: each node is visited once (later siblings first), and the enclosing
// declaration and function names travel on the walk stack, so nothing climbs parents. Each list
// comes out in the order its own walker would have produced it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "core/code_model/module_summary.h"
#include "core/parsing/typescript/internal/declarations.h"
#include "core/parsing/typescript/internal/graphql_resolvers.h"
#include "core/parsing/typescript/internal/routes.h"
#include "core/parsing/typescript/internal/syntax.h"

namespace vy::typescript::walk {

struct Options {
  bool require_calls = false;
  bool heritage = false;
  bool constructors = false;
  bool call_pairs = false;
  bool constants = false;
  bool client_calls = false;
  bool graphql = false;
  bool routes = false;     // registrations (needs `aliases`)
  bool use_calls = false;  // call expressions that may mount a router
  // The captures of the declaration query, gathered by the same walk: 0 none, else the dialect's
  // rules.
  enum class Declarations { None, JavaScript, TypeScript } declarations = Declarations::None;
  // A declaration file (.d.ts): every declaration in it is ambient, as inside "declare".
  bool declaration_file = false;
  const ImportAliasMap* aliases = nullptr;
};

struct NamePairHash {
  size_t operator()(const NamePair& pair) const;
};

// A declaration with its name, as the declaration query captures it. For functions and variable
// functions, whether JSX occurs in the declaration (contains_jsx of it, read by the same walk).
struct NamedNode {
  TSNode node;
  std::string name;
  bool has_jsx = false;
};

struct FileFacts {
  // Declaration captures in match (document) order.
  std::vector<std::string> import_specifiers;
  std::vector<std::string_view> import_statements;
  std::vector<NamedNode> functions, variable_functions, classes, interfaces, enums;

  std::vector<std::string> require_specifiers;
  std::vector<HeritageTriple> heritage;
  std::vector<NamePair> constructor_calls;
  std::unordered_set<NamePair, NamePairHash> call_pairs;
  StringConstantMap constants;  // references resolved
  std::unordered_set<NamePair, NamePairHash> client_calls;
  std::vector<GraphqlResolverField> graphql;     // in walk order, not yet sorted
  std::vector<RouteRegistration> registrations;  // in walk order, prefixes not applied
  std::vector<TSNode> use_calls;
};

FileFacts walk_file(TSNode root, const syntax::Source& source, const Options& options);

// The mounts of the collected use calls, in walk order.
std::vector<RouterMount> mounts_of(TSNode root, const std::vector<TSNode>& use_calls,
                                   const syntax::Source& source, const ImportBindingMap& bindings,
                                   const StringConstantMap& constants);

}  // namespace vy::typescript::walk
