/*
 * Turns GraphQL resolver maps found in a syntax tree into endpoint symbols and handler relations.
 * The tree walk hands over one pair node at a time; a pair keyed by a root operation adds a record
 * for each member whose field and handler can both be named. Records gather in the caller's
 * vector, and no state is kept between calls. Emission writes every record it is given, so sorting
 * and removing duplicates has to come before it.
 */
#include "core/parsing/typescript/internal/graphql_resolvers.h"

#include <algorithm>
#include <tuple>

#include "core/parsing/internal/common.h"
#include "core/parsing/typescript/internal/expression_walkers.h"
#include "core/parsing/typescript/internal/file_walk.h"

namespace vy::typescript {

namespace {

using syntax::Kind;
using syntax::Source;

// The match is exact and case-sensitive, so "query" gives nullopt and the pair is skipped. The
// returned views point at string literals and stay valid.
std::optional<std::string_view> operation_of(std::string_view key) {
  if (key == "Query") return "QUERY";
  if (key == "Mutation") return "MUTATION";
  if (key == "Subscription") return "SUBSCRIPTION";
  return std::nullopt;
}

}  // namespace

namespace graphql_detail {

// Appends to out and never clears it; a pair that doesn't fit leaves it unchanged. The declaration
// is the name of the nearest enclosing declarator or function as the walk tracked it, and may be
// absent.
void resolvers_of_pair(TSNode root, TSNode pair, const Source& source,
                       std::optional<std::string_view> declaration,
                       std::vector<GraphqlResolverField>& out) {
  const syntax::Grammar& grammar = syntax::grammar_of(pair);
  TSNode key = syntax::field(pair, grammar.fields.key);
  if (ts_node_is_null(key)) return;
  auto key_name = property_key_name(key, source);
  if (!key_name) return;
  auto operation = operation_of(*key_name);
  if (!operation) return;
  TSNode value = syntax::field(pair, grammar.fields.value);
  if (ts_node_is_null(value)) return;

  TSNode map;
  // The enclosing declaration of the map's member values: the pair's own for an inline map; for a
  // map held by a variable, that variable (nothing lies between a declarator and its object value).
  std::optional<std::string> owner =
      declaration ? std::optional<std::string>(*declaration) : std::nullopt;
  Kind value_kind = grammar.kind(value);
  if (value_kind == Kind::Object) {
    map = value;
  } else if (value_kind == Kind::Identifier) {
    auto name = source.trimmed_text_of(value);
    if (!name || name->empty()) return;
    // For "Query: queryMap" the members sit in another declaration, so the search starts at the
    // root instead of this pair.
    auto variable = find_object_variable(root, *name, source);
    if (!variable) return;
    map = variable->object;
    auto declarator_name = source.text_of(syntax::field(variable->declarator, grammar.fields.name));
    owner = declarator_name ? std::optional<std::string>(*declarator_name) : std::nullopt;
  } else {
    return;
  }

  syntax::ChildLister lister(map);
  for (TSNode member : lister.list(map)) {
    std::optional<std::string> field;
    std::optional<std::string> handler;
    switch (grammar.kind(member)) {
      case Kind::ShorthandPropertyIdentifier: {
        auto text = source.trimmed_text_of(member);
        // Inside this switch, continue moves on to the next member of the map, while break goes on
        // to the check and the push below.
        if (!text || text->empty()) continue;
        field = std::string(*text);
        handler = field;
        break;
      }
      case Kind::MethodDefinition: {
        TSNode name = syntax::field(member, grammar.fields.name);
        if (ts_node_is_null(name)) continue;
        field = property_key_name(name, source);
        handler = field;
        break;
      }
      case Kind::Pair: {
        TSNode member_key = syntax::field(member, grammar.fields.key);
        TSNode member_value = syntax::field(member, grammar.fields.value);
        if (ts_node_is_null(member_key) || ts_node_is_null(member_value)) continue;
        field = property_key_name(member_key, source);
        Kind kind = grammar.kind(member_value);
        if (kind == Kind::FunctionExpression || kind == Kind::ArrowFunction) {
          // An inline function has no name of its own, so the owner stands in: "const resolvers =
          // { Query: { user: () => load() } }" gives operation QUERY, field user, handler
          // resolvers.
          handler = owner;
        } else if (kind == Kind::Identifier || kind == Kind::PropertyIdentifier ||
                   kind == Kind::ShorthandPropertyIdentifier) {
          auto text = source.trimmed_text_of(member_value);
          // Other value kinds, such as a call or a member expression, leave the handler empty.
          if (text && !text->empty()) handler = std::string(*text);
        }
        break;
      }
      default:
        continue;
    }
    // Also drops inline functions when no owner is known.
    if (!field || !handler) continue;
    TSPoint start = ts_node_start_point(member);
    TSPoint end = ts_node_end_point(member);
    out.push_back({std::string(*operation), std::move(*field), std::move(*handler), start.row,
                   start.column, end.row, end.column});
  }
}

// The span is not part of the key. Because the sort is stable, the first of several equal records
// in input order survives and its span is the one kept. Sorting must come first, as std::unique
// only removes adjacent repeats.
void sort_and_dedupe(std::vector<GraphqlResolverField>& records) {
  auto key = [](const GraphqlResolverField& r) {
    return std::tie(r.operation, r.field, r.handler);
  };
  std::stable_sort(records.begin(), records.end(),
                   [&](const GraphqlResolverField& a, const GraphqlResolverField& b) {
                     return key(a) < key(b);
                   });
  records.erase(std::unique(records.begin(), records.end(),
                            [&](const GraphqlResolverField& a, const GraphqlResolverField& b) {
                              return key(a) == key(b);
                            }),
                records.end());
}

}  // namespace graphql_detail

void emit_graphql_resolvers(const std::vector<GraphqlResolverField>& records, ParsedFile& file) {
  for (const GraphqlResolverField& record : records) {
    NodeKind kind =
        NodeKind::api_endpoint(record.operation, "/graphql#" + record.field, record.handler);
    // The key has to be computed before kind is moved into the symbol. The symbol then takes a
    // copy of it and the relation takes the original, so both carry the same key.
    std::string key = endpoint_key(kind);
    file.symbols.push_back({key, SymbolCategory::Endpoint, std::move(kind),
                            GraphSourceSpan{record.start_line, record.start_character,
                                            record.end_line, record.end_character}});
    file.relations.push_back({std::move(key), SymbolCategory::Endpoint, record.handler,
                              SymbolCategory::Function, EdgeKind::Contains});
  }
}

}  // namespace vy::typescript
