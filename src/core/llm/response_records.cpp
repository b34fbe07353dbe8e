/*
 * Maps the JSON replies of the model services and the gateway onto plain records. Each read_json
 * overload lists the members of one record, and nested records are read through their own
 * overloads. The read_ functions at the end are the entry points for a whole parsed body.
 */
#include "core/llm/response_records.h"

namespace vy::llm {

using json::Node;
using json::Reader;
using json::Record;

Status read_json(const Node& node, OpenAiToolFunction& out, const Reader& reader) {
  return Record("OpenAiToolFunction")
      .field("name", out.name)
      .field("arguments", out.arguments)
      .read(node, reader);
}

Status read_json(const Node& node, OpenAiToolCall& out, const Reader& reader) {
  return Record("OpenAiToolCall").field("function", out.function).read(node, reader);
}

Status read_json(const Node& node, OpenAiMessage& out, const Reader& reader) {
  // Every member may be left out, in the object and in the array form.
  return Record("OpenAiMessage")
      .field_or_default("content", out.content)
      .field_or_default("reasoning_content", out.reasoning_content)
      .field_or_default("tool_calls", out.tool_calls)
      .read(node, reader);
}

// For {"choices":[{"message":{"content":"hi"}}]} the one choice is read here, its message by the
// overload above, with "hi" as content and the other two members at their defaults.
Status read_json(const Node& node, OpenAiChoice& out, const Reader& reader) {
  return Record("OpenAiChoice").field("message", out.message).read(node, reader);
}

Status read_json(const Node& node, OpenAiChatCompletionResponse& out, const Reader& reader) {
  return Record("OpenAiChatCompletionResponse").field("choices", out.choices).read(node, reader);
}

Status read_json(const Node& node, OllamaResponseMessage& out, const Reader& reader) {
  return Record("OllamaResponseMessage").field("content", out.content).read(node, reader);
}

Status read_json(const Node& node, OllamaChatResponse& out, const Reader& reader) {
  return Record("OllamaChatResponse").field("message", out.message).read(node, reader);
}

// "content" and "raw" must be present; only "tool_calls" may be left out.
Status read_json(const Node& node, GatewayChatResponse& out, const Reader& reader) {
  return Record("GatewayChatResponse")
      .field("content", out.content)
      .field("raw", out.raw)
      .field_or_default("tool_calls", out.tool_calls)
      .read(node, reader);
}

Result<OpenAiChatCompletionResponse> read_openai_chat_completion_response(
    const nlohmann::ordered_json& body) {
  return json::read_value<OpenAiChatCompletionResponse>(body);
}

// A whole reply without message.content fails here, whereas a streamed line without it merely adds
// no piece.
Result<OllamaChatResponse> read_ollama_chat_response(const nlohmann::ordered_json& body) {
  return json::read_value<OllamaChatResponse>(body);
}

Result<GatewayChatResponse> read_gateway_chat_response(const nlohmann::ordered_json& body) {
  return json::read_value<GatewayChatResponse>(body);
}

}  // namespace vy::llm
