/*
 * Checks how JSON text becomes typed values and how faults are worded, in two modes. The read_json
 * overloads describe the test structs through Record, and value_error and text_error turn a read
 * into "ok" or its message for the tables to compare. Value mode parses the whole text before a
 * record sees it, so a syntax error wins and record faults carry no position. Text mode reports
 * the fault that reading reaches first, with its line and column. The last tests call
 * parse_document directly, for syntax errors and for the nodes that records are read from.
 */
#include "core/support/json_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vy::json {
namespace {

struct ToolCall {
  std::string name;
  nlohmann::ordered_json args;
};

// The order of the fields matters twice: the first one absent is the one named as missing, and in
// the array form it gives the positions, so ["n", null] puts "n" in name and null in args.
Status read_json(const Node& node, ToolCall& out, const Reader& reader) {
  return Record("ToolCall").field("name", out.name).field("args", out.args).read(node, reader);
}

enum class Color { Red, Green, Blue };
// The order here is the order in which an unknown variant's message lists the choices. Names match
// by exact case, so "Red" is refused.
constexpr std::array<Variant<Color>, 3> kColors{
    {{"red", Color::Red}, {"green", Color::Green}, {"blue", Color::Blue}}};

struct Sample {
  std::uint64_t count = 0;
  std::uint32_t small = 0;
  std::int64_t delta = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  Color color = Color::Red;
};

// In the object form, note, tags and color may all be left out. The array form is stricter about
// note: [1,2,3,true] fails with length 4, while [1,2,3,true,null] passes, because only the two
// fields with defaults may be cut from the end.
Status read_json(const Node& node, Sample& out, const Reader& reader) {
  return Record("Sample")
      .field("count", out.count)
      .field("small", out.small)
      .field("delta", out.delta)
      .field("flag", out.flag)
      .field("note", out.note)
      .field_or_default("tags", out.tags)
      .field_with("color", Presence::Default,
                  [&out](const Node& value, const Reader& r) {
                    // The enum is read through its name table, which a plain field call has no
                    // place for. The captured out belongs to the caller and outlives the whole
                    // chain.
                    return read_variant(value, out.color, kColors, r);
                  })
      .read(node, reader);
}

struct Strict {
  std::string a;
  std::string b;
};

// An unknown key is a fault here, whereas the other two records skip it. The message lists the
// fields in the order given.
Status read_json(const Node& node, Strict& out, const Reader& reader) {
  return Record("Strict")
      .field("a", out.a)
      .field("b", out.b)
      .deny_unknown_fields()
      .read(node, reader);
}

// Runs a read in value mode and gives "ok" or the message, so good and bad input can share one
// table. T has to be named by the caller, as nothing in the arguments tells it.
template <typename T>
std::string value_error(std::string_view text) {
  auto result = read_value_text<T>(text);
  return result ? "ok" : result.error().message();
}

// The same for text mode, whose messages end in a position.
template <typename T>
std::string text_error(std::string_view text) {
  auto result = read_text<T>(text);
  return result ? "ok" : result.error().message();
}

TEST(JsonReader, WordsRecordFaultsInValueMode) {
  // A number's kind follows its spelling: 1e3 is whole but has an exponent, so it is found as
  // floating point `1000.0`. The two length faults differ in wording: too few elements names the
  // struct and the 2 it needs, too many gives the count found and asks for fewer.
  const std::vector<std::pair<std::string, std::string>> tool_calls{
      {R"({"args":1})", "missing field `name`"},
      {R"({"name":"x"})", "missing field `args`"},
      {R"({"name":null,"args":1})", "invalid type: null, expected a string"},
      {R"({"name":5,"args":1})", "invalid type: integer `5`, expected a string"},
      {R"({"name":-5,"args":1})", "invalid type: integer `-5`, expected a string"},
      {R"({"name":1.5,"args":1})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"name":1e3,"args":1})", "invalid type: floating point `1000.0`, expected a string"},
      {R"({"name":true,"args":1})", "invalid type: boolean `true`, expected a string"},
      {R"({"name":[],"args":1})", "invalid type: sequence, expected a string"},
      {R"({"name":{},"args":1})", "invalid type: map, expected a string"},
      {"5", "invalid type: integer `5`, expected struct ToolCall"},
      {R"("a\"b\\c\nd\u0001")",
       R"(invalid type: string "a\"b\\c\nd\u{1}", expected struct ToolCall)"},
      {"null", "invalid type: null, expected struct ToolCall"},
      {R"(["x"])", "invalid length 1, expected struct ToolCall with 2 elements"},
      {"[]", "invalid length 0, expected struct ToolCall with 2 elements"},
      {R"(["x",1,2])", "invalid length 3, expected fewer elements in array"},
      {R"({"name":"x","args":null,"other":{"deep":[1,{"a":2}]}})", "ok"},
      {R"(["x",{"k":1}])", "ok"},
  };
  for (const auto& [text, expected] : tool_calls)
    EXPECT_EQ(value_error<ToolCall>(text), expected) << text;

