/*
 * Checks how JSON is dug out of a model's reply and turned into edit or plan answers. Extraction
 * from plain text is tested alone first; the edit and plan parsers are then given both the reply
 * text and the raw response body, where the answer may sit at some depth. Tables of cases hold
 * input and expected text, with errors compared by message, so one loop covers success and
 * failure. The last test covers the opposite direction, writing file context as JSON.
 */
#include "core/prompts/structured_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_model_server.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using test::ModelTurn;
using test::ModelWire;
using test::ScriptedModelServer;

struct ExtractCase {
  std::string name;
  std::string text;
  std::string expected;  // compact JSON, or the error text
};

// Text that is JSON as a whole is taken as it is, otherwise a code fence or the braces in the
// prose lead to the value. In the case with two objects the stretch from the first brace to the
// last is not one JSON value, so the result is an error rather than a guess between them.
TEST(StructuredReply, ExtractsOneValueFromReplyText) {
  // Nesting is limited: 127 open brackets pass and 128 are refused. A repeated member keeps its
  // first place but takes its last value, so a is 3 and still comes before b.
  const std::vector<ExtractCase> cases = {
      {"blank", " \n\t ", std::string(kEmptyPayload)},
      {"whole object", R"( {"a":1} )", R"({"a":1})"},
      {"whole string", R"("x")", R"("x")"},
      {"fence json", "Here:\n```json\n{\"a\":1}\n```\nbye", R"({"a":1})"},
      {"fence JSON", "```JSON\r\n[1,2]```", "[1,2]"},
      {"fence Json is not a tag", "```Json\n{\"a\":2}\n```", R"({"a":2})"},
      {"unclosed fence", "```json\n{\"a\":3}", R"({"a":3})"},
      {"two objects", R"(x {"a":1} {"b":2} y)", std::string(kNoStructuredJson)},
      {"first fence wins", "```\n{\"a\":1}\n``` {\"b\":2} {\"c\":3}", R"({"a":1})"},
      {"array before object", R"(see [1] then {"a":1})", R"({"a":1})"},
      {"brace before open", "} then {", std::string(kNoStructuredJson)},
      {"repeated member", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"128 deep", std::string(128, '[') + std::string(128, ']'), std::string(kNoStructuredJson)},
      {"127 deep", std::string(127, '[') + std::string(127, ']'),
       std::string(127, '[') + std::string(127, ']')},
  };
  for (const ExtractCase& c : cases) {
    auto value = extract_structured_json(c.text);
    EXPECT_EQ(value ? value->dump() : value.error().message(), c.expected) << c.name;
  }
}

// A null raw leaves the text as the only source; an empty text leaves only raw.
struct EditCase {
  std::string name;
  std::string text;
  ordered_json raw;
  std::string expected;  // the summary and edit operations, or the error
};

// Flattens a reply to one line: the summary, then for each edit a bar, the path, the operation's
// number and the contents. "s|a:1:x" is summary s with one edit of a, operation 1, contents x. The
// numbers follow the enum's order, so reordering it breaks the expected texts.
std::string describe(const Result<EditReply>& reply) {
  if (!reply) return reply.error().message();
  std::string out = reply->wire.summary;
  for (const FileEdit& edit : reply->wire.edits) {
    out += "|" + edit.path + ":" + std::to_string(static_cast<int>(edit.operation)) + ":" +
           edit.contents;
  }
  return out;
}

// Builds the body with the scripted server's own writer, so the nesting matches the chosen wire
// format instead of being copied by hand here.
ordered_json raw_of(ModelWire wire, const std::string& content, std::string reasoning = {}) {
  return ordered_json::parse(
      ScriptedModelServer::whole_body(wire, ModelTurn::text(content, std::move(reasoning))));
}

