#include "core/parsing/graphql.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parsing/scanners/scanner_test_support.h"

namespace vy {
namespace {

using namespace scanner_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

ParsedFile parse(std::string_view text) {
  auto file = parse_graphql(text, std::string_view("schema.graphql"));
  EXPECT_TRUE(file.has_value());
  return file.value_or(ParsedFile{});
}

TEST(GraphQlParser, TypesAndRootFields) {
  const ParsedFile file = parse(
      "# The schema\n"
      "type User @key(fields: \"id\") {\n"
      "  id: ID!\n"
      "}\n"
      "interface Node {\n"
      "  id: ID!\n"
      "}\n"
      "input NewUser { name: String }\n"
      "}\n"
      "enum Role {\n"
      "  ADMIN\n"
      "}\n"
      "type Query {\n"
      "  user(id: ID!): User\n"
      "  posts(first: Int) @deprecated\n"
      "  schema: String\n"
      "  x: Int\n"
      "}\n"
      "type Mutation {\n"
      "  createUser(input: NewUser!): User\n"
      "  x: Int\n"
      "}\n"
      "type Subscription{\n"
      "  userAdded @live\n"
      "}\n");
  EXPECT_THAT(file.imports, IsEmpty());
  EXPECT_THAT(file.relations, IsEmpty());
  EXPECT_THAT(
      file.symbols,
      ElementsAre(named("User", SymbolCategory::Type, NodeKindTag::Interface, span(1, 0, 30)),
                  named("Node", SymbolCategory::Type, NodeKindTag::Interface, span(4, 0, 16)),
                  named("NewUser", SymbolCategory::Type, NodeKindTag::Interface, span(7, 0, 30)),
                  named("Role", SymbolCategory::Type, NodeKindTag::Enum, span(9, 0, 11)),
                  endpoint("QUERY", "/graphql#user", "user", span(13, 2, 21)),
                  endpoint("QUERY", "/graphql#posts", "posts", span(14, 2, 31)),
                  endpoint("QUERY", "/graphql#schema", "schema", span(15, 2, 16)),
                  endpoint("QUERY", "/graphql#x", "x", span(16, 2, 8)),
                  endpoint("MUTATION", "/graphql#createUser", "createUser", span(19, 2, 35)),
                  endpoint("MUTATION", "/graphql#x", "x", span(20, 2, 8)),
                  endpoint("SUBSCRIPTION", "/graphql#userAdded", "userAdded", span(23, 2, 17))));
}

struct GraphQlCase {
  const char* text;
  std::vector<std::string> names;
};

class GraphQlLines : public ::testing::TestWithParam<GraphQlCase> {};

TEST_P(GraphQlLines, Symbols) {
  EXPECT_EQ(names_of(parse(GetParam().text).symbols), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, GraphQlLines,
    ::testing::Values(GraphQlCase{"", {}}, GraphQlCase{"# a\n  # b\n\n", {}},
                      // One-line root type: its "}" ends it there.
                      GraphQlCase{"type Query { a: Int }\nb: Int\n}\nc: Int", {"QUERY /graphql#a"}},
                      GraphQlCase{"extend type Query {\n  a: Int\n}", {"QUERY /graphql#a"}},
                      GraphQlCase{"type Query {\n  schema {\n}", {}},
                      GraphQlCase{"type\n  type {\ntype Query\n  me: User", {"QUERY /graphql#me"}},
                      GraphQlCase{"type Query {\n  (x)\n  :y\n}", {}},
                      GraphQlCase{"type Query {\n}\n  stray: Int", {}}));

// A keyword counts only as a word of its own; descriptions and the lines of an argument list left
// open give nothing, whatever they hold.
INSTANTIATE_TEST_SUITE_P(
    DescriptionsAndArguments, GraphQlLines,
    ::testing::Values(
        GraphQlCase{"type Query {\n  typeName: String\n  a: Int\n}",
                    {"QUERY /graphql#typeName", "QUERY /graphql#a"}},
        GraphQlCase{
            "type Mutation {\n  input: Int\n  inputs: Int\n  enum: Int\n}",
            {"MUTATION /graphql#input", "MUTATION /graphql#inputs", "MUTATION /graphql#enum"}},
        GraphQlCase{"inputs Foo {\ntypeX Bar {\ntype\tBaz {", {"Baz"}},
        // A """ block: its lines give nothing, "}" and keywords included, until it closes.
        GraphQlCase{R"gql(type Query {
  """
  Clears all.
  type Foo {
  }
  input: X
  """
  me: User
})gql",
                    {"QUERY /graphql#me"}},
        // One-line blocks, an escaped quote inside one, and a declaration after a description.
        GraphQlCase{R"gql("""Top""" type Query {
  """a \""" b"""
  a: Int
})gql",
                    {"QUERY /graphql#a"}},
        // Single-line descriptions, with escaped quotes, a brace and a parenthesis inside.
        GraphQlCase{R"gql(type Query {
  "Parameters for a"
  "say \"}\" ("
  a: Int
})gql",
                    {"QUERY /graphql#a"}},
        // Multi-line argument lists: argument lines, their descriptions and default objects give
        // nothing until the list's ")".
        GraphQlCase{R"gql(type Mutation {
  closeIssue(
    """
    Parameters for CloseIssue
    """
    input: CloseIssueInput!
  ): CloseIssuePayload
  search(
    "Kind (of result"
    type: SearchType!
    filter: Filter = {
      a: 1
    }
    first: Int = 10
  ): R
  typeName: String
}
input CloseIssueInput {
  id: ID!
})gql",
                    {"MUTATION /graphql#closeIssue", "MUTATION /graphql#search",
                     "MUTATION /graphql#typeName", "CloseIssueInput"}},
        // A directive's argument list over several lines, and a parenthesis in a comment.
        GraphQlCase{R"gql(type Query {
  old: Int @deprecated(
    reason: "use new (it is)"
  )
  a: Int # (see b
  b: Int
})gql",
                    {"QUERY /graphql#old", "QUERY /graphql#a", "QUERY /graphql#b"}}));

