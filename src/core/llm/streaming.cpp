#include "core/llm/streaming.h"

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

// The payload value of one event's text into `out`; false when it yields none.
bool read_event_value(std::string_view event, ordered_json& out) {
  while (!event.empty()) {
    const size_t end = event.find('\n');
    std::string_view line = event.substr(0, end);
    event = end == std::string_view::npos ? std::string_view() : event.substr(end + 1);
    line = trim_white_space(line);
    if (!line.starts_with("data:")) continue;
    const std::string_view payload = trim_white_space(line.substr(5));
    if (payload.empty()) return false;
    if (payload == "[DONE]") {
      out = "[DONE]";
      return true;
    }
    out = parse_or_discard(payload);
    return !out.is_discarded();
  }
  return false;
}

std::optional<std::uint64_t> non_negative_integer(const ordered_json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

void append_string_member(std::string& out, const ordered_json& object, const char* key) {
  if (!object.is_object()) return;
  const auto member = object.find(key);
  if (member != object.end() && member->is_string()) {
    out += member->get_ref<const std::string&>();
  }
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

bool for_each_sse_event(std::string& buffer, std::string_view chunk, const SseEventSink& on_event) {
  // One value reused for every event: the sink moves each out, the next parse refills it.
  ordered_json value;
  auto take = [&](std::string_view event) {
    return !read_event_value(event, value) || on_event(value);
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
      end = chunk.find("\n\n");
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
    const std::size_t end = chunk.find("\n\n");
    if (end == std::string_view::npos) break;
    if (!take(chunk.substr(0, end))) return false;
    chunk.remove_prefix(end + 2);
  }
  buffer.assign(chunk);
  return true;
}

const ordered_json* sse_first_delta(const ordered_json& event) {
  if (!event.is_object()) return nullptr;
  const auto choices = event.find("choices");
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
  const auto calls = delta.find("tool_calls");
  if (calls == delta.end() || !calls->is_array() || calls->empty()) return;
  for (const ordered_json& element : *calls) {
    std::optional<std::uint64_t> index;
    if (element.is_object()) {
      if (const auto member = element.find("index"); member != element.end()) {
        index = non_negative_integer(*member);
      }
    }
    PartialToolCall& entry = entries[index.value_or(entries.size())];
    if (!element.is_object()) continue;
    const auto function = element.find("function");
    if (function == element.end()) continue;
    append_string_member(entry.name, *function, "name");
    append_string_member(entry.arguments, *function, "arguments");
  }
}

ToolCall tool_call_from_arguments_text(std::string name, const std::string& text) {
  ordered_json value = parse_or_discard(text);
  if (!value.is_discarded()) return ToolCall{std::move(name), std::move(value)};
  // The reader's own wording of the fault ("EOF while parsing an object at line 1 column 9").
  auto document = json::parse_document(text);
  std::string message = !document            ? document.error().message()
                        : document->trailing ? document->trailing->message()
                                             : "expected value at line 1 column 1";
  return ToolCall{std::move(name), ordered_json(text), std::move(message)};
}

std::vector<ToolCall> finish_tool_call_deltas(ToolCallDeltas entries) {
  std::vector<ToolCall> calls;
  calls.reserve(entries.size());
  for (auto& [index, entry] : entries) {
    const std::string_view name = trim_white_space(entry.name);
    if (name.empty()) continue;
    calls.push_back(tool_call_from_arguments_text(std::string(name), entry.arguments));
  }
  return calls;
}

}  // namespace vy::llm
