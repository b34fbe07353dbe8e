/*
 * Checks the exact text written for numbers, strings and whole JSON values. The number formatters
 * are tested alone first, then inside dumps, where floats made by json_f32 have to keep their
 * short form. The last test feeds compact and pretty dumps to the reader and expects the same
 * value back.
 */
#include "core/support/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"

namespace vy::json {
namespace {

TEST(JsonWrite, FormatsFloatsInShortestForm) {
  EXPECT_EQ(format_f32(0.2f), "0.2");
  EXPECT_EQ(format_f32(1.0f), "1");
  // The sum is printed with the fewest digits that give the same float again, hence 0.3.
  EXPECT_EQ(format_f32(0.1f + 0.2f), "0.3");
  EXPECT_EQ(format_f32(1e20f), "1e+20");
  EXPECT_EQ(json_number_f32(0.2f), "0.2");
  EXPECT_EQ(json_number_f32(0.7f), "0.7");
  EXPECT_EQ(json_number_f32(1.0f), "1.0");
  // The two widths switch to an exponent at different points: 1e-6 is written out for a float but
  // stays 1e-6 for a double.
  EXPECT_EQ(json_number_f32(1e-6f), "0.000001");
  EXPECT_EQ(json_number_f32(1e-7f), "1e-7");
  EXPECT_EQ(json_number_f32(3.4028235e38f), "3.4028235e38");

  // Whole numbers keep a ".0" so that they read back as floats. JSON has no NaN or infinity, so
  // both become null.
  const std::vector<std::pair<double, std::string>> doubles{
      {0.1, "0.1"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : doubles) EXPECT_EQ(json_number_f64(value), text) << text;
}

TEST(JsonWrite, KeepsF32ShortestFormInDumps) {
  OrderedJson object;
  // Plain widening to double would print 0.20000000298023224.
  object["temperature"] = json_f32(0.2f);
  object["top_p"] = json_f32(0.95f);
  object["ratio"] = 0.5;
  EXPECT_EQ(dump_compact(object), R"({"temperature":0.2,"top_p":0.95,"ratio":0.5})");
  EXPECT_EQ(dump_compact(json_f32(123456792.0f)),
            "123456790.0");  // shortest digits, not every digit
  EXPECT_EQ(dump_compact(json_f32(-1.5e-7f)), "-1.5e-7");
  EXPECT_TRUE(json_f32(std::numeric_limits<float>::infinity()).is_null());
}

TEST(JsonWrite, DumpsCompactAndPrettyWithHouseEscaping) {
  OrderedJson value;
  value["text"] = "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f Привет 😀";
  value["n"] = -3;
  value["u"] = 18446744073709551615u;
  value["empty_list"] = OrderedJson::array();
  value["empty_map"] = OrderedJson::object();
  value["list"] = {1, true, nullptr};
  // The byte 0xFF is not valid UTF-8. The dump writes U+FFFD in its place and does not fail.
  value["bad"] = std::string("a\xFF");
  EXPECT_EQ(
      dump_compact(value),
      R"({"text":"q\"b\\s/\b\f\n\r\t\u0001\u001f)"
      "\x7f Привет 😀"
      R"(","n":-3,"u":18446744073709551615,"empty_list":[],"empty_map":{},"list":[1,true,null],)"
      R"("bad":"a)"
      "\uFFFD\"}");

  OrderedJson nested;
  nested["a"] = {1, {{"b", OrderedJson::array()}}};
  nested["c"] = OrderedJson::object();
  EXPECT_EQ(dump_pretty(nested),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": []\n    }\n  ],\n  \"c\": {}\n}");
  EXPECT_EQ(dump_pretty(OrderedJson::array()), "[]");
  EXPECT_EQ(dump_compact(OrderedJson("x")), "\"x\"");
  EXPECT_EQ(json_quote("C:\\dir \"q\"\n"), R"("C:\\dir \"q\"\n")");
}

TEST(JsonWrite, DumpReadsBackEqual) {
  OrderedJson value = OrderedJson::parse(R"({"z":[1,-2,2.5,"x\u0000y",{"k":null}],"a":false})");
  auto back = read_value_text<OrderedJson>(dump_compact(value));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, value);
  // Under == the numbers 2 and 2.0 are equal, but their dumps differ, so this also catches a
  // changed number kind.
  EXPECT_EQ(dump_compact(*back), dump_compact(value));
  auto pretty_back = read_value_text<OrderedJson>(dump_pretty(value));
  ASSERT_TRUE(pretty_back);
  EXPECT_EQ(*pretty_back, value);
}

}  // namespace
}  // namespace vy::json