// The forms real schemas are written in: roots named by a schema block (before or after the
// types), extensions, declarations with their fields on one line, a "{" on a line of its own, and
// keywords used as field names.
INSTANTIATE_TEST_SUITE_P(
    SchemaForms, GraphQlLines,
    ::testing::Values(
        GraphQlCase{R"gql(type Queries {
  a: Int
}
type Mutations { m: Int }
type Query {
  q: Int
}
schema {
  query: Queries
  mutation: Mutations
})gql",
                    {"QUERY /graphql#a", "MUTATION /graphql#m", "Query"}},
        // Only the roots the block names: Mutation is an ordinary type here.
        GraphQlCase{R"gql(schema @link(url: "x") { query: Q, subscription: S }
type Q {
  a: Int
}
type S {
  s(x: Int): Int
}
type Mutation {
  m: Int
})gql",
                    {"QUERY /graphql#a", "SUBSCRIPTION /graphql#s", "Mutation"}},
        GraphQlCase{"schema\n{\n  query: Root # the entry\n}\ntype Root {\n  a: Int\n}",
                    {"QUERY /graphql#a"}},
        GraphQlCase{"\xEF\xBB\xBFschema {\n  query: Q\n}\ntype Q {\n  a: Int\n}",
                    {"QUERY /graphql#a"}},
        GraphQlCase{R"gql(type Query {
  a: Int
}
extend type Query {
  b: Int
}
extend type User @key(fields: "id") {
  c: Int
}
extend type Mutation { m(x: Int): Int }
extend input Filter {
  d: Int
})gql",
                    {"QUERY /graphql#a", "QUERY /graphql#b", "MUTATION /graphql#m"}},
        GraphQlCase{
            "type Query { me: User }\nscalar Date\nunion U = A | B\ndirective @d on FIELD\n",
            {"QUERY /graphql#me"}},
        // Several fields on the line, with descriptions, arguments, defaults, list types, commas
        // and directives whose strings hold braces.
        GraphQlCase{
            R"gql(type Query { "d" a(first: Int = 1, s: [String!]! = ["x"], f: F = {k: 1}): [A!]! @deprecated(reason: "no}") b: B, c: C @x }
