/*
 * Pins the exact JSON text that write_chat_request makes of a ChatRequest, so a change in key
 * order, number format or escaping shows up as a failure. Each golden row builds a request from
 * request_for and compares the whole text. The other tests check that a copied request shares no
 * state with its source and that provider kinds have fixed text names.
 */
#include "core/llm/chat_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/llm/provider_kind.h"

namespace vy::llm {
namespace {

using nlohmann::ordered_json;

ChatRequest request_for(std::string model, std::vector<ChatMessage> messages = {}) {
  ChatRequest request;
  request.model = std::move(model);
  request.messages = std::move(messages);
  return request;
}

TEST(ChatRequestJson, GoldenTexts) {
  // Starts each row from the bare request for model "m", so that a row states just the fields it
  // changes.
  const auto with = [](auto change) {
    ChatRequest request = request_for("m");
    change(request);
    return request;
  };
  // A field left unset is absent from the text, while messages are written even when empty. Keys
  // have a fixed order whatever the order of assignment. JSON has no NaN or infinity, so both
  // become null.
  const struct {
    ChatRequest request;
    const char* json;
  } cases[] = {
      {request_for("m"), R"({"model":"m","messages":[]})"},
      {with([](ChatRequest& r) {
         r.messages = {{MessageRole::User, "hi"}};
         // Must be written from the float itself: widened to double, 0.2F would print as
         // 0.20000000298023224.
         r.temperature = 0.2F;
         r.max_tokens = 8000;
         r.stream = true;
       }),
       R"({"model":"m","messages":[{"role":"user","content":"hi"}],"temperature":0.2,)"
       R"("max_tokens":8000,"stream":true})"},
      {with([](ChatRequest& r) {
         r.messages = {
             {MessageRole::System, ""}, {MessageRole::User, "q"}, {MessageRole::Assistant, "a"}};
       }),
       R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user","content":"q"},)"
       R"({"role":"assistant","content":"a"}]})"},
      {with([](ChatRequest& r) { r.temperature = std::nanf(""); }),
       R"({"model":"m","messages":[],"temperature":null})"},
      {with([](ChatRequest& r) { r.temperature = std::numeric_limits<float>::infinity(); }),
       R"({"model":"m","messages":[],"temperature":null})"},
      {with([](ChatRequest& r) { r.temperature = 1.0F; }),
       R"({"model":"m","messages":[],"temperature":1.0})"},
      {with([](ChatRequest& r) {
         // The largest 32-bit unsigned value; a signed 32-bit step on the way would turn it into
         // -1.
         r.max_tokens = 4294967295U;
         r.stream = false;
       }),
       R"({"model":"m","messages":[],"max_tokens":4294967295,"stream":false})"},
      {with([](ChatRequest& r) {
         // An empty list and a JSON null are set values, so both are written, unlike unset fields.
         r.tools = std::vector<ordered_json>{};
         r.tool_choice = nullptr;
       }),
       R"({"model":"m","messages":[],"tools":[],"tool_choice":null})"},
      {with([](ChatRequest& r) {
         r.tool_choice = "auto";
         // "z" stands before "a" and must stay there: ordered_json keeps the order of insertion,
         // where plain nlohmann::json would sort the keys.
         r.tools = std::vector<ordered_json>{
             ordered_json::parse(R"({"type":"function","function":{"name":"x","z":1,"a":2}})")};
         r.temperature = 0.7F;
       }),
       R"({"model":"m","messages":[],"temperature":0.7,)"
       R"("tools":[{"type":"function","function":{"name":"x","z":1,"a":2}}],"tool_choice":"auto"})"},
      // Escapes: quote, backslash, the letter forms, other controls as lower-case \u00xx; U+007F,
      // "/" and non-ASCII raw.
      {request_for("m",
                   {{MessageRole::User, "\"\\\n\r\t\b\f\x01\x1f\x7f/\xC3\xA9\xF0\x9F\x98\x80"}}),
       "{\"model\":\"m\",\"messages\":[{\"role\":\"user\",\"content\":"
       "\"\\\"\\\\\\n\\r\\t\\b\\f\\u0001\\u001f\x7f/\xC3\xA9\xF0\x9F\x98\x80\"}]}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_chat_request(c.request), c.json);
  }
}

TEST(ChatRequest, CopyIsDeep) {
  ChatRequest original = request_for("m", {{MessageRole::User, "hi"}});
  original.tools = std::vector<ordered_json>{ordered_json::parse(R"({"function":{"name":"a"}})")};
  original.tool_choice = ordered_json::parse(R"({"type":"function","function":{"name":"a"}})");
  original.temperature = 0.5F;

  ChatRequest copy = original;
  EXPECT_EQ(copy, original);
  // One nested value changes in each of the three containers, so a container shared with the
  // original would show in the checks below.
  copy.messages[0].content = "changed";
  (*copy.tools)[0]["function"]["name"] = "b";
  (*copy.tool_choice)["type"] = "none";
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.messages[0].content, "hi");
  EXPECT_EQ((*original.tools)[0]["function"]["name"], "a");
  EXPECT_EQ((*original.tool_choice)["type"], "function");
}

TEST(ProviderKindText, WireNames) {
  EXPECT_EQ(provider_kind_text(ProviderKind::DeepSeek), "deepseek");
  EXPECT_EQ(provider_kind_text(ProviderKind::Ollama), "ollama");
}

}  // namespace
}  // namespace vy::llm
