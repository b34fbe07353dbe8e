/*
 * Turns a scripted ModelTurn into the bytes one of four model services would send. For each
 * request answer() fills a ModelExchange, asks the script for a turn, and picks an error, a whole
 * JSON body or a stream for the wire. The stream builders return a list of event texts, which
 * chunks_of() packs into chunks or answer() joins for a body that breaks off early. The HTTP
 * server calls answer() through a handler holding this object's address, so the script and the
 * request counter must outlive that server.
 */
#include "support/scripted_model_server.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vy::test {

namespace {

using nlohmann::ordered_json;

// Builds the tool_calls list. Ids come from the position in the turn, so the first call is
// "call_0" in every turn and ids repeat across a conversation. Arguments travel as a string
// holding JSON, not as a nested object, which is why args is dumped.
ordered_json openai_tool_calls(const std::vector<ToolCall>& calls, bool streamed) {
  ordered_json list = ordered_json::array();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    ordered_json call = ordered_json::object();
    // Only the streamed form numbers its calls, since a reader of deltas joins the parts of a call
    // by index.
    if (streamed) call["index"] = i;
    call["id"] = "call_" + std::to_string(i);
    call["type"] = "function";
    // A call made with an arguments text carries it as its string args, marked by args_error.
    const std::string arguments =
        calls[i].args_error ? calls[i].args.get<std::string>() : calls[i].args.dump();
    call["function"] = {{"name", calls[i].name}, {"arguments", arguments}};
    list.push_back(std::move(call));
  }
  return list;
}

// The unstreamed completion. Reasoning and tool_calls are left out when empty, and finish_reason
// follows from whether the turn has calls.
ordered_json openai_whole(const ModelTurn& turn) {
  ordered_json message = {{"role", "assistant"}, {"content", turn.content}};
  if (!turn.reasoning.empty()) message["reasoning_content"] = turn.reasoning;
  if (!turn.calls.empty()) message["tool_calls"] = openai_tool_calls(turn.calls, false);
  return {{"id", "scripted"},
          {"object", "chat.completion"},
          {"choices",
           ordered_json::array({{{"index", 0},
                                 {"message", std::move(message)},
                                 {"finish_reason", turn.calls.empty() ? "stop" : "tool_calls"}}})}};
}

ordered_json openai_chunk(ordered_json delta) {
  return {{"choices", ordered_json::array({{{"index", 0}, {"delta", std::move(delta)}}})}};
}

// The content in two pieces, so a streamed answer shows more than one delta.
std::vector<std::string> pieces_of(const std::string& content) {
  // Content of one byte stays one piece and empty content gives none, so no empty delta is sent.
  // "hello" has half = 2 and becomes "he" and "llo".
  if (content.size() < 2)
    return content.empty() ? std::vector<std::string>{} : std::vector{content};
  const std::size_t half = content.size() / 2;
  return {content.substr(0, half), content.substr(half)};
}

// Pieces set on the turn win over its content; the two are not compared, so whoever sets both by
// hand must keep them equal.
std::vector<std::string> pieces_of(const ModelTurn& turn) {
  return turn.pieces.empty() ? pieces_of(turn.content) : turn.pieces;
}

// Each text is one event of the stream (a server-sent event or a JSON line).
std::vector<std::string> sse(const std::vector<ordered_json>& events, bool done_marker) {
  // The blank line after each event is what ends it for a reader. The [DONE] marker becomes a list
  // element of its own, so it counts in body.size().
  std::vector<std::string> body;
  for (const ordered_json& event : events) body.push_back("data: " + event.dump() + "\n\n");
  if (done_marker) body.push_back("data: [DONE]\n\n");
  return body;
}

// An event no reader can take, in the form of the wire's events.
constexpr std::string_view kUnreadableSse = "data: {\"choices\":[{\"delta\":\n\n";
// Both texts stop in the middle of their JSON but keep the wire's line ending, so a reader takes
// them as complete events and fails in parsing, not in waiting for more.
constexpr std::string_view kUnreadableLine = "{\"message\":{\"content\":\n";

// Without a delay the whole stream goes in one chunk; with one, each event in a chunk of its own
// after the delay.
std::vector<StreamChunk> chunks_of(const std::vector<std::string>& events,
                                   std::chrono::milliseconds delay) {
  std::vector<StreamChunk> chunks;
  if (delay.count() == 0) {
    std::string body;
    for (const std::string& event : events) body += event;
    return split_at(body, {});
  }
  for (const std::string& event : events) chunks.push_back(StreamChunk{delay, event});
  return chunks;
}

