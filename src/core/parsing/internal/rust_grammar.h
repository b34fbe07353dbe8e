#pragma once
// Node kinds and field names of the Rust grammar that the Rust parser compares. Kept in one place
// so the grammar-contract test can check each against the pinned grammar.

#include <array>
#include <string_view>

namespace vy::rust_grammar {

inline constexpr std::string_view kFunctionItem = "function_item";
inline constexpr std::string_view kAttributeItem = "attribute_item";
inline constexpr std::string_view kCallExpression = "call_expression";
inline constexpr std::string_view kStructExpression = "struct_expression";
inline constexpr std::string_view kStructItem = "struct_item";

inline constexpr std::string_view kFieldName = "name";
inline constexpr std::string_view kFieldType = "type";
inline constexpr std::string_view kFieldTrait = "trait";
inline constexpr std::string_view kFieldFunction = "function";
inline constexpr std::string_view kFieldArguments = "arguments";

inline constexpr std::array kNodeKinds = {kFunctionItem, kAttributeItem, kCallExpression,
                                          kStructExpression, kStructItem};
inline constexpr std::array kFields = {kFieldName, kFieldType, kFieldTrait, kFieldFunction,
                                       kFieldArguments};

}  // namespace vy::rust_grammar
