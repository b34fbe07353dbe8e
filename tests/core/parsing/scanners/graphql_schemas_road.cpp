// parse_graphql on real schemas, as the graphql package's buildSchema reads them: GitHub's public
// schema and two more shipped in npm packages, pinned in third_party/graphql-schemas and installed
// by scripts/bootstrap into build/graphql-schemas. Every field of the root types is an endpoint on
// the line of its name, every object, interface, input and enum type other than the roots a type
// symbol on its line, and nothing else is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/parsing/graphql.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// What a symbol says that buildSchema can confirm: its category, its kind, its name and its line.
using Seen = std::tuple<int, int, std::string, uint32_t>;

// The field order here (category, kind, name, line) is the sort order and the comparison key, so
// parsed_symbols has to fill its tuples the same way. The casts let describe print the enums with
// std::to_string.
Seen type_seen(NodeKindTag tag, const std::string& name, uint32_t line) {
  return {static_cast<int>(SymbolCategory::Type), static_cast<int>(tag), name, line};
}

// The key is the method and path joined by a space, as in "QUERY /graphql#me", because it is
// compared with the whole name of a parsed endpoint symbol.
Seen endpoint_seen(const std::string& key, uint32_t line) {
  return {static_cast<int>(SymbolCategory::Endpoint), static_cast<int>(NodeKindTag::ApiEndpoint),
          key, line};
}

bool is_endpoint(const Seen& seen) {
  return std::get<0>(seen) == static_cast<int>(SymbolCategory::Endpoint);
}

fs::path modules_dir() {
  return fs::path(VY_SOURCE_DIR) / "build/graphql-schemas/node_modules";
}