// Event order is reasoning, content pieces, one event with all the calls, then [DONE] unless the
// turn is unmarked.
std::vector<std::string> openai_stream(const ModelTurn& turn) {
  std::vector<ordered_json> events;
  if (!turn.reasoning.empty())
    events.push_back(openai_chunk({{"reasoning_content", turn.reasoning}}));
  // Either 0 or 1, depending on the reasoning event. It lets unreadable_after count content pieces
  // only.
  const std::size_t before_pieces = events.size();
  for (const std::string& piece : pieces_of(turn)) {
    events.push_back(openai_chunk({{"content", piece}}));
  }
  if (!turn.calls.empty()) {
    events.push_back(openai_chunk({{"tool_calls", openai_tool_calls(turn.calls, true)}}));
  }
  std::vector<std::string> body = sse(events, !turn.unmarked_end);
  if (turn.unreadable_after) {
    // With reasoning, pieces "a" and "b" and unreadable_after 1, the position is 1 + 1 = 2,
    // between "a" and "b". A count past the end is held to body.size(), which puts the event after
    // [DONE].
    const std::size_t at = std::min(before_pieces + *turn.unreadable_after, body.size());
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), std::string(kUnreadableSse));
  }
  return body;
}

// Native Ollama knows no tool calls: the model writes its call as text.
std::string native_content(const ModelTurn& turn) {
  // Only the first call is written, and it replaces the turn's content.
  if (turn.calls.empty()) return turn.content;
  const ToolCall& call = turn.calls.front();
  return ordered_json{{"tool_call", {{"name", call.name}, {"args", call.args}}}}.dump();
}

ordered_json native_line(const std::string& content, bool done) {
  return {{"model", "scripted"},
          {"message", {{"role", "assistant"}, {"content", content}}},
          {"done", done}};
}

std::vector<std::string> native_stream(const ModelTurn& turn) {
  std::vector<std::string> lines;
  // With a call, the turn's own pieces are ignored and the call's JSON text is cut in two halves.
  const std::vector<std::string> pieces =
      turn.calls.empty() ? pieces_of(turn) : pieces_of(native_content(turn));
  for (const std::string& piece : pieces) lines.push_back(native_line(piece, false).dump() + "\n");
  if (turn.unreadable_after) {
    // The end line is added afterwards, so even a count that is too large keeps the unreadable
    // line ahead of it.
    const std::size_t at = std::min(*turn.unreadable_after, lines.size());
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(kUnreadableLine));
  }
  if (!turn.unmarked_end) lines.push_back(native_line("", true).dump() + "\n");
  return lines;
}

ordered_json gateway_calls(const std::vector<ToolCall>& calls) {
  ordered_json list = ordered_json::array();
  for (const ToolCall& call : calls) list.push_back({{"name", call.name}, {"args", call.args}});
  return list;
}

// Here the args stay JSON values; the string form appears only inside "raw".
ordered_json gateway_record(const ModelTurn& turn) {
  return {{"content", turn.content},
          {"raw", openai_whole(turn)},
          {"tool_calls", gateway_calls(turn.calls)}};
}

std::vector<std::string> gateway_stream(const ModelTurn& turn) {
  std::vector<ordered_json> events;
  for (const std::string& piece : pieces_of(turn)) {
    events.push_back({{"type", "delta"}, {"delta", piece}});
  }
  // The last event repeats the whole record, so it also carries the calls, which have no delta of
  // their own. It closes the stream in place of a [DONE] marker.
  ordered_json done = gateway_record(turn);
  done["type"] = "done";
  events.push_back(std::move(done));
  return sse(events, false);
}

}  // namespace

ModelTurn ModelTurn::text(std::string content, std::string reasoning) {
  // The values are positional: content, calls, reasoning, status, pieces, chunk_delay. A field
  // inserted among these in ModelTurn shifts them in each factory below that uses this form.
  return ModelTurn{std::move(content), {}, std::move(reasoning), 200, {}, {}};
}

ModelTurn ModelTurn::call(std::string name, nlohmann::ordered_json args) {
  return ModelTurn{"", {ToolCall{std::move(name), std::move(args)}}, "", 200, {}, {}};
}

ModelTurn ModelTurn::call_with_arguments_text(std::string name, std::string text) {
  // The third value sets args_error, which makes openai_tool_calls() send the text as it stands
  // instead of dumping it as JSON.
  return ModelTurn{"", {ToolCall{std::move(name), std::move(text), "sent as text"}}, "", 200, {},
                   {}};
}

ModelTurn ModelTurn::failure(int status) {
  return ModelTurn{"", {}, "", status, {}, {}};
}

ModelTurn ModelTurn::cut_off(std::string content) {
  ModelTurn turn = text(std::move(content));
  turn.cut = true;
  return turn;
}

ModelTurn ModelTurn::cut_after(std::vector<std::string> pieces, std::size_t sent) {
  // The joined content lets an unstreamed request get the same text. It is built before pieces is
  // moved away.
  std::string content;
  for (const std::string& piece : pieces) content += piece;
  ModelTurn turn = cut_off(std::move(content));
  turn.pieces = std::move(pieces);
  turn.cut_after_pieces = sent;
  return turn;
}

