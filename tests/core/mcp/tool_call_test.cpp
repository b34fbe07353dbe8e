/*
 * Checks the way of a tool call from a model's reply to a ToolCall and back to message text. The
 * first tests read calls from JSON that is already parsed and fix the exact fault texts. The later
 * ones find a call in free text with extract_tool_call, or demand that the text be nothing but the
 * call with parse_tool_call_json. The formatting tests then fix the output bytes, and the last
 * test joins both directions in a round trip.
 */
#include "core/mcp/tool_call.h"

#include <gtest/gtest.h>

#include "core/support/json.h"

namespace vy {
namespace {

using nlohmann::ordered_json;

// The object form ignores unknown keys such as x and takes its fields in any order. The array form
// goes by position, name first. Arguments keep the order in which they were written, b before a,
// which the text comparison would show if it changed.
TEST(ToolCallFromJson, ReadsObjectAndArrayForms) {
  auto object =
      tool_call_from_json(ordered_json::parse(R"({"x":1,"args":{"b":1,"a":2},"name":"f"})"));
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(object->name, "f");
  EXPECT_EQ(object->args.dump(), R"({"b":1,"a":2})");

  auto array = tool_call_from_json(ordered_json::parse(R"(["g",null])"));
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->name, "g");
  // An explicit null is a valid value for args; only a missing field is a fault, as the next test
  // shows.
  EXPECT_TRUE(array->args.is_null());
}

// The name is looked for first, so an empty object reports name and not args. For arrays the
// length decides: one element is too short for the struct, three are too many.
TEST(ToolCallFromJson, FaultTexts) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({})", "missing field `name`"},
      {R"({"name":"f"})", "missing field `args`"},
      {R"({"args":1})", "missing field `name`"},
      {R"({"name":null,"args":1})", "invalid type: null, expected a string"},
      {R"({"name":42,"args":1})", "invalid type: integer `42`, expected a string"},
      {R"(["f"])", "invalid length 1, expected struct ToolCall with 2 elements"},
      {R"(["f",1,2])", "invalid length 3, expected fewer elements in array"},
      {R"("f")", "invalid type: string \"f\", expected struct ToolCall"},
  };
  for (const auto& c : cases) {
    auto call = tool_call_from_json(ordered_json::parse(c.json));
    // Ends the test when a faulty input is accepted, since there would be no error to read below.
    ASSERT_FALSE(call) << c.json;
    EXPECT_EQ(call.error().message(), c.message) << c.json;
  }
}