// Binary mode keeps the line endings as they are on disk, so the parser gets the same bytes as the
// script. A file that cannot be opened gives an empty string, not an error, which is why the
// caller asserts that the schema exists first.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// buildSchema's types and root fields, as the symbols parse_graphql should give for them.
std::vector<Seen> expected_symbols(const Json& built) {
  // The root names are gathered before the type loop, which needs them to tell a root from an
  // ordinary object. A key absent from the script's JSON makes at() throw, so the test fails
  // instead of comparing a partial list.
  std::vector<std::string> roots;
  for (const auto& [operation, root] : built.at("roots").items())
    roots.push_back(root.at("type").get<std::string>());
  std::vector<Seen> out;
  for (const Json& type : built.at("types")) {
    const auto kind = type.at("kind").get<std::string>();
    const auto name = type.at("name").get<std::string>();
    const auto line = type.at("line").get<uint32_t>();
    // A root type is seen only through its fields: with "mutation: Writes", the type Writes gives
    // no type symbol, just one MUTATION endpoint for each of its fields.
    if (kind == "OBJECT" && std::find(roots.begin(), roots.end(), name) != roots.end()) continue;
    // Objects, interfaces and inputs share one kind tag. A type of another kind, such as a scalar
    // or a union, matches neither branch and is left out of the expected list.
    if (kind == "OBJECT" || kind == "INTERFACE" || kind == "INPUT_OBJECT") {
      out.push_back(type_seen(NodeKindTag::Interface, name, line));
    } else if (kind == "ENUM") {
      out.push_back(type_seen(NodeKindTag::Enum, name, line));
    }
  }
  // The operation key supplies the method: "query" with a field "me" becomes "QUERY /graphql#me".
  // The method comes from the operation and not from the type's name, so a root called RootQuery
  // still gives QUERY.
  for (const auto& [operation, root] : built.at("roots").items()) {
    std::string method = operation;
    // The lambda takes unsigned char because std::toupper is undefined for negative char values.
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const Json& field : root.at("fields"))
      out.push_back(endpoint_seen(method + " /graphql#" + field.at("name").get<std::string>(),
                                  field.at("line").get<uint32_t>()));
  }
  // std::set_difference needs both lists in the same order, so this sort and the one in
  // parsed_symbols must stay alike.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Seen> parsed_symbols(const ParsedFile& file) {
  std::vector<Seen> out;
  for (const ParsedSymbol& symbol : file.symbols) {
    // A symbol without a span gets UINT32_MAX, a line no schema reaches, so it shows up as a
    // mismatch instead of passing unnoticed. start_line counts from zero, and the lines the script
    // prints must do so too for the tuples to be equal.
    out.emplace_back(static_cast<int>(symbol.category), static_cast<int>(symbol.kind.tag),
                     symbol.name, symbol.span ? symbol.span->start_line : UINT32_MAX);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Lists at most 20 symbols, since a parser error on a large schema can put a great many on the
// list: with 25 it prints 20 and then "… and 5 more".
std::string describe(const std::vector<Seen>& symbols) {
  std::string out;
  for (size_t i = 0; i < symbols.size() && i < 20; ++i) {
    const auto& [category, tag, name, line] = symbols[i];
    out += "  " + name + " (category " + std::to_string(category) + ", kind " +
           std::to_string(tag) + ") at line " + std::to_string(line) + "\n";
  }
  if (symbols.size() > 20) out += "  … and " + std::to_string(symbols.size() - 20) + " more\n";
  return out;
}

// The folder check comes first, so node is not started when the package is absent. A false result
// makes the tests skip, which means that a run without these tools compares nothing.
bool tools_ready() {
  return fs::exists(modules_dir() / "graphql") && test::run_command({"node", "--version"}).ok();
}

constexpr const char* kSkipReason =
    "the graphql package or node is not installed (scripts/bootstrap installs both into build/)";

// Compares our symbols for the schema file with what buildSchema reads in it, and prints the
// endpoints' recall and precision.
void expect_build_schema_symbols(const std::string& name, const fs::path& schema,
                                 const std::vector<Seen>& ours) {
  test::CommandOptions options;
  // 180000 ms gives one node run three minutes to build the schema.
  options.timeout = std::chrono::milliseconds(180000);
  const test::CommandResult built = test::run_command(
      {"node",
       (fs::path(VY_SOURCE_DIR) / "tests/core/parsing/scanners/graphql_build_schema.js").string(),
       modules_dir().string(), schema.string()},
      options);
  ASSERT_TRUE(built.ok()) << built.err;
  const std::vector<Seen> expected = expected_symbols(Json::parse(built.out));

  std::vector<Seen> missing;
  std::vector<Seen> extra;
  // Whole tuples are compared, so a symbol with the right name on the wrong line lands in both
  // lists. Duplicates count as well: a field reported twice but expected once leaves one copy in
  // extra.
  std::set_difference(expected.begin(), expected.end(), ours.begin(), ours.end(),
                      std::back_inserter(missing));
  std::set_difference(ours.begin(), ours.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  const auto endpoints = [](const std::vector<Seen>& symbols) {
    return std::count_if(symbols.begin(), symbols.end(), is_endpoint);
  };
  // With 10 root fields, 1 missing and 2 extra endpoints, found is 9 and given is 11, so recall is
  // 0.900 and precision 9/11 = 0.818.
  const long want = endpoints(expected);
  const long found = want - endpoints(missing);
  const long given = endpoints(ours);
  // Printed before the checks, so the figures appear on failure as well. A zero count gives 1.000
  // instead of dividing by zero.
  std::printf(
      "%s: %ld of %ld root fields found as endpoints (recall %.3f), %ld of %ld endpoints "
      "are root fields (precision %.3f); %zu symbols in all\n",
      name.c_str(), found, want, want ? double(found) / double(want) : 1.0,
      given - endpoints(extra), given,
      given ? double(given - endpoints(extra)) / double(given) : 1.0, ours.size());
  // Without this, two empty lists would agree and the test would pass having compared nothing.
  EXPECT_GT(want, 0);
  EXPECT_TRUE(missing.empty()) << "buildSchema has, parse_graphql does not:\n" << describe(missing);
  EXPECT_TRUE(extra.empty()) << "parse_graphql has, buildSchema does not:\n" << describe(extra);
}

struct SchemaCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* file;  // below the node_modules folder
};

class GraphQlRealSchemas : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(GraphQlRealSchemas, SymbolsMatchBuildSchema) {
  if (!tools_ready()) GTEST_SKIP() << kSkipReason;
  const fs::path schema = modules_dir() / GetParam().file;
  // Once the tools are there, an absent schema file is a failure and not a reason to skip.
  ASSERT_TRUE(fs::exists(schema)) << schema;
  auto parsed = parse_graphql(read_text(schema), schema.string());
  ASSERT_TRUE(parsed.has_value());
  expect_build_schema_symbols(GetParam().name, schema, parsed_symbols(*parsed));
}

INSTANTIATE_TEST_SUITE_P(
    Pinned, GraphQlRealSchemas,
    ::testing::Values(
        SchemaCase{"github", "@octokit/graphql-schema/schema.graphql"},
        SchemaCase{"dialogporten", "@digdir/dialogporten-schema/schema.verified.graphql"},
        SchemaCase{"cardano", "@cardano-graphql/client-ts/api/cardano-db-hasura/schema.graphql"}),
    [](const ::testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

// Forms the schema language allows that real schemas are written in, each read as buildSchema
// reads it.
struct FormCase {
  const char* name;
  const char* text;
};

class GraphQlForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(GraphQlForms, SymbolsMatchBuildSchema) {
  if (!tools_ready()) GTEST_SKIP() << kSkipReason;
  // Held in a local until the test ends, because node reads the written file from this folder
  // during the comparison.
  test::TempWorkspace folder("vy-graphql-form");
  auto parsed = parse_graphql(GetParam().text, "schema.graphql");
  ASSERT_TRUE(parsed.has_value());
  expect_build_schema_symbols(GetParam().name, folder.write_file("schema.graphql", GetParam().text),
                              parsed_symbols(*parsed));
}

INSTANTIATE_TEST_SUITE_P(
    Language, GraphQlForms,
    ::testing::Values(
        FormCase{"brace_after_last_field",
                 "type Query {\n  me: User }\nscalar Date\nunion U = User | T2\ndirective @d on "
                 "FIELD\ntype User {\n  b: [Int]  }  type T2 {\n  c: Int\n}\n"},
        FormCase{"declarations_on_one_line",
                 "type A { a: Int } type B { b: Int } enum E { X } type Query { q: A b: B }\n"},
        FormCase{"implements_over_lines",
                 "type Query implements\n  & Node\n  & Entity {\n  id: ID!\n}\ninterface Node {\n"
                 "  id: ID!\n}\ninterface Entity\n  @key(fields: \"id\")\n  { id: ID! }\n"},
        FormCase{"field_named_schema", "type Query {\n  schema: String\n  a: Int\n}\n"},
        FormCase{"space_before_arguments",
                 "type Query {\n  input (x: Int): Int\n  a (\n    y: Int\n  ): Int @deprecated }\n"
                 "type B {\n  b: Int\n}\n"},
        FormCase{"extend_schema",
                 "type Query { q: Int }\ntype M { m: Int }\nextend schema { mutation: M }\n"},
        FormCase{"extend_schema_over_schema",
                 "schema { query: Q }\nextend schema @x { mutation: M }\ntype Q { q: Int }\n"
                 "type M { m: Int }\ntype Mutation { n: Int }\n"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// A schema split over three files, the schema block in one of them naming root types the others
// declare: each file read with the roots the files name together gives what buildSchema reads in
// the files joined (lines counted in the joined text).
TEST(GraphQlSplitSchema, RootsNamedInAnotherFileMatchBuildSchema) {
  if (!tools_ready()) GTEST_SKIP() << kSkipReason;
  // Each text ends in a newline, so joining them never merges two lines. Since the schema block
  // names RootQuery, the type Query here is an ordinary type and its field stray is no endpoint.
  const std::vector<std::string> files = {
      "schema {\n  query: RootQuery\n  mutation: Writes\n}\n",
      "type RootQuery {\n  me: User\n  users(first: Int): [User]\n}\n",
      "type User { id: ID }\ntype Writes {\n  rename(id: ID): User\n}\ntype Query {\n  stray: "
      "Int\n}\n"
      "extend type RootQuery { later: Int }\n",
  };
  GraphQlRootFacts facts;
  // The facts of all the files are joined before any file is parsed, since the block in the first
  // file names types that are declared in the later ones.
  for (const std::string& file : files) facts.join(graphql_root_facts(file));
  std::vector<Seen> ours;
  std::string joined;
  uint32_t first_line = 0;
  for (const std::string& file : files) {
    auto parsed = parse_graphql_with_roots(file, facts);
    ASSERT_TRUE(parsed.has_value());
    for (Seen seen : parsed_symbols(*parsed)) {
      std::get<3>(seen) += first_line;
      ours.push_back(seen);
    }
    first_line += static_cast<uint32_t>(std::count(file.begin(), file.end(), '\n'));
    joined += file;
  }
  // Each file's list was sorted alone, and appending them breaks the order that set_difference
  // relies on.
  std::sort(ours.begin(), ours.end());
  test::TempWorkspace folder("vy-graphql-split");
  expect_build_schema_symbols("split over three files", folder.write_file("joined.graphql", joined),
                              ours);
}

}  // namespace
}  // namespace vy
