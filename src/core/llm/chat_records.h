#pragma once
// The vocabulary every model back end shares: the request the assistant sends, the messages it
// holds, and the response every back end returns.
//
// The request is also a wire format: the OpenAI-compatible back ends receive it as written by
// write_chat_request (compact, fixed key order, absent members leave no key).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/llm/raw_reply.h"
#include "core/mcp/tool_call.h"

namespace vy::llm {

enum class MessageRole : std::uint8_t { System, User, Assistant };

// "system", "user" or "assistant".
std::string_view message_role_text(MessageRole role);

struct ChatMessage {
  MessageRole role = MessageRole::User;
  std::string content;

  bool operator==(const ChatMessage&) const = default;
};

// Copies are deep: messages, tools and the tool choice are values.
struct ChatRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::optional<bool> stream;
  std::optional<std::vector<nlohmann::ordered_json>> tools;
  std::optional<nlohmann::ordered_json> tool_choice;

  bool operator==(const ChatRequest&) const = default;
};

struct ChatResponse {
  std::string content;
  std::vector<ToolCall> tool_calls;
  // What the back end returned; each provider says which value it keeps.
  RawReply raw;

  bool operator==(const ChatResponse&) const = default;
};

// {"role":…,"content":…}
nlohmann::ordered_json chat_message_json(const ChatMessage& message);
// The array of chat_message_json values, in order.
nlohmann::ordered_json chat_messages_json(const std::vector<ChatMessage>& messages);

// The request as a JSON value with the keys "model", "messages", "temperature", "max_tokens",
// "stream", "tools", "tool_choice" in that order; an absent member leaves no key, a null tool
// choice is kept, the temperature keeps its 32-bit shortest digits (non-finite: null).
nlohmann::ordered_json chat_request_json(const ChatRequest& request);
// chat_request_json written compactly.
std::string write_chat_request(const ChatRequest& request);

}  // namespace vy::llm
