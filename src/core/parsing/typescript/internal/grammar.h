#pragma once
// The queries of the JavaScript and TypeScript parsers and the node kinds and field names their
// walkers compare. Kept in one place so the grammar-contract test can check each against the pinned
// grammars.

#include <array>
#include <string_view>

namespace vy::typescript::grammar {

inline constexpr std::string_view kJavaScriptQuery =
    "\n"
    "(import_statement (string) @import) @import_stmt\n"
    "(function_declaration name: (identifier) @fn_name) @fn\n"
    "(variable_declarator name: (identifier) @var_name value: [(arrow_function) "
    "(function_expression)] "
    "@var_callable) @var_fn\n"
    "(class_declaration name: (identifier) @class_name) @class\n";

inline constexpr std::string_view kTypeScriptQuery =
    "\n"
    "(import_statement (string) @import) @import_stmt\n"
    "(function_declaration name: (identifier) @fn_name) @fn\n"
    "(variable_declarator name: (identifier) @var_name value: (arrow_function) @arrow) @var_fn\n"
    "(class_declaration name: (type_identifier) @class_name) @class\n"
    "(interface_declaration name: (type_identifier) @iface_name) @iface\n"
    "(enum_declaration name: (identifier) @enum_name) @enum\n";

// Node kinds every JavaScript, TypeScript and TSX walk compares.
inline constexpr std::array kSharedNodeKinds = {
    std::string_view("call_expression"),
    std::string_view("identifier"),
    std::string_view("property_identifier"),
    std::string_view("shorthand_property_identifier"),
    std::string_view("string"),
    std::string_view("object"),
    std::string_view("pair"),
    std::string_view("member_expression"),
    std::string_view("variable_declarator"),
    std::string_view("function_declaration"),
    std::string_view("class_declaration"),
    std::string_view("class_heritage"),
    std::string_view("new_expression"),
    std::string_view("arrow_function"),
    std::string_view("function_expression"),
    std::string_view("method_definition"),
    std::string_view("decorator"),
    std::string_view("import_statement"),
};
// Kinds only the TypeScript grammars have (heritage clauses and type names).
inline constexpr std::array kTypeScriptNodeKinds = {
    std::string_view("extends_clause"),      std::string_view("implements_clause"),
    std::string_view("type_identifier"),     std::string_view("interface_declaration"),
    std::string_view("enum_declaration"),    std::string_view("abstract_class_declaration"),
    std::string_view("ambient_declaration"), std::string_view("function_signature"),
    std::string_view("function_type"),
};
// Kinds of the grammars that carry JSX (JavaScript and TSX); any kind starting "jsx_" counts as
// JSX.
inline constexpr std::array kJsxNodeKinds = {std::string_view("jsx_element"),
                                             std::string_view("jsx_self_closing_element")};

// Named kinds below which the grammars allow no declaration, import statement, call, new
// expression, pair or JSX: a walk reads what it needs of such a node and leaves its subtree
// unvisited. (Template strings, types and decorators are not among them: substitutions, type
// queries and decorator arguments hold calls.)
inline constexpr std::array kOpaqueNodeKinds = {
    std::string_view("string"),
    std::string_view("regex"),
    std::string_view("import_clause"),
    std::string_view("named_imports"),
    std::string_view("namespace_import"),
    std::string_view("import_specifier"),
    std::string_view("export_clause"),
    std::string_view("export_specifier"),
    std::string_view("namespace_export"),
    std::string_view("break_statement"),
    std::string_view("continue_statement"),
};

inline constexpr std::array kFields = {
    std::string_view("name"),      std::string_view("value"),       std::string_view("function"),
    std::string_view("arguments"), std::string_view("object"),      std::string_view("property"),
    std::string_view("key"),       std::string_view("constructor"),
};
// Fields only the TypeScript grammars have (a declarator's type annotation).
inline constexpr std::array kTypeScriptFields = {std::string_view("type")};

}  // namespace vy::typescript::grammar
