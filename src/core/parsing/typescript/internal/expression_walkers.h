#pragma once
// Small questions about a node of a JavaScript, TypeScript or TSX syntax tree: the name of an
// object key, the dotted path of a member chain, where a variable gets its value, what string an
// expression stands for and which import an identifier comes from. All answer none when the
// question has no answer; alias chains are followed to a bounded depth, so a cycle ends with none.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <tree_sitter/api.h>

#include "core/parsing/typescript/internal/syntax.h"

namespace vy::typescript {

// Name (or dotted member path "base.member") to string value.
using StringConstantMap = std::map<std::string, std::string>;

// What a local name is bound to by an import statement.
struct BoundImport {
  std::string imported_name;     // "default", "*" for a namespace import, or the exported name
  std::string module_specifier;  // without quotes; may be empty

  friend bool operator==(const BoundImport&, const BoundImport&) = default;
};
// Local name to its binding (the last import statement that binds the name wins).
using ImportBindingMap = std::unordered_map<std::string, BoundImport>;

struct ImportReference {
  std::string specifier;
  std::string imported;  // the imported name, or the first member below a namespace import
  std::optional<std::string> member;  // dotted member path below the imported name

  friend bool operator==(const ImportReference&, const ImportReference&) = default;
};

// Aliases and member chains deeper than this give none.
inline constexpr int kMaxAliasDepth = 256;

std::optional<std::string> property_key_name(TSNode node, const syntax::Source& source);
std::optional<std::string> member_expression_path(TSNode node, const syntax::Source& source);

// The value of the first declarator named `name` in the walk order below `root` (the later
// declaration in the file first); none when that declarator has no value.
std::optional<TSNode> find_variable_value(TSNode root, std::string_view name,
                                          const syntax::Source& source);
// The same, counting only declarators whose value is an object literal.
std::optional<TSNode> find_object_variable_value(TSNode root, std::string_view name,
                                                 const syntax::Source& source);

struct ObjectVariable {
  TSNode declarator;
  TSNode object;
};
// find_object_variable_value that also gives the declarator holding the object.
std::optional<ObjectVariable> find_object_variable(TSNode root, std::string_view name,
                                                   const syntax::Source& source);

std::optional<std::string> resolve_string_value(TSNode root, TSNode node,
                                                const syntax::Source& source,
                                                const StringConstantMap& constants);
std::optional<std::string> resolve_path_argument(TSNode root, TSNode node,
                                                 const syntax::Source& source,
                                                 const StringConstantMap& constants);
std::optional<std::string> resolve_member_path_value(TSNode root, std::string_view path,
                                                     const syntax::Source& source,
                                                     const StringConstantMap& constants);

std::optional<ImportReference> import_reference_of(TSNode root, TSNode node,
                                                   const syntax::Source& source,
                                                   const ImportBindingMap& bindings);

}  // namespace vy::typescript
