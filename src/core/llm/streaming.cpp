/*
 * Cuts a streamed chat reply into event payloads, reads the text and tool-call pieces out of each,
 * and assembles the pieces into calls. A payload can be read in two ways that fill the same
 * OpenAiChunk: read_openai_chunk_text walks the bytes with a cursor, and read_openai_chunk_value
 * looks into a parsed value when the first returns false. The pieces then go through
 * add_tool_call_pieces into a ToolCallDeltas map that the caller keeps across events.
 * finish_tool_call_deltas belongs after the last event, since it parses the argument text as a
 * whole.
 */
#include "core/llm/streaming.h"

#include "core/support/json_cursor.h"
#include "core/support/json_fast_parse.h"
#include "core/support/json_node.h"
#include "core/support/unicode.h"

namespace vy::llm {
namespace {

using nlohmann::ordered_json;

// Parses one JSON text; a discarded value when it is not one. The JSON reader would skip a leading
// byte-order mark, which is not JSON.
ordered_json parse_or_discard(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return ordered_json(ordered_json::value_t::discarded);
  return json::parse_ordered_json_or_discarded(text);
}

// The unsigned test comes first because is_number_integer is true for unsigned values too; 2^63
// read as a signed integer would come out negative and be refused. A float such as 1.0 gives
// nothing.
std::optional<std::uint64_t> non_negative_integer(const ordered_json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The pointer leads into `object`, so it holds only while that value lives unchanged.
const std::string* string_member(const ordered_json& object, const char* key) {
  const auto member = object.find(key);
  return member != object.end() && member->is_string() ? &member->get_ref<const std::string&>()
                                                       : nullptr;
}

void read_tool_call_pieces(const ordered_json& delta, std::vector<ToolCallPiece>& out) {
  const auto calls = delta.find("tool_calls");
  if (calls == delta.end() || !calls->is_array()) return;
  for (const ordered_json& element : *calls) {
    // The piece is added before the element is looked at, so an unusable element still takes a
    // place. With no entries yet, [5, {"function":{"name":"a"}}] makes a blank entry 0 and puts
    // "a" in entry 1.
    ToolCallPiece& piece = out.emplace_back();
    if (!element.is_object()) continue;
    if (const auto member = element.find("index"); member != element.end()) {
      piece.index = non_negative_integer(*member);
    }
    const auto function = element.find("function");
    if (function == element.end() || !function->is_object()) continue;
    if (const std::string* name = string_member(*function, "name")) piece.name = *name;
    if (const std::string* arguments = string_member(*function, "arguments")) {
      piece.arguments = *arguments;
    }
  }
}

// A key met twice in one object: nlohmann keeps it at its first place with its last value, so
// such text is left to the full parser.
bool first_sight(bool& seen, json::Cursor& cursor) {
  if (seen) cursor.give_up();
  seen = true;
  return !cursor.failed();
}

// One value read as a string into `out` when it is one, else passed; true when it was one.
bool string_or_skip(json::Cursor& cursor, std::string& out) {
  if (cursor.peek() != json::Cursor::Next::String) {
    cursor.skip();
    return false;
  }
  return cursor.read_string(out);
}

void read_function_text(json::Cursor& cursor, ToolCallPiece& piece) {
  bool seen_name = false;
  bool seen_arguments = false;
  std::string_view key;
  while (cursor.next_key(key)) {
    if (key == "name") {
      if (first_sight(seen_name, cursor)) string_or_skip(cursor, piece.name);
    } else if (key == "arguments") {
      if (first_sight(seen_arguments, cursor)) string_or_skip(cursor, piece.arguments);
    } else {
      cursor.skip();
    }
  }
}

// The cursor's counterpart of the loop body in read_tool_call_pieces. The caller has already
// appended `piece`, so a value that is not an object is passed over and leaves the piece empty but
// present.
void read_tool_call_text(json::Cursor& cursor, ToolCallPiece& piece) {
  if (cursor.peek() != json::Cursor::Next::Object) return cursor.skip();
  cursor.enter_object();
  bool seen_index = false;
  bool seen_function = false;
  std::string_view key;
  while (cursor.next_key(key)) {
    if (key == "index") {
      if (!first_sight(seen_index, cursor)) return;
      if (cursor.peek() != json::Cursor::Next::Integer) {
        cursor.skip();
        continue;
      }
      // Sign and magnitude are read apart, so the whole unsigned 64-bit range fits. An index of -3
      // leaves piece.index empty, and the piece is later placed by the number of entries.
      std::uint64_t magnitude = 0;
      bool negative = false;
      // "-0" is the integer 0.
      if (cursor.read_integer(magnitude, negative) && (!negative || magnitude == 0)) {
        piece.index = magnitude;
      }
    } else if (key == "function") {
      if (!first_sight(seen_function, cursor)) return;
      if (cursor.peek() != json::Cursor::Next::Object) {
        cursor.skip();
        continue;
      }
      cursor.enter_object();
      read_function_text(cursor, piece);
    } else {
      cursor.skip();
    }
  }
}

void read_delta_text(json::Cursor& cursor, OpenAiChunk& out) {
  bool seen_content = false;
  bool seen_calls = false;
  std::string_view key;
  while (cursor.next_key(key)) {
    if (key == "content") {
      // has_content tells an empty string from a missing or null content: "" sets it, null does
      // not.
      if (first_sight(seen_content, cursor)) out.has_content = string_or_skip(cursor, out.content);
    } else if (key == "tool_calls") {
      if (!first_sight(seen_calls, cursor)) return;
      if (cursor.peek() != json::Cursor::Next::Array) {
        cursor.skip();
        continue;
      }
      cursor.enter_array();
      while (cursor.next_item()) read_tool_call_text(cursor, out.tool_calls.emplace_back());
    } else {
      cursor.skip();
    }
  }
}

void read_choice_text(json::Cursor& cursor, OpenAiChunk& out) {
  bool seen_delta = false;
  std::string_view key;
  while (cursor.next_key(key)) {
    // A finish_reason that is not a string, such as null, fails this test and is passed over by
    // the skip below.
    if (key == "finish_reason" && cursor.peek() == json::Cursor::Next::String) {
      std::string reason;
      cursor.read_string(reason);
      out.finished = out.finished || !reason.empty();
      continue;
    }
    if (key != "delta") {
      cursor.skip();
      continue;
    }
    if (!first_sight(seen_delta, cursor)) return;
    if (cursor.peek() != json::Cursor::Next::Object) {
      cursor.skip();
      continue;
    }
    cursor.enter_object();
    // Set on entering the object, so an empty delta {} counts as one.
    out.has_delta = true;
    read_delta_text(cursor, out);
  }
}

void read_chunk_text(json::Cursor& cursor, OpenAiChunk& out) {
  bool seen_choices = false;
  std::string_view key;
  while (cursor.next_key(key)) {
    if (key != "choices") {
      cursor.skip();
      continue;
    }
    if (!first_sight(seen_choices, cursor)) return;
    if (cursor.peek() != json::Cursor::Next::Array) {
      cursor.skip();
      continue;
    }
    cursor.enter_array();
    // Only the element in first position is read, as choices->front() is in sse_first_delta:
    // [null, {...}] yields nothing. The others are still passed over, so the cursor reaches the
    // end of the text and finish() can judge all of it.
    for (bool first = true; cursor.next_item(); first = false) {
      if (first && cursor.peek() == json::Cursor::Next::Object) {
        cursor.enter_object();
        read_choice_text(cursor, out);
      } else {
        cursor.skip();
      }
    }
  }
}

// choices[0].finish_reason is a string that is not empty.
bool choice_finished(const ordered_json& value) {
  if (!value.is_object()) return false;
  const auto choices = value.find("choices");
  if (choices == value.end() || !choices->is_array() || choices->empty()) return false;
  const ordered_json& first = choices->front();
  if (!first.is_object()) return false;
  const auto reason = first.find("finish_reason");
  return reason != first.end() && reason->is_string() &&
         !reason->get_ref<const std::string&>().empty();
}

// Both readers set only the fields they find, so each field of OpenAiChunk has to be reset here or
// the last event's value would show through. Clearing the members in place lets a reused chunk
// keep the room it has.
void clear_chunk(OpenAiChunk& out) {
  out.done_marker = false;
  out.finished = false;
  out.has_delta = false;
  out.has_content = false;
  out.content.clear();
  out.tool_calls.clear();
}

}  // namespace

std::vector<ordered_json> drain_sse_events(std::string& buffer, std::string_view chunk) {
  std::vector<ordered_json> values;
  for_each_sse_event(buffer, chunk, [&values](ordered_json& value) {
    values.push_back(std::move(value));
    return true;
  });
  return values;
}

// The first "data:" line decides even when it is blank: "data:\ndata: x" gives an empty payload.
// The result is a view into `event`.
std::string_view sse_event_payload(std::string_view event) {
  while (!event.empty()) {
    const size_t end = event.find('\n');
    std::string_view line = event.substr(0, end);
    // npos + 1 wraps to 0, so without this test a last line with no line feed would be cut out
    // again and again and the loop would not end.
    event = end == std::string_view::npos ? std::string_view() : event.substr(end + 1);
    line = trim_white_space(line);
    if (line.starts_with("data:")) return trim_white_space(line.substr(5));
  }
  return {};
}

ordered_json parse_sse_payload(std::string_view payload) {
  return parse_or_discard(payload);
}

bool for_each_sse_event(std::string& buffer, std::string_view chunk, const SseEventSink& on_event) {
  // One value reused for every event: the sink moves each out, the next parse refills it.
  ordered_json value;
  return for_each_sse_payload(buffer, chunk, [&](std::string_view payload) {
    if (payload == "[DONE]") {
      // The bare marker is not JSON and would be discarded by the parser, so it is turned into a
      // string value before parsing is tried.
      value = "[DONE]";
    } else {
      value = parse_or_discard(payload);
      // Returning true passes over the bad payload and goes on; false would end the reading and
      // empty the buffer.
      if (value.is_discarded()) return true;
    }
    return on_event(value);
  });
}

const ordered_json* sse_first_delta(const ordered_json& event) {
  if (!event.is_object()) return nullptr;
  const auto choices = event.find("choices");
  // The empty test has to come before front(), which is undefined on an empty array. The pointer
  // returned below leads into `event` and holds no longer than it does.
  if (choices == event.end() || !choices->is_array() || choices->empty()) return nullptr;
  const ordered_json& first = choices->front();
  if (!first.is_object()) return nullptr;
  const auto delta = first.find("delta");
  if (delta == first.end() || !delta->is_object()) return nullptr;
  return &*delta;
}

const std::string* sse_delta_text(const ordered_json& delta) {
  const auto content = delta.find("content");
  if (content == delta.end() || !content->is_string()) return nullptr;
  return &content->get_ref<const std::string&>();
}

std::optional<std::string> sse_delta_content(const ordered_json& event) {
  const ordered_json* delta = sse_first_delta(event);
  if (delta == nullptr) return std::nullopt;
  const std::string* text = sse_delta_text(*delta);
  if (text == nullptr) return std::nullopt;
  return *text;
}

void merge_tool_call_deltas(ToolCallDeltas& entries, const ordered_json& event) {
  if (const ordered_json* delta = sse_first_delta(event)) merge_delta_tool_calls(entries, *delta);
}

void merge_delta_tool_calls(ToolCallDeltas& entries, const ordered_json& delta) {
  std::vector<ToolCallPiece> pieces;
  read_tool_call_pieces(delta, pieces);
  add_tool_call_pieces(entries, pieces);
}

void add_tool_call_pieces(ToolCallDeltas& entries, const std::vector<ToolCallPiece>& pieces) {
  for (const ToolCallPiece& piece : pieces) {
    // The size is taken before the entry is created. With entries 0 and 1, a piece without an
    // index opens entry 2; with entries 0 and 2 the size is also 2, so the piece is added to the
    // existing entry 2.
    PartialToolCall& entry = entries[piece.index.value_or(entries.size())];
    // Names are appended like arguments, so "re" followed by "ad" at one index becomes "read".
    entry.name += piece.name;
    entry.arguments += piece.arguments;
  }
}

// The verdict comes only from finish() at the end, so on false `out` may be partly filled and must
// not be used. read_openai_chunk_value clears it before reading again.
bool read_openai_chunk_text(std::string_view payload, OpenAiChunk& out) {
  clear_chunk(out);
  json::Cursor cursor(payload);
  switch (cursor.peek()) {
    case json::Cursor::Next::Object:
      cursor.enter_object();
      read_chunk_text(cursor, out);
      break;
    case json::Cursor::Next::String:
      // The marker's text is read aside, in the room the delta text uses.
      cursor.read_string(out.content);
      out.done_marker = out.content == "[DONE]";
      out.content.clear();
      break;
    default:
      // A number, null or other value holds nothing to read, but it is passed over so that
      // finish() can still check the text.
      cursor.skip();
  }
  return cursor.finish();
}

void read_openai_chunk_value(const ordered_json& value, OpenAiChunk& out) {
  clear_chunk(out);
  if (value.is_string()) {
    out.done_marker = value.get_ref<const std::string&>() == "[DONE]";
    return;
  }
  // Read before the delta is looked for, so a closing chunk with a finish_reason and no delta
  // still counts as finished.
  out.finished = choice_finished(value);
  const ordered_json* delta = sse_first_delta(value);
  if (delta == nullptr) return;
  out.has_delta = true;
  if (const std::string* text = sse_delta_text(*delta)) {
    out.has_content = true;
    out.content = *text;
  }
  read_tool_call_pieces(*delta, out.tool_calls);
}

// The text is parsed a second time only after the first parse refused it, to get a message. Empty
// text is not a JSON value either, so a call whose arguments never arrived ends with the text as a
// string and args_error set.
ToolCall tool_call_from_arguments_text(std::string name, const std::string& text) {
  ordered_json value = parse_or_discard(text);
  if (!value.is_discarded()) return ToolCall{std::move(name), std::move(value)};
  // The reader's own wording of the fault ("EOF while parsing an object at line 1 column 9").
  auto document = json::parse_document(text);
  // The cases are no readable value at all, a value followed by more text as in "{} x", and a
  // fixed message for when this reader finds no fault.
  std::string message = !document            ? document.error().message()
                        : document->trailing ? document->trailing->message()
                                             : "expected value at line 1 column 1";
  return ToolCall{std::move(name), ordered_json(text), std::move(message)};
}

std::vector<ToolCall> finish_tool_call_deltas(ToolCallDeltas entries) {
  std::vector<ToolCall> calls;
  calls.reserve(entries.size());
  for (auto& [index, entry] : entries) {
    // `name` is a view into entry.name and is copied into a string of its own for the call. An
    // entry whose name is blank is dropped together with its arguments, so positions in the result
    // need not match stream indexes.
    const std::string_view name = trim_white_space(entry.name);
    if (name.empty()) continue;
    calls.push_back(tool_call_from_arguments_text(std::string(name), entry.arguments));
  }
  return calls;
}

}  // namespace vy::llm
