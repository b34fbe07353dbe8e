// Inputs built to hurt a parser: deep nesting, huge single lines, unterminated constructs. Each
// must come back (a result or an error) without overflowing the stack; the sizes make a quadratic
// scan time out.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/parsing/graphql.h"
#include "core/parsing/internal/document_value.h"
#include "core/parsing/openapi.h"
#include "core/parsing/prisma.h"
#include "core/parsing/proto.h"
#include "core/parsing/python.h"
#include "core/parsing/sql.h"

namespace vy {
namespace {

// 400 KiB is 409600 bytes, so a scan that is quadratic in the input would take about 170 billion
// steps.
constexpr size_t kSize = 400 * 1024;

// Adds whole pieces until the length reaches bytes, so the text can run over by less than one
// piece: a 5-character piece with bytes 7 gives 10 characters. The piece must not be empty, or the
// loop would not end.
std::string repeat(std::string_view piece, size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

using Parse = Result<ParsedFile> (*)(std::string_view, std::optional<std::string_view>,
                                     ParseDeadline);

class HostileLines : public ::testing::TestWithParam<Parse> {};

// Most inputs target the syntax of one language, but each scanner gets them all. The check is
// stricter than just returning: a scanner must give a value even for text that makes no sense in
// its language.
TEST_P(HostileLines, HugeLinesComeBack) {
  const std::string inputs[] = {
      repeat("(", kSize),
      repeat("@a.get(", kSize),
      "from " + repeat("a import ", kSize),
      "import " + repeat(",", kSize),
      "class A(" + repeat("B,", kSize),
      "service S {\nrpc " + repeat("M(A) returns (", kSize),
      "message M {\n" + repeat("a = ", kSize),
      "type Query {\n" + repeat("x", kSize),
      "model M {\n a " + repeat("[]", kSize),
      "CREATE TABLE t (" + repeat("REFERENCES", kSize),
      repeat("REFERENCES ", kSize),
      "CREATE TABLE " + repeat("\"", kSize),
      repeat("\xE3\x80\x80", kSize),
      repeat("\xFF", kSize),
      repeat("/*", kSize),
      repeat("\"", kSize),
      repeat("\n", kSize),
      repeat("\r", kSize),
  };
  for (const std::string& input : inputs) {
    EXPECT_TRUE(GetParam()(input, std::nullopt, ParseDeadline{}).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Scanners, HostileLines,
                         ::testing::Values(&parse_python, &parse_proto, &parse_graphql,
                                           &parse_prisma, &parse_sql));

// The first text has no spaces between its keywords, and only an upper bound on the names is
// checked. The second names the same table x over 58000 times and must give it once.
TEST(HostileInput, SqlInCodeTakesRepeatedKeywords) {
  EXPECT_LE(extract_sql_table_names(repeat("FROM", kSize)).size(), 300u);
  EXPECT_EQ(extract_sql_table_names(repeat("JOIN x ", kSize)).size(), 1u);
}

class HostileDocuments : public ::testing::TestWithParam<const char*> {};

// The parameter is just the path, which decides whether the text goes to the JSON reader, the YAML
// reader or the fallback for names without an extension.
TEST_P(HostileDocuments, DeepOrUnterminatedDocumentsComeBack) {
  for (const std::string& text :
       {repeat("[", kSize), repeat("{\"a\":", kSize), repeat("[", 20000) + repeat("]", 20000),
        repeat("- ", kSize), repeat("a:\n ", 2000), repeat("{a: ", kSize), repeat("\"", kSize),
        "paths: \"" + repeat("x", kSize), "# " + repeat("x", kSize)}) {
    // Success or failure are both fine; returning is what matters.
    (void)parse_openapi(text, std::string_view(GetParam()));
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileDocuments,
                         ::testing::Values("openapi.json", "openapi.yaml", "openapi"));

// The readers differ on purpose here: balanced JSON 100000 levels deep must be read, while YAML
// must be refused at 1000. The deep JSON value is also destroyed at the end of the test, so
// freeing it must not exhaust the stack either.
TEST(HostileInput, DeepNestingReadsOrFailsCleanly) {
  auto deep_json = read_json_value(repeat("[", 100000) + repeat("]", 100000));
  EXPECT_TRUE(deep_json.has_value());
  auto deep_yaml = read_yaml_value(repeat("[", 1000) + repeat("]", 1000));
  EXPECT_FALSE(deep_yaml.has_value());
}

// An ordered_json object stores its members in a vector and looks keys up one by one, so inserting
// 60000 keys with a lookup each would cost about 1.8 billion comparisons.
TEST(HostileInput, WideObjectsBuildInLinearTime) {
  std::string json = "{";
  std::string yaml;
  for (int i = 0; i < 60000; ++i) {
    json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    yaml += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  }
  json += "}";
  auto from_json = read_json_value(json);
  ASSERT_TRUE(from_json.has_value());
  EXPECT_EQ(from_json->size(), 60000u);
  auto from_yaml = read_yaml_value(yaml);
  ASSERT_TRUE(from_yaml.has_value());
  EXPECT_EQ(from_yaml->size(), 60000u);
}

// Each alias stands inside the node its own anchor names, so naive expansion would never end. The
// results are dropped, as returning at all is the check.
TEST(HostileInput, SelfReferentialAliasIsBounded) {
  (void)read_yaml_value("a: &a [*a, *a]\n");
  (void)read_yaml_value("&a {b: *a}\n");
}

}  // namespace
}  // namespace vy