TEST(ToolCallsFromJson, FirstFailingElementEndsTheReading) {
  EXPECT_TRUE(tool_calls_from_json(ordered_json::array())->empty());
  // The first element is valid and the second has one element instead of two. The whole list fails
  // with the second one's message, and the good call is not returned.
  auto calls = tool_calls_from_json(ordered_json::parse(R"([{"name":"a","args":1},["b"]])"));
  ASSERT_FALSE(calls);
  EXPECT_EQ(calls.error().message(), "invalid length 1, expected struct ToolCall with 2 elements");
  EXPECT_EQ(tool_calls_from_json(ordered_json::object()).error().message(),
            "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace vy

namespace vy {
namespace {

using nlohmann::ordered_json;

constexpr const char* kTreeCall =
    R"({"tool_call":{"name":"get_file_tree","args":{"max_depth":2}}})";

// Puts depth empty arrays inside one another as args: depth 2 gives [[]]. The text is always
// balanced, so a refusal can come only from the nesting. The table below accepts 100 and refuses
// 200, which places the limit somewhere between them.
std::string nested_args(int depth) {
  return R"({"tool_call":{"name":"deep","args":)" + std::string(depth, '[') +
         std::string(depth, ']') + "}}";
}

TEST(ExtractToolCall, RepliesToCallOrNone) {
  // Two rules for repeats meet here: of two separate calls in a reply the first is taken, but of a
  // key repeated inside one object the last value counts. tool_call must be a key of the outermost
  // object, so a call wrapped in "plan" is none. A missing args reads as null, while a missing or
  // non-string name makes the call invalid. So do a number too large for a double, 1e400, and a
  // lone surrogate.
  const struct {
    std::string reply;
    const char* name;  // nullptr: no call
    const char* args;  // compact
  } cases[] = {
      {R"({"tool_call":{"name":"get_file_tree"}})", "get_file_tree", "null"},
      {std::string("\n\n") + kTreeCall + "\n\n", "get_file_tree", R"({"max_depth":2})"},
      // The whole-text parse reads strings, so braces inside one do not matter there.
      {"\n"
       R"({"tool_call":{"name":"write_file","args":{"path":"a.rs","content":"fn f() }"}}})"
       "\n",
       "write_file", R"({"path":"a.rs","content":"fn f() }"})"},
      {std::string("I will list the tree first. ") + kTreeCall + " Then I read.", "get_file_tree",
       R"({"max_depth":2})"},
      {std::string("```json\n") + kTreeCall + "\n```", "get_file_tree", R"({"max_depth":2})"},
      {std::string("```\n") + kTreeCall + "\n```\n", "get_file_tree", R"({"max_depth":2})"},
      {std::string("A stray } first, then ") + kTreeCall, "get_file_tree", R"({"max_depth":2})"},
      // The scan knows nothing of strings: the block ends at the "}" inside the content.
      {R"(Writing it now: {"tool_call":{"name":"write_file","args":{"path":"a","content":"}"}}})",
       nullptr, nullptr},
      {R"({"plan":{"tool_call":{"name":"get_file_tree","args":{}}}})", nullptr, nullptr},
      {R"(Plan: {"plan":{"tool_call":{"name":"get_file_tree","args":{}}}} done)", nullptr, nullptr},
      {R"(One {"tool_call":{"name":"first","args":1}} and {"tool_call":{"name":"second","args":2}})",
       "first", "1"},
      {R"({"tool_call":{"name":42,"args":{}}})", nullptr, nullptr},
      {R"({"tool_call":{"args":{}}})", nullptr, nullptr},
      {R"({"tool_call":"get_file_tree"})", nullptr, nullptr},
      {R"({"tool_call":{"name":"read_file_excerpt","args":"text"}})", "read_file_excerpt",
       R"("text")"},
      {R"({"tool_call":{"name":" spaced ","args":[1,2]}})", " spaced ", "[1,2]"},
      {R"({"tool_call":{"name":"a","name":"b","args":1,"args":{"x":1}}})", "b", R"({"x":1})"},
      {R"({"tool_call":{"name":"a"},"tool_call":{"name":"b"}})", "b", "null"},
      {R"({"tool_call":{"name":"a","args":{"b":1,"a":2.5,"c":-3}}})", "a",
       R"({"b":1,"a":2.5,"c":-3})"},
      {"\u00a0" + std::string(kTreeCall) + "\u2003", "get_file_tree", R"({"max_depth":2})"},
      {std::string(kTreeCall) + " trailing prose", "get_file_tree", R"({"max_depth":2})"},
      // A failing top-level block hides the objects nested in it.
      {std::string("{ note: ") + kTreeCall + " }", nullptr, nullptr},
      {R"(Unclosed {"tool_call":{"name":"a","args":{}})", nullptr, nullptr},
      {R"({"tool_call":{"name":"a","args":1e400}})", nullptr, nullptr},
      {R"({"tool_call":{"name":"a","args":"\ud800"}})", nullptr, nullptr},
      {nested_args(100), "deep", nullptr},
      {nested_args(200), nullptr, nullptr},
      {"", nullptr, nullptr},
      {"No tool call here.", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto call = extract_tool_call(c.reply);
    // These rows end here, as there is no call whose name or arguments could be compared.
    if (c.name == nullptr) {
      EXPECT_FALSE(call) << c.reply;
      continue;
    }
    // The lines below dereference the call, so a missing one has to end the test.
    ASSERT_TRUE(call) << c.reply;
    EXPECT_EQ(call->name, c.name) << c.reply;
    // nullptr skips the comparison. The row nested 100 deep uses it, where only the name is of
    // interest.
    if (c.args != nullptr) {
      // Comparing the text and not the value also checks the key order and the form of numbers.
      EXPECT_EQ(json::dump_compact(call->args), c.args) << c.reply;
    }
  }
}

// Unlike extract_tool_call, this accepts no prose, no code fence and no enclosing array; only
// whitespace may surround the object. The same fenced call is found by the test above and refused
// here.
TEST(ParseToolCallJson, ReadsOnlyAWholeCallObject) {
  EXPECT_TRUE(parse_tool_call_json(std::string(" \n") + kTreeCall + "\t\n"));
  EXPECT_FALSE(parse_tool_call_json(std::string(kTreeCall) + " x"));
  EXPECT_FALSE(parse_tool_call_json(std::string("x ") + kTreeCall));
  EXPECT_FALSE(parse_tool_call_json(std::string("```json\n") + kTreeCall + "\n```"));
  EXPECT_FALSE(parse_tool_call_json(R"([{"tool_call":{"name":"a"}}])"));
}

TEST(FormatToolMessages, CompactInTheModelsKeyOrder) {
  // A call read without args is written with an explicit null, so the message always has both
  // fields.
  EXPECT_EQ(
      format_tool_call_message(*parse_tool_call_json(R"({"tool_call":{"name":"get_file_tree"}})")),
      R"({"tool_call":{"name":"get_file_tree","args":null}})");
  EXPECT_EQ(format_tool_call_message(ToolCall{"f", ordered_json::parse(R"({"b":1,"a":2})")}),
            R"({"tool_call":{"name":"f","args":{"b":1,"a":2}}})");
  EXPECT_EQ(
      format_tool_call_message(ToolCall{
          "read_file_excerpt", ordered_json::parse(R"({"path":"src/main.rs","start_line":1})")}),
      R"({"tool_call":{"name":"read_file_excerpt","args":{"path":"src/main.rs","start_line":1}}})");
  // Number and text forms are kept: 1.0 does not shrink to 1, é stays as it is, and the line break
  // and the quotes are escaped again.
  EXPECT_EQ(
      format_tool_call_message(ToolCall{"f", ordered_json::parse(R"({"x":1.0,"t":"é\n\"q\""})")}),
      R"({"tool_call":{"name":"f","args":{"x":1.0,"t":"é\n\"q\""}}})");

  // With std::nullopt the data key is left out altogether. An empty stderr is still written.
  ToolResult result{"git_status", true, "clean", "", std::nullopt};
  EXPECT_EQ(format_tool_result_message(result),
            R"({"tool_result":{"name":"git_status","success":true,"stdout":"clean","stderr":""}})");
  // This fills the optional with a JSON null, which is not the same as leaving it unset: the key
  // now appears as "data":null.
  result.data = nullptr;
  EXPECT_EQ(
      format_tool_result_message(result),
      R"({"tool_result":{"name":"git_status","success":true,"stdout":"clean","stderr":"","data":null}})");
  result = ToolResult{
      "read_file_excerpt", false, "", "parent traversal is not allowed",
      ordered_json::parse(R"({"reason":"tool_execution_failed","tool":"read_file_excerpt"})")};
  EXPECT_EQ(format_tool_result_message(result),
            R"({"tool_result":{"name":"read_file_excerpt","success":false,"stdout":"",)"
            R"("stderr":"parent traversal is not allowed",)"
            R"("data":{"reason":"tool_execution_failed","tool":"read_file_excerpt"}}})");
}

// Takes each reply through extract, format and parse, with values that a careless writer would
// alter: a small exponent, a control character, a non-ASCII name and a negative zero.
TEST(FormatToolMessages, FoundCallsComeBackUnchanged) {
  for (const char* reply :
       {R"(Go {"tool_call":{"name":"a","args":{"z":[1,-2,3.25e-7,"\u0001"],"y":{}}}})",
        R"({"tool_call":{"name":"b","args":null}})", R"({"tool_call":{"name":"ü","args":-0.0}})"}) {
    const auto call = extract_tool_call(reply);
    ASSERT_TRUE(call) << reply;
    const std::string message = format_tool_call_message(*call);
    const auto again = parse_tool_call_json(message);
    ASSERT_TRUE(again) << message;
    EXPECT_EQ(*again, *call) << message;
    // Needed beside the comparison of values, because -0.0 equals 0.0 as a number; only the text
    // shows whether the sign was kept.
    EXPECT_EQ(format_tool_call_message(*again), message);
  }
}

}  // namespace
}  // namespace vy