ModelTurn ModelTurn::unmarked(std::vector<std::string> pieces) {
  ModelTurn turn = text("");
  for (const std::string& piece : pieces) turn.content += piece;
  turn.pieces = std::move(pieces);
  turn.unmarked_end = true;
  return turn;
}

ModelTurn ModelTurn::unreadable(std::vector<std::string> pieces, std::size_t sent) {
  ModelTurn turn = unmarked(std::move(pieces));
  // unmarked() is used for its joining of the pieces; the end marker is wanted again here, so that
  // only the one event is wrong.
  turn.unmarked_end = false;
  turn.unreadable_after = sent;
  return turn;
}

ScriptedModelServer::ScriptedModelServer(ModelWire wire, ModelScript script)
    : wire_(wire), script_(std::move(script)) {
  // http_ is the last member, so it is destroyed first, while script_ and asked_ still exist for
  // the handler.
  http_.respond_with([this](const RecordedRequest& request) { return answer(request); });
}

std::vector<nlohmann::ordered_json> ScriptedModelServer::bodies() const {
  std::vector<nlohmann::ordered_json> out;
  for (const RecordedRequest& request : http_.requests()) {
    // Parsing without exceptions turns a body that is not JSON into a discarded value, so
    // positions still match requests().
    out.push_back(nlohmann::ordered_json::parse(request.body, nullptr, false));
  }
  return out;
}

std::string ScriptedModelServer::whole_body(ModelWire wire, const ModelTurn& turn) {
  switch (wire) {
    case ModelWire::Gateway:
      return gateway_record(turn).dump();
    case ModelWire::OllamaNative:
      return native_line(native_content(turn), true).dump();
    case ModelWire::DeepSeek:
    case ModelWire::OllamaCompat:
      break;
  }
  return openai_whole(turn).dump();
}

ScriptedAnswer ScriptedModelServer::answer(const RecordedRequest& request) {
  ModelExchange asked;
  // The atomic increment gives each request its own index, failed turns included.
  asked.index = asked_++;
  asked.path = request.path;
  asked.body = nlohmann::ordered_json::parse(request.body, nullptr, false);
  if (asked.body.is_object()) {
    // The gateway tells streaming by its path, the other wires by the "stream" field. A body that
    // is not an object leaves the defaults.
    asked.stream = request.path == "/gateway/chat/stream" || asked.body.value("stream", false);
    if (auto messages = asked.body.find("messages");
        messages != asked.body.end() && messages->is_array()) {
      asked.messages = messages->size();
      if (!messages->empty()) asked.last_message = messages->back().value("content", "");
    }
  }
  const ModelTurn turn = script_(asked);
  // The status is tested first, so a failure looks the same on every wire, and the turn's other
  // fields play no part.
  if (turn.status != 200) {
    return ScriptedAnswer::json(turn.status, R"({"error":{"message":"scripted failure"}})");
  }
  // Few enough bytes that not even the first event of a stream arrives whole.
  constexpr std::size_t kCutAfterBytes = 5;
  if (!asked.stream) {
    if (!turn.cut) return ScriptedAnswer::json(200, whole_body(wire_, turn));
    return ScriptedAnswer::close_mid_body(200, whole_body(wire_, turn), kCutAfterBytes,
                                          {{"Content-Type", "application/json"}});
  }
  const bool native = wire_ == ModelWire::OllamaNative;
  const HeaderList type = {{"Content-Type", native ? "application/x-ndjson" : "text/event-stream"}};
  const std::vector<std::string> events = wire_ == ModelWire::Gateway ? gateway_stream(turn)
                                          : native                    ? native_stream(turn)
                                                                      : openai_stream(turn);
  // chunk_delay counts only here; a cut stream is sent without waits.
  if (!turn.cut) return ScriptedAnswer::chunked(200, chunks_of(events, turn.chunk_delay), type);
  std::string body;
  std::size_t sent = kCutAfterBytes;
  // The reasoning event before the pieces (OpenAI-style wires) and the pieces asked for go whole.
  const bool reasoning_event = !turn.reasoning.empty() && wire_ != ModelWire::Gateway && !native;
  // With reasoning and cut_after_pieces 2 on DeepSeek this is 3, and sent becomes the length of
  // the first three events. With 0, or a number beyond the events, the loop finds no match and
  // sent stays at 5 bytes.
  const std::size_t whole_events =
      turn.cut_after_pieces == 0 ? 0 : turn.cut_after_pieces + (reasoning_event ? 1 : 0);
  for (std::size_t i = 0; i < events.size(); ++i) {
    body += events[i];
    if (i + 1 == whole_events) sent = body.size();
  }
  return ScriptedAnswer::close_mid_body(200, std::move(body), sent, type);
}

}  // namespace vy::test