  // An integer out of range is an invalid value, a number of another kind an invalid type. So -1
  // for count is a value fault and 1.0 a type fault. 18446744073709551616 is one above the largest
  // u64, so it has already become a float and is reported as a type fault. Rows that test a later
  // field give the earlier ones good values: the lowest i64 passes as delta, and the fault named
  // is that of flag.
  const std::vector<std::pair<std::string, std::string>> samples{
      {R"({"count":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"count":1.0})", "invalid type: floating point `1.0`, expected u64"},
      {R"({"count":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"count":18446744073709551615,"small":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"count":1,"small":1,"delta":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"count":1,"small":1,"delta":-9223372036854775808,"flag":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"note":5})", "invalid type: integer `5`, expected a string"},
      {R"({"tags":{}})", "invalid type: map, expected a sequence"},
      {R"({"tags":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"color":"purple"})", "unknown variant `purple`, expected one of `red`, `green`, `blue`"},
      {R"({"color":"Red"})", "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {R"({"color":3})", "invalid type: integer `3`, expected variant identifier"},
      // The first fault in body order wins, and faults come before missing fields.
      {R"({"flag":"x","count":-1})", R"(invalid type: string "x", expected a boolean)"},
      {R"({"count":-1,"flag":"x"})", "invalid value: integer `-1`, expected u64"},
      {R"({"flag":true})", "missing field `count`"},
      {R"({"count":1,"delta":2,"flag":true})", "missing field `small`"},
      {R"({"count":1,"small":2,"delta":3,"flag":false})", "ok"},
      {"[1,2,3,true]", "invalid length 4, expected struct Sample with 7 elements"},
      {"[1,2,3,true,null]", "ok"},
      {R"([1,2,3,true,"n",["t"],"blue",4])", "invalid length 8, expected fewer elements in array"},
  };
  for (const auto& [text, expected] : samples)
    EXPECT_EQ(value_error<Sample>(text), expected) << text;

  // Field b is missing as well, but the unknown c is met while the body is read, and missing
  // fields are looked for only after that.
  EXPECT_EQ(value_error<Strict>(R"({"a":"1","c":2})"), "unknown field `c`, expected `a` or `b`");
  // The fault of the second element comes out unchanged, with no index added.
  EXPECT_EQ(value_error<std::vector<ToolCall>>(R"([{"name":"a","args":1},{"args":2}])"),
            "missing field `name`");
  EXPECT_EQ(value_error<std::vector<ToolCall>>("{}"), "invalid type: map, expected a sequence");
}

TEST(JsonReader, ReadsBothFormsAndKeepsValues) {
  // The unknown key x comes first and holds nested values, so the fields after it show that it was
  // skipped whole.
  auto sample =
      read_value_text<Sample>(R"({"x":[{}],"count":7,"small":8,"delta":-9,"flag":true,"note":null,
      "tags":["a","b"],"color":"green"})");
  ASSERT_TRUE(sample) << sample.error().message();
  EXPECT_EQ(sample->count, 7u);
  EXPECT_EQ(sample->small, 8u);
  EXPECT_EQ(sample->delta, -9);
  EXPECT_TRUE(sample->flag);
  // An explicit null leaves the optional empty, just as an absent key would.
  EXPECT_FALSE(sample->note);
  EXPECT_EQ(sample->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sample->color, Color::Green);

