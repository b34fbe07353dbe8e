/*
 * Checks the JSON text form of the key-value store in both directions: parse_persisted_kv turns
 * text into string entries or an error with a message, and serialize_persisted_kv turns entries
 * into indented text. One table fixes which texts are accepted and how refusals are worded, and
 * the next test fixes the exact bytes written. The last two feed the writer's output back to the
 * parser: valid UTF-8 must return unchanged, while broken UTF-8 is replaced on writing, because
 * the parser would refuse it.
 */
#include "app/state/kv_format.h"

#include <gtest/gtest.h>

#include <map>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

using Entries = std::map<std::string, std::string>;

// The entries member decides which half of the check runs: with a map the parse must succeed and
// error_part is not looked at, with nullopt the parse must fail.
struct FileCase {
  const char* name;
  std::string text;
  std::optional<Entries> entries;  // nullopt: the file fails to parse
  const char* error_part = "";     // a part of the error text when it fails
};

TEST(KvFormatTest, FileContentsTable) {
  const std::vector<FileCase> cases = {
      {"empty entries", R"({"entries":{}})", Entries{}},
      {"one entry", R"({"entries":{"ide.ui.theme_mode":"dark"}})",
       Entries{{"ide.ui.theme_mode", "dark"}}},
      {"pretty form with trailing white space",
       "{\n  \"entries\": {\n    \"a\": \"b\"\n  }\n}\n\t ", Entries{{"a", "b"}}},
      {"escapes and non-ASCII", R"({"entries":{"k":"line\nnext \"q\" \u0416 \ud83d\ude00 ж"}})",
       Entries{{"k", "line\nnext \"q\" \xD0\x96 \xF0\x9F\x98\x80 \xD0\xB6"}}},
      {"other top-level members are ignored",
       R"({"version":[1,{"x":null}],"entries":{"a":"b"},"extra":true})", Entries{{"a", "b"}}},
      {"array holding the entries object", R"([{"a":"b"}])", Entries{{"a", "b"}}},
      {"repeated entry key keeps the last", R"({"entries":{"a":"1","a":"2"}})",
       Entries{{"a", "2"}}},
      {"number value fails the whole file", R"({"entries":{"a":"b","n":1}})", std::nullopt,
       "invalid type: integer `1`, expected a string"},
      {"null value", R"({"entries":{"a":null}})", std::nullopt, "expected a string"},
      {"nested object value", R"({"entries":{"a":{}}})", std::nullopt, "expected a string"},
      {"entries is not an object", R"({"entries":["a"]})", std::nullopt, "expected a map"},
      {"entries is null", R"({"entries":null})", std::nullopt, "expected a map"},
      {"missing entries", R"({"other":{}})", std::nullopt, "missing field `entries`"},
      {"entries twice", R"({"entries":{},"entries":{}})", std::nullopt,
       "duplicate field `entries`"},
      {"empty array", "[]", std::nullopt, "invalid length 0"},
      {"array with two elements", R"([{}, {}])", std::nullopt, "trailing characters"},
      {"top-level string", R"("entries")", std::nullopt, "expected struct PersistedKv"},
      {"text after the value", R"({"entries":{}} x)", std::nullopt, "trailing characters"},
      {"two values", R"({"entries":{}}{"entries":{}})", std::nullopt, "trailing characters"},
      {"truncated file", R"({"entries":{"a":"b")", std::nullopt, "EOF while parsing an object"},
      {"empty file", "", std::nullopt, "EOF while parsing a value"},
      {"invalid UTF-8 in a value", "{\"entries\":{\"a\":\"\xFF\"}}", std::nullopt,
       "invalid unicode code point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_persisted_kv(c.text);
    if (c.entries) {
      // A fatal assertion leaves the whole test, so cases after the first unexpected failure are
      // not run.
      ASSERT_TRUE(parsed) << parsed.error().message();
      // The parser returns an unordered map, so its entries are copied into the ordered type of
      // the table before the two are compared.
      EXPECT_EQ(Entries(parsed->entries.begin(), parsed->entries.end()), *c.entries);
    } else {
      ASSERT_FALSE(parsed);
      // Only a part is searched for, so the message may carry more around it, such as a position.
      EXPECT_NE(parsed.error().message().find(c.error_part), std::string::npos)
          << parsed.error().message();
      // Exception texts of nlohmann::json begin with this marker, so a message that merely passed
      // one through would fail here.
      EXPECT_EQ(parsed.error().message().find("[json.exception"), std::string::npos);
    }
  }
}

TEST(KvFormatTest, PrettyFormIsExact) {
  EXPECT_EQ(serialize_persisted_kv({}), "{\n  \"entries\": {}\n}");
  EXPECT_EQ(serialize_persisted_kv({{"ide.ui.theme_mode", "dark"}}),
            "{\n  \"entries\": {\n    \"ide.ui.theme_mode\": \"dark\"\n  }\n}");
  std::string two = serialize_persisted_kv({{"a", "1"}, {"b", "2"}});
  // An unordered map has no fixed iteration order, so either order of the two members is right.
  EXPECT_TRUE(two == "{\n  \"entries\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n}" ||
              two == "{\n  \"entries\": {\n    \"b\": \"2\",\n    \"a\": \"1\"\n  }\n}")
      << two;
}

TEST(KvFormatTest, EveryValueRoundTrips) {
  std::string all_bytes;
  // Covers 0x01 to 0x7F, 127 characters with the quote, the backslash and the control characters
  // among them. NUL has its own entry below, built with an explicit length of 3 because a plain C
  // string would end after "a".
  for (int c = 1; c < 0x80; ++c) all_bytes.push_back(static_cast<char>(c));
  std::unordered_map<std::string, std::string> entries = {
      {"json.record.v1", R"({"title":"a \"quoted\" \\ path","list":["x","y"]})"},
      {"controls", all_bytes},
      {"unicode", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80 \xE2\x81\xA8"},
      {"nul", std::string("a\0b", 3)},
      {" spaced ", ""},
  };
  auto parsed = parse_persisted_kv(serialize_persisted_kv(entries));
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->entries, entries);
}

TEST(KvFormatTest, InvalidUtf8IsWrittenAsReplacementCharacters) {
  // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that the string ends before
  // completing. Each becomes one U+FFFD (EF BF BD), so "ok" is followed by two of them.
  auto text = serialize_persisted_kv({{"k", "ok\xFF\xC3"}});
  auto parsed = parse_persisted_kv(text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->entries.at("k"), "ok\xEF\xBF\xBD\xEF\xBF\xBD");

  // Each value reads back as its lossy decoding, whatever the broken sequence.
  const std::vector<std::string> values = {
      "overlong \xC0\x80 /",           "surrogate \xED\xA0\x80 /",
      "truncated \xE2\x81 /",          "too high \xF4\x90\x80\x80 /",
      "stray continuation \x80\xBF /", "valid \xF0\x9F\x98\x80 \xE2\x81\xA8 \xD0\x96",
      "at the end \xF0\x9F\x98"};
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    auto back = parse_persisted_kv(serialize_persisted_kv({{"k", value}}));
    ASSERT_TRUE(back) << back.error().message();
    // The expected text comes from decode_utf8_lossy, so the writer must agree with it on how many
    // replacement characters a broken run yields.
    EXPECT_EQ(back->entries.at("k"), decode_utf8_lossy(value));
  }
}

}  // namespace
}  // namespace vy::app
