/*
 * Checks how three readers turn parsed JSON into chat response records, or into an exact fault
 * text. The first test sends a table of bodies through one template helper that reduces each read
 * to a string; the second looks inside accepted records for order, absent optionals and untouched
 * raw values. Both feed the readers JSON that has already been parsed, so what is tested is the
 * shape of a body and not its syntax.
 */
#include "core/llm/response_records.h"

#include <gtest/gtest.h>

#include "core/support/json.h"

namespace vy::llm {
namespace {

using nlohmann::ordered_json;

// "ok", or the fault text of reading `body` as the record.
template <auto read_record>
std::string fault(const char* body) {
  // parse throws on malformed JSON, so each body in the table has to be valid JSON of a right or
  // wrong shape.
  auto read = read_record(ordered_json::parse(body));
  return read ? "ok" : read.error().message();
}
// Each instantiation is a plain function with the same signature, whatever record its reader
// returns, so one table can hold all three.
constexpr auto openai_fault = fault<read_openai_chat_completion_response>;
constexpr auto ollama_fault = fault<read_ollama_chat_response>;
constexpr auto gateway_fault = fault<read_gateway_chat_response>;

// A record may come as an object or as an array that fills its fields by position. `[[]]` is "ok"
// because the inner array is `choices`, and `["x",{}]` gives the gateway record its content and
// raw. An array that is too short for the required fields or longer than the record is refused by
// its length. When a key is repeated the last value counts, so `choices` given as [] and then 5
// fails on the 5.
TEST(ResponseRecords, FaultTexts) {
  const struct {
    std::string (*read)(const char*);
    const char* body;
    // The first fault met in reading order: with a content of 5 in one choice and a message of 7
    // in the next, the text speaks of the 5.
    const char* text;
  } cases[] = {
      {openai_fault, R"({})", "missing field `choices`"},
      {openai_fault, R"({"choices":null})", "invalid type: null, expected a sequence"},
      {openai_fault, R"({"choices":[]})", "ok"},
      {openai_fault, R"({"choices":{}})", "invalid type: map, expected a sequence"},
      {openai_fault, R"({"choices":[{"message":null},{},{"x":1}]})", "ok"},
      {openai_fault, R"({"choices":[{"message":{"content":null,"tool_calls":[]}}]})", "ok"},
      {openai_fault, R"({"choices":[{"message":{"tool_calls":[{"id":"1","type":"function"}]}}]})",
       "missing field `function`"},
      {openai_fault,
       R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"f","arguments":{}}}]}}]})",
       "invalid type: map, expected a string"},
      {openai_fault, R"({"choices":[{"message":{"tool_calls":[{"function":{}}]}}]})",
       "missing field `name`"},
      {openai_fault, R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"f"}}]}}]})",
       "missing field `arguments`"},
      {openai_fault, R"({"choices":[{"message":{"tool_calls":[{"function":null}]}}]})",
       "invalid type: null, expected struct OpenAiToolFunction"},
      {openai_fault, R"({"choices":[{"message":{"content":5}},{"message":7}]})",
       "invalid type: integer `5`, expected a string"},
      {openai_fault, R"({"choices":[{"message":{"content":-2.5}}]})",
       "invalid type: floating point `-2.5`, expected a string"},
      {openai_fault, R"({"choices":[{"message":{"reasoning_content":true}}]})",
       "invalid type: boolean `true`, expected a string"},
      {openai_fault, R"({"choices":[{"message":{"tool_calls":"x"}}]})",
       "invalid type: string \"x\", expected a sequence"},
      {openai_fault, R"({"choices":[{"message":[]}]})", "ok"},
      {openai_fault, R"({"choices":[5]})",
       "invalid type: integer `5`, expected struct OpenAiChoice"},
      {openai_fault, R"({"choices":[[]]})",
       "invalid length 0, expected struct OpenAiChoice with 1 element"},
      {openai_fault, R"({"choices":[[null,1]]})",
       "invalid length 2, expected fewer elements in array"},
      {openai_fault, R"([])",
       "invalid length 0, expected struct OpenAiChatCompletionResponse with 1 element"},
      {openai_fault, R"([[]])", "ok"},
      {openai_fault, R"({"choices":[{"message":{"tool_calls":[[]]}}]})",
       "invalid length 0, expected struct OpenAiToolCall with 1 element"},
      {openai_fault, R"({"choices":[{"message":{"tool_calls":[[["f"]]]}}]})",
       "invalid length 1, expected struct OpenAiToolFunction with 2 elements"},
      {openai_fault, R"({"choices":[{"message":[null,null,null,null]}]})",
       "invalid length 4, expected fewer elements in array"},
      {openai_fault, R"("a\"b")",
       "invalid type: string \"a\\\"b\", expected struct OpenAiChatCompletionResponse"},
      {openai_fault, R"({"choices":[],"choices":5})",
       "invalid type: integer `5`, expected a sequence"},
      {openai_fault, R"({"choices":5,"choices":[]})", "ok"},
      {ollama_fault, R"({"message":{"content":""}})", "ok"},
      {ollama_fault, R"({"message":{"role":"assistant","content":null}})",
       "invalid type: null, expected a string"},
      {ollama_fault, R"({"done":true})", "missing field `message`"},
      {ollama_fault, R"({"message":null})",
       "invalid type: null, expected struct OllamaResponseMessage"},
      {ollama_fault, R"({"message":{}})", "missing field `content`"},
      {ollama_fault, R"([])",
       "invalid length 0, expected struct OllamaChatResponse with 1 element"},
      {ollama_fault, R"([[]])",
       "invalid length 0, expected struct OllamaResponseMessage with 1 element"},
      {ollama_fault, R"(null)", "invalid type: null, expected struct OllamaChatResponse"},
      {gateway_fault, R"({"content":"x"})", "missing field `raw`"},
      {gateway_fault, R"({})", "missing field `content`"},
      {gateway_fault, R"({"content":"x","raw":null})", "ok"},
      {gateway_fault, R"({"content":"x","raw":1,"tool_calls":null})", "ok"},
      {gateway_fault, R"({"content":"x","raw":1,"tool_calls":{}})",
       "invalid type: map, expected a sequence"},
      {gateway_fault, R"({"tool_calls":[{"name":"f"}],"content":"x"})", "missing field `args`"},
      {gateway_fault, R"(["x",{}])", "ok"},
      {gateway_fault, R"(["x"])",
       "invalid length 1, expected struct GatewayChatResponse with 3 elements"},
      {gateway_fault, R"(["x",1,[],4])", "invalid length 4, expected fewer elements in array"},
      {gateway_fault, R"(false)",
       "invalid type: boolean `false`, expected struct GatewayChatResponse"},
  };
  for (const auto& c : cases) {
    // The reader's side is a std::string, so this compares characters and not pointers. The body
    // is printed to tell which row failed.
    EXPECT_EQ(c.read(c.body), c.text) << c.body;
  }
}

