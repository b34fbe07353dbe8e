#pragma once
// ScriptedModelServer: a model service on the loopback FakeHttpServer for agent tests. A script
// decides each answer from what was asked (the endpoint, whether it streams, the conversation's
// length and last message) and the server writes it in the wire form of the chosen service:
// - Gateway: /gateway/chat (one JSON record) and /gateway/chat/stream (delta and done events);
// - DeepSeek: /chat/completions, whole or as server-sent chunks;
// - OllamaCompat: /v1/chat/completions, as DeepSeek;
// - OllamaNative: /api/chat, whole or one JSON object a line; it has no native tool calls, so a
//   turn's call is written as {"tool_call":…} text.
// Every request body is recorded.
//
//   ScriptedModelServer model(ModelWire::DeepSeek, [](const ModelExchange& asked) {
//     return asked.messages < 4 ? ModelTurn::call("get_file_tree", {}) : ModelTurn::text("ok");
//   });

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/tool_call.h"
#include "support/fake_http_server.h"

namespace vy::test {

enum class ModelWire { Gateway, DeepSeek, OllamaCompat, OllamaNative };

struct ModelTurn {
  std::string content;
  std::vector<ToolCall> calls;
  std::string reasoning;  // sent where the wire form carries it
  int status = 200;       // another status answers with an error body
  // The streamed pieces of the content; empty: the content cut in two halves.
  std::vector<std::string> pieces;
  // Waited before each event of a streamed answer, so a client can be watched taking it in.
  std::chrono::milliseconds chunk_delay{0};
  // The connection closes a few bytes into the answer's body, whole or streamed.
  bool cut = false;
  // With `cut`, a streamed answer first sends this many of its pieces whole.
  std::size_t cut_after_pieces = 0;
  // A streamed answer's body ends without its end marker ("[DONE]"; "done": true for Ollama).
  bool unmarked_end = false;
  // A streamed answer sends an event that is not JSON after this many of its pieces
  // (DeepSeek and Ollama wires).
  std::optional<std::size_t> unreadable_after = std::nullopt;

  static ModelTurn text(std::string content, std::string reasoning = {});
  static ModelTurn call(std::string name, nlohmann::ordered_json args);
  // A call whose arguments text is sent as written, valid JSON or not (OpenAI-style wires).
  static ModelTurn call_with_arguments_text(std::string name, std::string text);
  static ModelTurn failure(int status);
  static ModelTurn cut_off(std::string content);
  // A streamed answer whose connection closes after the first `sent` of these pieces.
  static ModelTurn cut_after(std::vector<std::string> pieces, std::size_t sent);
  // A streamed answer of these pieces whose body ends whole but without its end marker.
  static ModelTurn unmarked(std::vector<std::string> pieces);
  // A streamed answer with an event that cannot be read after the first `sent` of these pieces.
  static ModelTurn unreadable(std::vector<std::string> pieces, std::size_t sent);
};

struct ModelExchange {
  std::size_t index = 0;     // 0 for the first request
  std::string path;          // the endpoint asked
  bool stream = false;       // a streamed answer was asked for
  std::size_t messages = 0;  // the conversation's length
  std::string last_message;  // the content of its last message
  nlohmann::ordered_json body;
};

using ModelScript = std::function<ModelTurn(const ModelExchange&)>;

class ScriptedModelServer {
 public:
  ScriptedModelServer(ModelWire wire, ModelScript script);

  // The base URL (DeepSeek, Ollama) or the server URL (gateway) to configure.
  std::string url() const { return http_.url(); }
  ModelWire wire() const { return wire_; }
  std::vector<RecordedRequest> requests() const { return http_.requests(); }
  // Each request body as parsed JSON, in arrival order.
  std::vector<nlohmann::ordered_json> bodies() const;
  // The answer's JSON as the service would send it, for tests of the readers.
  static std::string whole_body(ModelWire wire, const ModelTurn& turn);

 private:
  ScriptedAnswer answer(const RecordedRequest& request);

  ModelWire wire_;
  ModelScript script_;
  std::atomic<std::size_t> asked_ = 0;
  FakeHttpServer http_;
};

}  // namespace vy::test