  // All seven elements are given, in the order of the field calls, so the two fields with defaults
  // are read from their positions too.
  auto array = read_value_text<Sample>(R"([1,2,3,false,"n",["t"],"blue"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->note, "n");
  EXPECT_EQ(array->color, Color::Blue);
  // The table also works backwards, from the enum value to its name.
  EXPECT_EQ(variant_name(kColors, array->color), "blue");

  // A repeated key keeps its last value at its first position, in records and in free JSON values.
  auto call = read_value_text<ToolCall>(R"({"name":"a","args":{"z":1,"y":2,"z":3},"name":"b"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "b");
  EXPECT_EQ(call->args.dump(), R"({"z":3,"y":2})");

  // This entry takes a JSON value that is already parsed. The null counts as present, so args
  // becomes null and is not reported as missing.
  auto from_value = read_value<ToolCall>(nlohmann::ordered_json::parse(R"(["n", null])"));
  ASSERT_TRUE(from_value);
  EXPECT_EQ(from_value->name, "n");
  EXPECT_TRUE(from_value->args.is_null());
}

TEST(JsonReader, LargeObjectsWithRepeatedKeysCollapseInOrder) {
  // 40,000 members where every tenth repeats the key five members back: the first position and
  // the last value win, in a map and in a free JSON value alike.
  std::string text = "{";
  std::map<std::string, std::string> expected;
  std::vector<std::string> order;
  for (int i = 0; i < 40'000; ++i) {
    // At i = 9 the key is k4 again, so k4 ends with v9 but stays between k3 and k5, and k9 never
    // appears.
    const std::string key = "k" + std::to_string(i % 10 == 9 ? i - 5 : i);
    const std::string value = "v" + std::to_string(i);
    text += (i ? "," : "") + ("\"" + key + "\":\"" + value + "\"");
    // This has to come before the assignment below, which would make the key look already seen.
    // The result is 36,000 keys in order of first appearance.
    if (!expected.contains(key)) order.push_back(key);
    expected[key] = value;
  }
  text += "}";
  auto map = read_value_text<std::map<std::string, std::string>>(text);
  ASSERT_TRUE(map);
  // std::map sorts its keys, so this proves the last values only. The order is checked on the free
  // value below.
  EXPECT_EQ(*map, expected);
  auto free = read_value_text<nlohmann::ordered_json>(text);
  ASSERT_TRUE(free);
  // Stops the test when the sizes differ, which keeps order[at] in range inside the loop.
  ASSERT_EQ(free->size(), order.size());
  size_t at = 0;
  for (const auto& [key, value] : free->items()) {
    ASSERT_EQ(key, order[at]);
    EXPECT_EQ(value, expected[key]);
    ++at;
  }
}

TEST(JsonReader, TextModeAddsPositionsAndRejectsDuplicates) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"name":"a","name":"b","args":1})", "duplicate field `name` at line 1 column 18"},
      {R"({"args":1})", "missing field `name` at line 1 column 10"},
      {R"({"name":5,"args":1})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {"{\n  \"name\": null\n}", "invalid type: null, expected a string at line 2 column 14"},
      {R"({"name": [1], "args":1})",
       "invalid type: sequence, expected a string at line 1 column 9"},
      {R"(["x"])", "invalid length 1, expected struct ToolCall with 2 elements at line 1 column 5"},
      {R"(["x",1,2])", "trailing characters at line 1 column 8"},
      {R"({"name":"a","args":1} x)", "trailing characters at line 1 column 23"},
      // A record fault comes before what follows the value.
      {R"({"name":5,"args":1} x)",
       "invalid type: integer `5`, expected a string at line 1 column 9"},
      // Repeated keys inside free JSON values and skipped values are no fault.
      {R"({"name":"a","args":{"k":1,"k":2},"x":{"d":1,"d":2}})", "ok"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(text_error<ToolCall>(text), expected) << text;
  // Column 28 is the closing quote of "pink". The fault is met in the body, so it comes before the
  // missing small.
  EXPECT_EQ(text_error<Sample>(R"({"count": 1, "color": "pink"})"),
            "unknown variant `pink`, expected one of `red`, `green`, `blue` at line 1 column 28");
}

TEST(JsonReader, TextModeMeetsSyntaxErrorsWhereReadingReachesThem) {
  // Each text breaks off or goes wrong near its end. A wrong kind is known from the first
  // character, so [tru is refused as a sequence before its broken element is looked at. An EOF is
  // placed at the last character present. After two elements a ToolCall is full, so the comma at
  // column 7 of ["x",1, is already a trailing character, while ["x", still waits for a value.
  const std::vector<std::pair<std::string, std::string>> cases{
      // A record fault before the break wins.
      {R"({"name":5,"args":1)", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":[tru)", "invalid type: sequence, expected a string at line 1 column 8"},
      {R"({"name":"a","args":1,"name":"b)", "duplicate field `name` at line 1 column 27"},
      {R"([5,)", "invalid type: integer `5`, expected a string at line 1 column 2"},
      // Otherwise the syntax error, also inside skipped and free values.
      {R"({"name":"a","args":[1,2)", "EOF while parsing a list at line 1 column 23"},
      {R"({"name":"a","args":1,"x":"abc)", "EOF while parsing a string at line 1 column 29"},
      {R"({"name":tru)", "EOF while parsing a value at line 1 column 11"},
      {R"({"name":"a")", "EOF while parsing an object at line 1 column 11"},
      {R"(["x",1)", "EOF while parsing a list at line 1 column 6"},
      {R"(["x",1 x)", "trailing characters at line 1 column 8"},
      {R"(["x",1,)", "trailing characters at line 1 column 7"},
      {R"(["x",)", "EOF while parsing a value at line 1 column 5"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(text_error<ToolCall>(text), expected) << text;
  // The first element takes columns 2 to 22 and reads well. The 5 at column 24 is refused before
  // the cut after it is reached.
  EXPECT_EQ(text_error<std::vector<ToolCall>>(R"([{"name":"a","args":1},5,)"),
            "invalid type: integer `5`, expected struct ToolCall at line 1 column 24");
  // The letters nul could still become null, so the optional field reports the end of the text and
  // not a wrong type.
  EXPECT_EQ(text_error<Sample>(R"({"count":1,"small":1,"delta":1,"flag":true,"note":nul)"),
            "EOF while parsing a value at line 1 column 53");
  // Faults that only reading meets: skipped values may hold them.
  const std::vector<std::pair<std::string, std::string>> deferred{
      {R"({"x":1e999,"x2":"\ud800","name":"a","args":1})", "ok"},
      {R"({"name":"a","args":[1,2e99999999999]})", "number out of range at line 1 column 34"},
      {R"({"name":"a","args":1e999})", "number out of range at line 1 column 24"},
      {R"({"name":"\ud800","args":1})", "unexpected end of hex escape at line 1 column 16"},
      {R"({"\ud800":1,"name":"a","args":1})", "unexpected end of hex escape at line 1 column 9"},
      {R"({"name":"a","args":[0e99999999999,1e-99999999999]})", "ok"},
  };
  // Size alone does not put an exponent out of range: 0e99999999999 is zero and 1e-99999999999
  // shrinks to zero, so both are read, while 1e999 is too large for a double.
  for (const auto& [text, expected] : deferred)
    EXPECT_EQ(text_error<ToolCall>(text), expected) << text;
  // The same number under a skipped key passes in text mode. Here it is decoded before the record
  // can skip it, and as a fault of the parse it carries a position, column 10 being its last
  // digit.
  EXPECT_EQ(value_error<ToolCall>(R"({"x":1e999,"name":"a","args":1})"),
            "number out of range at line 1 column 10");
  // Value mode parses the whole text first.
  EXPECT_EQ(value_error<ToolCall>(R"({"name":5,"args":1)"),
            "EOF while parsing an object at line 1 column 18");
}

TEST(JsonReader, WordsSyntaxErrors) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {std::string(200, '[') + std::string(200, ']'),
       "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& [text, expected] : cases) {
    auto document = parse_document(text);
    // The error may be read only from a failed result, so a text that parses by mistake must end
    // the test here.
    ASSERT_FALSE(document) << text;
    EXPECT_EQ(document.error().message(), expected) << text;
  }
  // 127 levels is the deepest nesting accepted; the table above fails on the 128th bracket.
  EXPECT_TRUE(parse_document(std::string(127, '[') + std::string(127, ']')));
  // Too small is no fault, unlike too large: 1e-400 is below the smallest double and becomes 0.0,
  // while 1e400 is refused.
  auto tiny = parse_document("1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->root.float_value, 0.0);
}

TEST(JsonReader, ClassifiesNumbersAndDecodesStrings) {
  auto document = parse_document(
      R"([0, -0, 18446744073709551615, -9223372036854775808, 2.5e1, "\u00e9\ud83d\ude00\/"])");
  ASSERT_TRUE(document);
  // This refers into the document, which has to stay alive for the checks below.
  const auto& items = document->root.items;
  EXPECT_EQ(items[0].kind, Node::Kind::Unsigned);
  EXPECT_EQ(items[1].kind, Node::Kind::Float);  // -0 is a float to our peers
  // The wording keeps the sign of zero, which a comparison with 0.0 would not show.
  EXPECT_EQ(found_wording(items[1]), "floating point `-0.0`");
  EXPECT_EQ(items[2].unsigned_value, 18446744073709551615u);
  // The lowest i64 still fits a signed integer and does not fall back to a float.
  EXPECT_EQ(items[3].kind, Node::Kind::Signed);
  EXPECT_EQ(found_wording(items[4]), "floating point `25.0`");
  EXPECT_EQ(items[5].text, "\u00e9\U0001F600/");
}

}  // namespace
}  // namespace vy::json
