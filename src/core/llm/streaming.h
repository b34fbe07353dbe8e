#pragma once
// Server-sent event decoding and tool-call delta assembly, shared by every streaming provider.
//
// None of these functions fails: input they cannot use is skipped. The caller owns one event
// buffer and one entry map per stream attempt and decides what an event means.

#include <cstdint>
#include <cstring>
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

// The trimmed payload of an event's first "data:" line; empty when it has none.
std::string_view sse_event_payload(std::string_view event);

// Whether any of the at most 32 bytes of `text` is a line feed, a word at a time: most small
// chunks hold none, and then no byte is looked at alone.
inline bool has_line_feed_short(std::string_view text) {
  const auto has_line_feed = [](std::uint64_t word) {
    word ^= 0x0a0a0a0a0a0a0a0aULL;
    return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
  };
  const char* p = text.data();
  const std::size_t size = text.size();
  if (size < 4) {
    bool found = false;
    for (const char c : text) found |= c == '\n';
    return found;
  }
  if (size < 8) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + size - sizeof tail, sizeof tail);
    return has_line_feed(head | (std::uint64_t{tail} << 32));
  }
  std::uint64_t word = 0;
  for (std::size_t at = 0; at + sizeof word <= size; at += sizeof word) {
    std::memcpy(&word, p + at, sizeof word);
    if (has_line_feed(word)) return true;
  }
  std::memcpy(&word, p + size - sizeof word, sizeof word);
  return has_line_feed(word);
}

// Where the first blank line of `text` (two line feeds) begins, or npos. A few bytes are looked at
// in place: a call into the library per small chunk costs more than the look.
inline std::size_t find_sse_blank_line(std::string_view text) {
  if (text.size() > 32) return text.find("\n\n");
  if (!has_line_feed_short(text)) return std::string_view::npos;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\n' && text[i + 1] == '\n') return i;
  }
  return std::string_view::npos;
}

// The events' payloads handed to `on_payload` (bool(std::string_view), false to stop reading) one
// by one as they are cut, before any JSON reading; the view holds only during the call. Stops as
// for_each_sse_event does. Inline: a stream cut into small chunks runs through here per chunk.
template <typename Sink>
bool for_each_sse_payload(std::string& buffer, std::string_view chunk, const Sink& on_payload) {
  auto take = [&](std::string_view event) {
    const std::string_view payload = sse_event_payload(event);
    return payload.empty() || on_payload(payload);
  };
  if (!buffer.empty()) {
    // The event the last chunk began ends at the first blank line, which may straddle the two.
    std::size_t end = std::string_view::npos;
    std::size_t skip = 0;
    if (buffer.back() == '\n' && chunk.starts_with('\n')) {
      buffer.pop_back();
      end = 0;
      skip = 1;
    } else {
      end = find_sse_blank_line(chunk);
      skip = end + 2;
    }
    if (end == std::string_view::npos) {
      buffer.append(chunk);
      return true;
    }
    buffer.append(chunk.substr(0, end));
    const bool more = take(buffer);
    buffer.clear();
    if (!more) return false;
    chunk.remove_prefix(skip);
  }
  // Complete events are read where they lie in the chunk; only an unfinished tail is kept.
  for (;;) {
    const std::size_t end = find_sse_blank_line(chunk);
    if (end == std::string_view::npos) break;
    if (!take(chunk.substr(0, end))) return false;
    chunk.remove_prefix(end + 2);
  }
  buffer.assign(chunk);
  return true;
}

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
  bool finished = false;     // choices[0].finish_reason is a string that is not empty
  bool has_delta = false;    // choices[0].delta is an object
  // choices[0].delta.content, when it is a string.
  bool has_content = false;
  std::string content;
  std::vector<ToolCallPiece> tool_calls;

  bool operator==(const OpenAiChunk&) const = default;
};

// The chunk read straight from a payload's bytes, building no JSON value; what it reads is what
// read_openai_chunk_value reads of the parsed payload. False when it cannot be read so: not JSON,
// outside the shapes json::Cursor takes, or a key on the way to the fields repeated (the caller
// parses it then).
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
