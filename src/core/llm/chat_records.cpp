/*
 * Turns chat records into JSON text, from the inside out: role, message, message list, request,
 * then one compact string. Objects are ordered, so keys come out in the order the code assigns
 * them.
 */
#include "core/llm/chat_records.h"

#include "core/support/json.h"

namespace vy::llm {

std::string_view message_role_text(MessageRole role) {
  switch (role) {
    case MessageRole::System:
      return "system";
    case MessageRole::User:
      return "user";
    case MessageRole::Assistant:
      return "assistant";
  }
  // Reached only by a value outside the three enumerators, which is then written as "user".
  return "user";
}

nlohmann::ordered_json chat_message_json(const ChatMessage& message) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["role"] = message_role_text(message.role);
  object["content"] = message.content;
  return object;
}

nlohmann::ordered_json chat_messages_json(const std::vector<ChatMessage>& messages) {
  // Starting from an explicit array makes an empty list `[]` rather than `null`.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const ChatMessage& message : messages) array.push_back(chat_message_json(message));
  return array;
}

nlohmann::ordered_json chat_request_json(const ChatRequest& request) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["model"] = request.model;
  object["messages"] = chat_messages_json(request.messages);
  // The optional fields are tested for presence, not value: a temperature of 0 or a stream of
  // false is still written, while an unset one leaves no key.
  if (request.temperature) object["temperature"] = json::json_f32(*request.temperature);
  if (request.max_tokens) object["max_tokens"] = *request.max_tokens;
  if (request.stream) object["stream"] = *request.stream;
  // A list that is set but empty still gives `"tools": []`.
  if (request.tools) {
    nlohmann::ordered_json tools = nlohmann::ordered_json::array();
    for (const auto& tool : *request.tools) tools.push_back(tool);
    object["tools"] = std::move(tools);
  }
  if (request.tool_choice) object["tool_choice"] = *request.tool_choice;
  return object;
}

std::string write_chat_request(const ChatRequest& request) {
  return json::dump_compact(chat_request_json(request));
}

}  // namespace vy::llm
