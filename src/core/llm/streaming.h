#pragma once
// Server-sent event decoding and tool-call delta assembly, shared by every streaming provider.
//
// None of these functions fails: input they cannot use is skipped. The caller owns one event
// buffer and one entry map per stream attempt and decides what an event means.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/tool_call.h"

namespace vy::llm {

// A streamed tool call under assembly; both texts only grow.
struct PartialToolCall {
  std::string name;
  std::string arguments;

  bool operator==(const PartialToolCall&) const = default;
};

// Entries by the stream's tool-call index, ascending.
using ToolCallDeltas = std::map<std::uint64_t, PartialToolCall>;

// Appends `chunk` (decoded text) to `buffer` and cuts out every event completed by it: text up to
// two consecutive line feeds (CR plays no part in the framing). An event yields the payload of its
// first "data:" line, trimmed: "[DONE]" as the JSON string "[DONE]", any other payload parsed as
// JSON; an empty or unparsable payload, or no data line, yields nothing. The incomplete tail stays
// in `buffer`. Costs the tail plus the chunk.
std::vector<nlohmann::ordered_json> drain_sse_events(std::string& buffer, std::string_view chunk);

// Takes an event's trimmed, non-empty payload text (the view holds only during the call); false to
// stop reading.
using SsePayloadSink = std::function<bool(std::string_view payload)>;

// The events' payloads handed to `on_payload` one by one as they are cut, before any JSON
// reading; stops as for_each_sse_event does.
bool for_each_sse_payload(std::string& buffer, std::string_view chunk,
                          const SsePayloadSink& on_payload);

// A payload's value as the events' readers take it: the discarded value when it is not one JSON
// text (a leading byte-order mark, which is not JSON, included).
nlohmann::ordered_json parse_sse_payload(std::string_view payload);

// Takes an event's value (it may move from it); false to stop reading.
using SseEventSink = std::function<bool(nlohmann::ordered_json& value)>;

// The same events handed to `on_event` one by one as they are cut, without collecting them: when
// it returns false the rest of the chunk is not read and `buffer` is emptied. False when
// `on_event` stopped the reading.
bool for_each_sse_event(std::string& buffer, std::string_view chunk, const SseEventSink& on_event);

// choices[0].delta of an OpenAI-compatible chunk when it is an object, else null.
const nlohmann::ordered_json* sse_first_delta(const nlohmann::ordered_json& event);

// The text piece of an OpenAI-compatible chunk: choices[0].delta.content when it is a string (the
// empty string included), else nothing.
std::optional<std::string> sse_delta_content(const nlohmann::ordered_json& event);

// Adds the tool-call pieces of choices[0].delta.tool_calls to `entries`. An element's index is its
// "index" when that is a non-negative JSON integer, else the number of entries at that moment;
// every element creates or touches an entry; string names and arguments are appended.
void merge_tool_call_deltas(ToolCallDeltas& entries, const nlohmann::ordered_json& event);

// The same two readings of a delta that sse_first_delta found, so an event is looked into once.
const std::string* sse_delta_text(const nlohmann::ordered_json& delta);
void merge_delta_tool_calls(ToolCallDeltas& entries, const nlohmann::ordered_json& delta);

// One element of choices[0].delta.tool_calls: its "index" when that is a non-negative JSON
// integer, and its function's name and arguments when they are strings (else empty).
struct ToolCallPiece {
  std::optional<std::uint64_t> index;
  std::string name;
  std::string arguments;

  bool operator==(const ToolCallPiece&) const = default;
};

// What a stream reads of one OpenAI-compatible chunk as it arrives.
struct OpenAiChunk {
  bool done_marker = false;  // the value is the JSON string "[DONE]"
  bool has_delta = false;    // choices[0].delta is an object
  // choices[0].delta.content, when it is a string.
  bool has_content = false;
  std::string content;
  std::vector<ToolCallPiece> tool_calls;

  bool operator==(const OpenAiChunk&) const = default;
};

// The chunk read straight from a payload's bytes, building no JSON value; false when the
// payload is not of the shapes json::Cursor takes (the caller parses it then). What it reads
// is what read_openai_chunk_value reads of the parsed payload.
bool read_openai_chunk_text(std::string_view payload, OpenAiChunk& out);
void read_openai_chunk_value(const nlohmann::ordered_json& value, OpenAiChunk& out);

// Adds each piece to the entry at its index, or at the number of entries at that moment; every
// piece creates or touches an entry.
void add_tool_call_pieces(ToolCallDeltas& entries, const std::vector<ToolCallPiece>& pieces);

// The assembled calls in index order: names trimmed of white space, blank names dropped, arguments
// as tool_call_from_arguments_text reads them.
std::vector<ToolCall> finish_tool_call_deltas(ToolCallDeltas entries);

// A call of `name` with its arguments from their JSON text: the parsed value (JSON white space
// around it allowed); when the text is not one JSON value, the text itself as a JSON string and the
// reader's message in args_error.
ToolCall tool_call_from_arguments_text(std::string name, const std::string& text);

}  // namespace vy::llm
