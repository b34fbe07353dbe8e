/*
 * Checks how parse_openapi turns the operations of a document into endpoint symbols, and how the
 * JSON and YAML readers form the values this relies on. The parser tests pass a text and a path,
 * whose extension picks the reader, and compare the symbols in order with ones built by op. The
 * reader tests call read_json_value and read_yaml_value directly, covering scalar types, key text,
 * duplicate keys and the limit on aliases. The tests share no state, so they can run in any order.
 */
#include "core/parsing/openapi.h"

#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/parsing/internal/document_value.h"
#include "core/parsing/scanners/scanner_test_support.h"

namespace vy {
namespace {

using namespace scanner_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The last argument is the span: these endpoints are expected without one, so the order of the
// list is the only trace of where an operation stood.
ParsedSymbol op(std::string method, std::string path,
                std::optional<std::string> handler = std::nullopt) {
  return endpoint(std::move(method), std::move(path), std::move(handler), std::nullopt);
}

// In /users, post is written first but GET is expected first, and the upper-case "GET" key adds
// nothing. An operationId of 7 loses the handler but keeps the operation, while a "put" that is a
// string and a path that holds an array give no symbol.
TEST(OpenApiParser, OperationsInPathOrderThenFixedMethodOrder) {
  const auto file = parse_openapi(R"({
    "openapi": "3.0.0",
    "paths": {
      "/users": {"post": {}, "parameters": [], "get": {"operationId": "listUsers"}, "GET": {}},
      "/users/{id}": {"delete": {"operationId": 7}, "trace": {}, "summary": "x", "put": "not an object"},
      "/skip": [],
      "/a": {"options": {}, "head": {}, "patch": {}}
    }})",
                                  std::string_view("docs/openapi.json"));
  ASSERT_TRUE(file.has_value()) << file.error().chain_text();
  EXPECT_THAT(file->symbols, ElementsAre(op("GET", "/users", "listUsers"), op("POST", "/users"),
                                         op("DELETE", "/users/{id}"), op("TRACE", "/users/{id}"),
                                         op("PATCH", "/a"), op("HEAD", "/a"), op("OPTIONS", "/a")));
  EXPECT_THAT(file->imports, IsEmpty());
  EXPECT_THAT(file->relations, IsEmpty());
}

TEST(OpenApiParser, YamlKeepsDocumentOrder) {
  const auto file = parse_openapi(
      "openapi: 3.1.0\n"
      "paths:\n"
      "  /z:\n"
      "    get: {operationId: getZ}\n"
      "  /a:\n"
      "    post:\n"
      "      operationId: 'createA'\n"
      "  ' /spaced ':\n"
      "    get: {}\n",
      std::string_view("api/billing.openapi.yml"));
  ASSERT_TRUE(file.has_value()) << file.error().chain_text();
  // The path /z stays ahead of /a, so paths are not sorted, and the blanks inside the quoted key
  // are kept.
  EXPECT_THAT(file->symbols, ElementsAre(op("GET", "/z", "getZ"), op("POST", "/a", "createA"),
                                         op("GET", " /spaced ")));
}

// Well-formed text of the wrong shape is a success with no symbols, unlike text the reader cannot
// parse, which is an error.
TEST(OpenApiParser, NotAnOpenApiDocumentGivesNothing) {
  for (const char* text : {R"({"paths": ["/a"]})", R"({"info": {}})", "[1, 2]", "\"text\"", "null",
                           R"({"paths": {"/a": {"get": null, "post": [1]}}})"}) {
    const auto file = parse_openapi(text, std::string_view("openapi.json"));
    ASSERT_TRUE(file.has_value()) << text;
    EXPECT_THAT(file->symbols, IsEmpty()) << text;
  }
}

TEST(OpenApiParser, ReaderChosenByExtension) {
  // Valid YAML but not valid JSON, so the failure under a .JSON path shows that there is no second
  // try, and the success further down shows that the fallback reaches the YAML reader.
  const std::string yaml_only = "paths:\n  /a:\n    get: {}\n";
  // Upper-case extension is still JSON; JSON is not retried as YAML.
  auto json = parse_openapi(yaml_only, std::string_view("openapi.JSON"));
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(json.error().message(), "invalid openapi json");
  ASSERT_NE(json.error().cause(), nullptr);

  auto yaml = parse_openapi("paths: [\n", std::string_view("swagger.yml"));
  ASSERT_FALSE(yaml.has_value());
  EXPECT_EQ(yaml.error().message(), "invalid openapi yaml");
  ASSERT_NE(yaml.error().cause(), nullptr);

  // Four paths that choose no reader: none at all, an unrelated extension, a ".json" that belongs
  // to the folder, and a file name that is only ".yaml", whose leading dot starts no extension.
  for (std::optional<std::string_view> path :
       {std::optional<std::string_view>(), std::optional<std::string_view>("spec.txt"),
        std::optional<std::string_view>("dir.json/openapi"),
        std::optional<std::string_view>(".yaml")}) {
    auto fallback = parse_openapi(yaml_only, path);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_THAT(fallback->symbols, ElementsAre(op("GET", "/a")));
    // The unclosed brackets are invalid in both formats, so the error names neither of them.
    auto neither = parse_openapi("paths: [\n  {", path);
    ASSERT_FALSE(neither.has_value());
    EXPECT_EQ(neither.error().message(), "invalid openapi document");
  }
}

