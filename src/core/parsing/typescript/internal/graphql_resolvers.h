#pragma once
// GraphQL resolver maps in TypeScript and TSX: the members of objects under a "Query", "Mutation"
// or "Subscription" key become endpoints "QUERY /graphql#field", handled by the resolving code.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tree_sitter/api.h>

#include "core/code_model/parsed_file.h"
#include "core/parsing/typescript/internal/syntax.h"

namespace vy::typescript {

struct GraphqlResolverField {
  std::string operation;  // QUERY, MUTATION or SUBSCRIPTION
  std::string field;
  std::string handler;
  uint32_t start_line = 0, start_character = 0, end_line = 0, end_character = 0;

  friend bool operator==(const GraphqlResolverField&, const GraphqlResolverField&) = default;
};

// An endpoint symbol and a Contains relation to the handler per record, in order.
void emit_graphql_resolvers(const std::vector<GraphqlResolverField>& records, ParsedFile& file);

namespace graphql_detail {
// The records of one "pair" node, appended to `out`; `declaration` is the pair's enclosing
// declaration.
void resolvers_of_pair(TSNode root, TSNode pair, const syntax::Source& source,
                       std::optional<std::string_view> declaration,
                       std::vector<GraphqlResolverField>& out);
void sort_and_dedupe(std::vector<GraphqlResolverField>& records);
}  // namespace graphql_detail

}  // namespace vy::typescript
