#pragma once
// GraphQL schema files read by a line scanner: object, interface, input and enum types, and the
// fields of the root types as endpoints keyed like the client-side GraphQL calls.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// What a schema file says of the root types. A workspace's schema may be split over files: their
// facts joined say which types are the roots in every one of them.
struct GraphQlRootFacts {
  bool schema = false;                     // a schema block names the roots
  std::array<std::string, 3> roots;        // query, mutation, subscription, by a schema block
  std::array<std::string, 3> extended;     // by `extend schema` blocks
  std::array<bool, 3> declares_default{};  // a type of the default root name is declared
  // Adds a later file's facts: the first schema block names the roots, extensions add to them.
  void join(const GraphQlRootFacts& later);
  friend bool operator==(const GraphQlRootFacts&, const GraphQlRootFacts&) = default;
};

GraphQlRootFacts graphql_root_facts(std::string_view text);

// Never fails; the path is not used. The file's own schema blocks name the roots.
Result<ParsedFile> parse_graphql(std::string_view text, std::optional<std::string_view> path,
                                 ParseDeadline deadline = {});

// The same with the roots the workspace's schema files name together.
Result<ParsedFile> parse_graphql_with_roots(std::string_view text,
                                            const GraphQlRootFacts& workspace,
                                            ParseDeadline deadline = {});

}  // namespace vy
