#pragma once
// The typed forms of whole chat replies, read from an already parsed JSON value with the strict
// record reader in value mode: keys match byte for byte, unknown keys are skipped, the first fault
// in body order ends the reading with one text ("missing field `choices`", "invalid type: null,
// expected a string", "invalid length 1, expected struct GatewayChatResponse with 3 elements").
// Every record is also read from its array form (members in declaration order).

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/tool_call.h"
#include "core/support/json_reader.h"
#include "core/support/result.h"

namespace vy::llm {

struct OpenAiToolFunction {
  std::string name;
  std::string arguments;  // JSON text; the provider parses it
};

struct OpenAiToolCall {
  OpenAiToolFunction function;
};

struct OpenAiMessage {
  std::optional<std::string> content;
  std::optional<std::string> reasoning_content;
  std::optional<std::vector<OpenAiToolCall>> tool_calls;
};

struct OpenAiChoice {
  std::optional<OpenAiMessage> message;
};

struct OpenAiChatCompletionResponse {
  std::vector<OpenAiChoice> choices;
};

struct OllamaResponseMessage {
  std::string content;
};

struct OllamaChatResponse {
  OllamaResponseMessage message;
};

struct GatewayChatResponse {
  std::string content;
  nlohmann::ordered_json raw;  // required; null is kept
  std::optional<std::vector<ToolCall>> tool_calls;
};

Status read_json(const json::Node& node, OpenAiToolFunction& out, const json::Reader& reader);
Status read_json(const json::Node& node, OpenAiToolCall& out, const json::Reader& reader);
Status read_json(const json::Node& node, OpenAiMessage& out, const json::Reader& reader);
Status read_json(const json::Node& node, OpenAiChoice& out, const json::Reader& reader);
Status read_json(const json::Node& node, OpenAiChatCompletionResponse& out,
                 const json::Reader& reader);
Status read_json(const json::Node& node, OllamaResponseMessage& out, const json::Reader& reader);
Status read_json(const json::Node& node, OllamaChatResponse& out, const json::Reader& reader);
Status read_json(const json::Node& node, GatewayChatResponse& out, const json::Reader& reader);

Result<OpenAiChatCompletionResponse> read_openai_chat_completion_response(
    const nlohmann::ordered_json& body);
Result<OllamaChatResponse> read_ollama_chat_response(const nlohmann::ordered_json& body);
Result<GatewayChatResponse> read_gateway_chat_response(const nlohmann::ordered_json& body);

}  // namespace vy::llm