// Only a string becomes the handler, and the operation is reported either way. Plain 0x10 is a
// number and gives none, while the quoted '0x10' and the tagged !!str 12 give "0x10" and "12".
TEST(OpenApiParser, OperationIdMustBeAStringByCoreSchema) {
  // "yes" and "on" are strings in YAML 1.2; numbers, booleans and null are not.
  const auto file = parse_openapi(
      "paths:\n"
      "  /a: {get: {operationId: yes}, post: {operationId: on}, put: {operationId: 0x10}}\n"
      "  /b: {get: {operationId: .inf}, post: {operationId: ~}, put: {operationId: true}}\n"
      "  /c: {get: {operationId: '0x10'}, post: {operationId: !!str 12}, put: {operationId: "
      "1e3}}\n",
      std::string_view("openapi.yaml"));
  ASSERT_TRUE(file.has_value()) << file.error().chain_text();
  EXPECT_THAT(file->symbols,
              ElementsAre(op("GET", "/a", "yes"), op("POST", "/a", "on"), op("PUT", "/a"),
                          op("GET", "/b"), op("POST", "/b"), op("PUT", "/b"),
                          op("GET", "/c", "0x10"), op("POST", "/c", "12"), op("PUT", "/c")));
}

TEST(YamlValue, CoreSchemaScalars) {
  auto value = read_yaml_value(
      "s1: yes\ns2: No\ns3: off\nn1: ~\nn2: null\nn3:\nn4: NULL\nb1: true\nb2: False\n"
      "i1: 42\ni2: -7\ni3: 0x10\ni4: 0o17\ni5: +3\nf1: .inf\nf2: -.Inf\nf3: .nan\nf4: 1.5e3\nf5: "
      ".5\n"
      "q1: '42'\nq2: \"true\"\ns4: 0x\ns5: 1_000\ns6: 012e\ns7: 0b101\ns8: 2001-12-14\nbig: "
      "99999999999999999999\n");
  ASSERT_TRUE(value.has_value()) << value.error().message();
  // operator[] on a const object cannot add a missing key, so each key used below must be in the
  // text above.
  const nlohmann::ordered_json& v = *value;
  // These look like other types but stay strings: quotes settle q1 and q2, 0x has no digits after
  // its prefix, and underscores, a bare exponent, 0b and dates are not core schema numbers.
  for (const char* key : {"s1", "s2", "s3", "q1", "q2", "s4", "s5", "s6", "s7", "s8"}) {
    EXPECT_TRUE(v[key].is_string()) << key;
  }
  EXPECT_EQ(v["s1"], "yes");
  for (const char* key : {"n1", "n2", "n3", "n4"}) EXPECT_TRUE(v[key].is_null()) << key;
  EXPECT_EQ(v["b1"], true);
  EXPECT_EQ(v["b2"], false);
  EXPECT_EQ(v["i1"], 42);
  EXPECT_EQ(v["i2"], -7);
  EXPECT_EQ(v["i3"], 16);
  // 0o17 is octal: 1 * 8 + 7 = 15.
  EXPECT_EQ(v["i4"], 15);
  EXPECT_EQ(v["i5"], 3);
  EXPECT_TRUE(std::isinf(v["f1"].get<double>()) && v["f1"].get<double>() > 0);
  EXPECT_TRUE(std::isinf(v["f2"].get<double>()) && v["f2"].get<double>() < 0);
  EXPECT_TRUE(std::isnan(v["f3"].get<double>()));
  EXPECT_EQ(v["f4"], 1500.0);
  EXPECT_EQ(v["f5"], 0.5);
  // The value is beyond the unsigned 64-bit range, so only its being a number is checked, not its
  // exact digits.
  EXPECT_TRUE(v["big"].is_number());
}

// Scalar keys keep their spelling, so 0x10 does not become 16 and 1.50 keeps its zero. The
// exception is ~, which becomes "null", and sequence or map keys become compact JSON.
TEST(YamlValue, KeysThatAreNotStringsBecomeTheirText) {
  auto value =
      read_yaml_value("200: ok\ntrue: t\n0x10: h\n~: n\n[a, b]: seq\n{k: 1}: map\n1.50: f\n");
  ASSERT_TRUE(value.has_value()) << value.error().message();
  std::vector<std::string> keys;
  for (const auto& [key, _] : value->items()) keys.push_back(key);
  EXPECT_THAT(keys,
              ElementsAre("200", "true", "0x10", "null", R"(["a","b"])", R"({"k":1})", "1.50"));
}

TEST(DocumentValue, DuplicateKeyKeepsFirstPlaceAndLastValue) {
  // The text is valid YAML as well as JSON, so one input holds both readers to the same rule.
  for (auto read : {&read_json_value, &read_yaml_value}) {
    auto value = read(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->dump(), R"({"a":3,"b":2})");
  }
}

TEST(YamlValue, AliasExpansionIsCapped) {
  // Nine levels of ten references each would expand into a billion values.
  std::string bomb =
      "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  // Builds lines such as b: &b [*a,*a,...], each level holding ten aliases of the one before. From
  // b to i that is eight levels, so i alone would expand to a hundred million copies of a.
  for (char level = 'b'; level <= 'i'; ++level) {
    const char prev = static_cast<char>(level - 1);
    bomb += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? "," : "") + "*" + prev;
    bomb += "]\n";
  }
  auto value = read_yaml_value(bomb);
  ASSERT_FALSE(value.has_value());
  // Looking for "alias" makes sure the limit caused the failure and not a syntax error in the
  // generated text.
  EXPECT_THAT(value.error().message(), HasSubstr("alias"));
  auto file = parse_openapi(bomb, std::string_view("openapi.yaml"));
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().message(), "invalid openapi yaml");

  // A few shared anchors, as real documents use them, stay well within the budget.
  auto small = read_yaml_value("base: &b {x: 1, y: [1, 2]}\nuse1: *b\nuse2: *b\n");
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ((*small)["use2"]["y"][1], 2);
}

}  // namespace
}  // namespace vy