TEST(StructuredReply, ReadsEditAnswersFromCandidatesInOrder) {
  const std::string answer = R"({"summary":"s","edits":[{"path":"a","contents":"x"}]})";
  // Counting the root as level 1, the value under l6 is at level 6, one deeper than the deepest
  // place where an answer is still found.
  ordered_json six_deep = {
      {"l2", {{"l3", {{"l4", {{"l5", {{"l6", ordered_json::parse(answer)}}}}}}}}}};
  // Candidates in raw are tried before the text, and one that does not fit is passed over rather
  // than ending the search. A missing operation becomes 1 and missing contents become empty, but
  // an explicit null for contents is refused. Operation names are case sensitive. Arrays are read
  // by position, and strings inside raw are themselves parsed as JSON and searched.
  const std::vector<EditCase> cases = {
      {"blank and null", "  ", nullptr, std::string(kInvalidStructuredPayload)},
      {"missing operation and contents", R"({"summary":"s","edits":[{"path":"a"}]})", nullptr,
       "s|a:1:"},
      {"array forms", R"(["s",[["a"],["b","delete"],["c",{"create":null},"t"]]])", nullptr,
       "s|a:1:|b:2:|c:0:t"},
      {"bad operations", R"({"summary":"s","edits":[{"path":"a","operation":"Update"}]})", nullptr,
       std::string(kInvalidStructuredPayload)},
      {"operation object with value",
       R"({"summary":"s","edits":[{"path":"a","operation":{"delete":{}}}]})", nullptr,
       std::string(kInvalidStructuredPayload)},
      {"null contents", R"({"summary":"s","edits":[{"path":"a","contents":null}]})", nullptr,
       std::string(kInvalidStructuredPayload)},
      {"extra members", R"({"summary":"s","why":1,"edits":[{"path":"a","reason":"r"}]})", nullptr,
       "s|a:1:"},
      {"no summary", R"({"edits":[]})", nullptr, std::string(kInvalidStructuredPayload)},
      {"empty edits", R"({"summary":"s","edits":[]})", nullptr, "s"},
      {"repeated summary", R"({"summary":"a","summary":"b","edits":[]})", nullptr, "b"},
      {"content at level 5 (openai)", "", raw_of(ModelWire::DeepSeek, answer), "s|a:1:x"},
      {"content at level 3 (ollama)", "", raw_of(ModelWire::OllamaNative, answer), "s|a:1:x"},
      {"only reasoning_content", "", raw_of(ModelWire::DeepSeek, "", answer), "s|a:1:x"},
      {"six levels deep in raw", "", six_deep, std::string(kInvalidStructuredPayload)},
      {"six deep, text holds it", answer, six_deep, "s|a:1:x"},
      {"raw comes first", R"({"summary":"text","edits":[]})", raw_of(ModelWire::DeepSeek, answer),
       "s|a:1:x"},
      {"bad raw, good text", answer, ordered_json{{"content", "not json"}}, "s|a:1:x"},
      {"a member of the JSON text in a string", "",
       ordered_json{{"message",
                     {{"content", ordered_json{{"result", ordered_json::parse(answer)}}.dump()}}}},
       "s|a:1:x"},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(describe(parse_edit_response(c.text, c.raw)), c.expected) << c.name;
  }
}

TEST(StructuredReply, ReadsPlansWithExactFieldTypes) {
  auto plan = parse_plan_response(
      "Plan:\n```json\n{\"summary\":\"p\",\"files\":[\"a\"],\"steps\":[],\"tests\":[\"t\"]}\n```",
      nullptr);
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->wire, (PlanResponseWire{"p", {"a"}, {}, {"t"}}));
  // The reply also keeps the JSON it was read from, with members in their original order.
  EXPECT_EQ(plan->value.dump(), R"({"summary":"p","files":["a"],"steps":[],"tests":["t"]})");
  // A number is not converted to a string, so one wrong element fails the whole plan.
  EXPECT_FALSE(
      parse_plan_response(R"({"summary":"p","files":[1],"steps":[],"tests":[]})", nullptr));
  // The positional form needs all four fields; here tests is absent.
  EXPECT_FALSE(parse_plan_response(R"(["p",[],[]])", nullptr));
}

TEST(StructuredReply, WritesFileContextWithTheCutMarked) {
  std::string out;
  ASSERT_TRUE(file_context_entry_to_json({"a\"b", "x\ty\nё", false}, out));
  EXPECT_EQ(out, "{\"path\":\"a\\\"b\",\"content\":\"x\\ty\\nё\"}");
  EXPECT_EQ(file_context_json({}), "[]");
  // The mark goes inside the content string, straight after the kept text, so the output stays
  // valid JSON. Empty content that was not cut gets no mark.
  EXPECT_EQ(
      file_context_json({{"a", "12", true}, {"b", "", false}}),
      "[{\"path\":\"a\",\"content\":\"12\u2026[truncated]\"},{\"path\":\"b\",\"content\":\"\"}]");
}

}  // namespace
}  // namespace vy
