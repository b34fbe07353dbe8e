#include "core/mcp/tool_call.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

using nlohmann::ordered_json;

TEST(ToolCallFromJson, ReadsObjectAndArrayForms) {
  auto object =
      tool_call_from_json(ordered_json::parse(R"({"x":1,"args":{"b":1,"a":2},"name":"f"})"));
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(object->name, "f");
  EXPECT_EQ(object->args.dump(), R"({"b":1,"a":2})");

  auto array = tool_call_from_json(ordered_json::parse(R"(["g",null])"));
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->name, "g");
  EXPECT_TRUE(array->args.is_null());
}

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
    ASSERT_FALSE(call) << c.json;
    EXPECT_EQ(call.error().message(), c.message) << c.json;
  }
}

TEST(ToolCallsFromJson, FirstFailingElementEndsTheReading) {
  EXPECT_TRUE(tool_calls_from_json(ordered_json::array())->empty());
  auto calls = tool_calls_from_json(ordered_json::parse(R"([{"name":"a","args":1},["b"]])"));
  ASSERT_FALSE(calls);
  EXPECT_EQ(calls.error().message(), "invalid length 1, expected struct ToolCall with 2 elements");
  EXPECT_EQ(tool_calls_from_json(ordered_json::object()).error().message(),
            "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace vy