d: Int)gql",
            {"QUERY /graphql#a", "QUERY /graphql#b", "QUERY /graphql#c"}},
        // A block the line leaves open goes on over the next lines.
        GraphQlCase{"type Query { a: Int\n  b: Int\n}\nc: Int",
                    {"QUERY /graphql#a", "QUERY /graphql#b"}},
        GraphQlCase{"type User { id: ID }\n  stray: Int\ntype Query{me: User}\nenum E { A B }\n",
                    {"User", "QUERY /graphql#me", "E"}},
        GraphQlCase{"type Query\n{\n  me: User\n}\n{\n}", {"QUERY /graphql#me"}},
        GraphQlCase{"type Query\n{ me: User }\n  you: User", {"QUERY /graphql#me"}},
        GraphQlCase{"type Query {\n  type : String\n  input :Int\n  enum: E\n}\ntype : "
                    "String\ninterface :X",
                    {"QUERY /graphql#type", "QUERY /graphql#input", "QUERY /graphql#enum"}},
        // A "}" at the end of a field's line ends the block; what follows it on the line is read.
        GraphQlCase{"type Query {\n  me: User }\nscalar Date\nunion U = A | B\ndirective @d on "
                    "FIELD\ntype A {\n  b: [Int]  }  type T2 {\n  c: Int\n}",
                    {"QUERY /graphql#me", "A", "T2"}},
        GraphQlCase{"type A { a: Int } type B { b: Int } enum E { X } type Query { q: A }",
                    {"A", "B", "E", "QUERY /graphql#q"}},
        // `implements` over several lines: the "&" lines name no field.
        GraphQlCase{"type Query implements\n  & Node\n  & Entity {\n  id: ID!\n}\ninterface "
                    "Node\n  @key(fields: \"id\")\n  { id: ID! }",
                    {"QUERY /graphql#id", "Node"}},
        GraphQlCase{"type Query {\n  schema: String\n  input (x: Int): Int\n  a: Int\n}",
                    {"QUERY /graphql#schema", "QUERY /graphql#input", "QUERY /graphql#a"}},
        // An argument list that ends on a later line, with the block's "}" after its type.
        GraphQlCase{"type Query {\n  a(\n    x: Int\n  ): Int }\ntype B {\n  b: Int\n}",
                    {"QUERY /graphql#a", "B"}},
        // `extend schema` names roots like a schema block: with no schema block, a type of the
        // default name wins.
        GraphQlCase{"type Query { q: Int }\ntype M { m: Int }\nextend schema { mutation: M }",
                    {"QUERY /graphql#q", "MUTATION /graphql#m"}},
        GraphQlCase{"schema { query: Q }\nextend schema @x { mutation: M }\ntype Q { q: Int }\n"
                    "type M { m: Int }\ntype Mutation { n: Int }",
                    {"QUERY /graphql#q", "MUTATION /graphql#m", "Mutation"}},
        GraphQlCase{"type Mutation { n: Int }\ntype M { m: Int }\nextend schema { mutation: M }",
                    {"MUTATION /graphql#n", "M"}}));

TEST(GraphQlParser, EndpointsTakeTheLinesOfTheirFields) {
  const ParsedFile file = parse(
      "type Root { a: Int b: Int }\n"
      "type Other {\n"
      "  c: Int\n"
      "}\n"
      "schema { query: Root }\n");
  EXPECT_THAT(file.symbols, ElementsAre(endpoint("QUERY", "/graphql#a", "a", span(0, 0, 27)),
                                        endpoint("QUERY", "/graphql#b", "b", span(0, 0, 27)),
                                        named("Other", SymbolCategory::Type, NodeKindTag::Interface,
                                              span(1, 0, 12))));
}

TEST(GraphQlParser, CrLfReadsLikeLf) {
  const std::string lf = "type Query {\n  me: User\n}\n\nenum E {\n  A\n}\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parse(lf), parse(crlf));
  EXPECT_EQ(parse(lf).symbols.size(), 2u);
}

}  // namespace
}  // namespace vy
