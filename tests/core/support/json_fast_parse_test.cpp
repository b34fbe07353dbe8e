// The event payload reader gives exactly what nlohmann's parser gives, and reads the common shapes
// itself.
#include "core/support/json_fast_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vy::json {
namespace {

using nlohmann::ordered_json;

// Equal kinds all the way down (1 and 1u differ here), member order included.
bool same_exactly(const ordered_json& a, const ordered_json& b) {
  // nlohmann's own == compares numbers by value, so 1 and 1.0 would pass as equal. Checking the
  // kind first makes such a pair differ, and from here on a and b share one kind.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // The sizes are equal by now, so y needs no end check of its own. Keys are compared in step,
    // which makes {"a":1,"b":2} and {"b":2,"a":1} differ.
    for (auto x = a.items().begin(), y = b.items().begin(); x != a.items().end(); ++x, ++y) {
      if (x.key() != y.key() || !same_exactly(x.value(), y.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_exactly(a[i], b[i])) return false;
    }
    return true;
  }
  // A discarded value is not equal even to itself under ==, so two refused texts have to be
  // matched by kind alone.
  return a.is_discarded() || a == b;
}

void expect_as_nlohmann(const std::string& text) {
  const ordered_json theirs = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  const ordered_json ours = parse_ordered_json_or_discarded(text);
  EXPECT_TRUE(same_exactly(ours, theirs))
      << text << "\n ours:   " << (ours.is_discarded() ? "<discarded>" : ours.dump())
      << "\n theirs: " << (theirs.is_discarded() ? "<discarded>" : theirs.dump());
}

// nested(2) gives [[1]], so depth counts the brackets and not the number inside.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + "1" +
         std::string(static_cast<std::size_t>(depth), ']');
}

std::string object_of(int members) {
  std::string text = "{";
  for (int i = 0; i < members; ++i) {
    // Only the first member goes without a comma: object_of(2) gives {"k0":0,"k1":1}, with no key
    // repeated.
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

TEST(JsonFastParse, CommonShapesAreReadInOnePassAsNlohmannReadsThem) {
  const std::vector<std::string> cases = {
      R"({"id":"4f1c","object":"chat.completion.chunk","created":1718000000,"choices":[{"index":0,)"
      R"("delta":{"content":"Сначала 🚀"},"logprobs":null,"finish_reason":null}]})",
      " \t\r\n{ \"a\" : [ 1 , -2 , true , false , null , \"x\" , { } , [ ] ] } \n",
      R"("plain")",
      R"("esc \" \\ \/ \b \f \n \r \t")",
      R"("\u0421\u043d \ud83d\ude80 \u0000 \u00e9\u00E9")",
      "\"raw \xC2\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \x7F\"",
      "0",
      "-0",
      "42",
      "-7",
      "999999999999999999",
      "-999999999999999999",
      "[]",
      "{}",
      nested(64),
      object_of(64),
      R"({"b":1,"a":2})",
  };
  for (const std::string& text : cases) {
    ordered_json value;
    // The true result has to be checked on its own. The comparison on the next line would also
    // hold if the text had been left to nlohmann.
    EXPECT_TRUE(read_common_json_shapes(text, value)) << text;
    expect_as_nlohmann(text);
  }
  // Non-negative integers are unsigned, negative ones signed, as nlohmann has them.
  EXPECT_TRUE(parse_ordered_json_or_discarded("42").is_number_unsigned());
  // is_number_integer holds for signed and unsigned numbers alike, so the check after it is what
  // proves that -0 is kept as signed.
  EXPECT_TRUE(parse_ordered_json_or_discarded("-0").is_number_integer());
  EXPECT_FALSE(parse_ordered_json_or_discarded("-0").is_number_unsigned());
}

TEST(JsonFastParse, EverythingElseIsNlohmannsVerdict) {
  // Several rows sit one step past a row of the table above: 19 digits against 18, 65 levels
  // against 64, 65 members against 64. The last row states its length of 7 because the NUL inside
  // it would otherwise end the string.
  const std::vector<std::string> cases = {
      // Values nlohmann reads and the one pass leaves to it.
      "1.5",
      "-2e3",
      "1E+2",
      "1234567890123456789",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      R"({"a":1,"a":2,"b":3})",
      nested(65),
      object_of(65),
      "\xEF\xBB\xBF{}",
      // Faults.
      "",
      "  ",
      "nul",
      "nullx",
      "tru",
      "01",
      "-",
      "-01",
      "+1",
      ".5",
      "1.",
      R"({"a":1,})",
      R"([1,])",
      R"({"a" 1})",
      R"({a:1})",
      "{\"a\":1}}",
      "[1 2]",
      "\"unterminated",
      "\"tab\there\"",
      "\"nul\x01\"",
      R"("\x")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\ud83d")",
      R"("\ud83dx")",
      R"("\ud83d\u0041")",
      R"("\ude80")",
      "\"\xC0\x80\"",
      "\"\xC1\xBF\"",
      "\"\xE0\x80\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF0\x80\x80\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\x80\"",
      "\"\xE2\x82\"",
      "{\"a\":1} // comment",
      std::string("[1,\0 2]", 7),
  };
  for (const std::string& text : cases) {
    ordered_json value;
    EXPECT_FALSE(read_common_json_shapes(text, value)) << text;
    expect_as_nlohmann(text);
  }
}

// A read given up half-way leaves nothing that a later read would pick up.
TEST(JsonFastParse, AnAbandonedReadLeavesNoPieces) {
  // One value serves both reads. The first breaks off after "c": with the whole list under "a"
  // already read, and the second must give x alone.
  ordered_json value;
  EXPECT_FALSE(read_common_json_shapes(R"({"a":[1,{"b":2},3],"c":)", value));
  ASSERT_TRUE(read_common_json_shapes(R"({"x":[4]})", value));
  EXPECT_EQ(value.dump(), R"({"x":[4]})");
}

}  // namespace
}  // namespace vy::json