TEST(ResponseRecords, ReadValuesKeepOrderAndOptionalsStayAbsent) {
  // The first choice has a null content and two calls, the second only has text, so both the order
  // of choices and the order of calls can be seen.
  auto reply = read_openai_chat_completion_response(ordered_json::parse(
      R"({"id":"x","choices":[{"message":{"content":null,"tool_calls":[)"
      R"({"id":"1","type":"function","function":{"name":"a","arguments":"{}"}},)"
      R"({"function":{"name":"b","arguments":"[1]"}}]}},{"message":{"content":"second"}}]})"));
  // Stops the test here on a fault, since the lines below dereference the record.
  ASSERT_TRUE(reply) << reply.error().message();
  ASSERT_EQ(reply->choices.size(), 2U);
  const OpenAiMessage& message = *reply->choices[0].message;
  // A null content and a reasoning_content that was not sent both read as absent.
  EXPECT_FALSE(message.content);
  EXPECT_FALSE(message.reasoning_content);
  ASSERT_EQ(message.tool_calls->size(), 2U);
  EXPECT_EQ((*message.tool_calls)[0].function.name, "a");
  // The arguments stay the text that was sent; this reader does not parse them into an array.
  EXPECT_EQ((*message.tool_calls)[1].function.arguments, "[1]");

  // An empty message object still counts as a message, but its fields are absent. A missing
  // tool_calls is therefore different from an empty list.
  auto empty =
      read_openai_chat_completion_response(ordered_json::parse(R"({"choices":[{"message":{}}]})"));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->choices[0].message->content);
  EXPECT_FALSE(empty->choices[0].message->tool_calls);

  // Here `raw` comes before `content`, so object fields are found by name, while the call
  // `["f",null]` is read by position as name and args.
  auto gateway = read_gateway_chat_response(
      ordered_json::parse(R"({"raw":{"z":1,"a":[2]},"content":"c","tool_calls":[["f",null]]})"));
  ASSERT_TRUE(gateway) << gateway.error().message();
  // The key z must stay ahead of a; a container that sorts its keys would swap them.
  EXPECT_EQ(json::dump_compact(gateway->raw), R"({"z":1,"a":[2]})");
  ASSERT_EQ(gateway->tool_calls->size(), 1U);
  EXPECT_EQ((*gateway->tool_calls)[0].name, "f");
  // A null args is a value that was given. Leaving the field out is a fault, as the "missing field
  // `args`" row above shows.
  EXPECT_TRUE((*gateway->tool_calls)[0].args.is_null());

  // Two elements fill content and raw; the third field, tool_calls, may be left off the end and is
  // then absent.
  auto array_form = read_gateway_chat_response(ordered_json::parse(R"(["x",{"k":1}])"));
  ASSERT_TRUE(array_form);
  EXPECT_EQ(array_form->content, "x");
  EXPECT_FALSE(array_form->tool_calls);
}

}  // namespace
}  // namespace vy::llm
