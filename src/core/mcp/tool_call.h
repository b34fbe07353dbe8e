#pragma once
// One tool call of a model answer and the outcome of running it: their reading from a JSON value
// (an object {"name", "args"} or the array form [name, args], with the strict reader's value-mode
// fault texts), the message texts through which both travel in the conversation, and finding a
// call in a model's free-text reply.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"
#include "core/support/result.h"

namespace vy {

struct ToolCall {
  std::string name;
  // Any JSON value, null included; objects keep their key order.
  nlohmann::ordered_json args;
  // Set when the model's arguments text was not one JSON value: the reader's message ("expected
  // value at line 1 column 1"); `args` then holds the text as a JSON string. The dispatcher reports
  // it instead of running the tool on arguments it cannot have meant.
  std::optional<std::string> args_error = std::nullopt;

  bool operator==(const ToolCall&) const = default;
};

struct ToolResult {
  std::string name;
  bool success = false;
  std::string stdout;
  std::string stderr;
  // Absent for most results; a present null is written as "data":null.
  std::optional<nlohmann::ordered_json> data;

  bool operator==(const ToolResult&) const = default;
};

namespace json {
Status read_json(const Node& node, ToolCall& out, const Reader& reader);
}  // namespace json

// Reads one call from a parsed JSON value ("missing field `name`", "invalid length 1, expected
// struct ToolCall with 2 elements", …).
Result<ToolCall> tool_call_from_json(const nlohmann::ordered_json& value);
// Reads a JSON array of calls; the first element that fails ends the reading with its fault.
Result<std::vector<ToolCall>> tool_calls_from_json(const nlohmann::ordered_json& value);

// {"tool_call":{"name":…,"args":…}}, compact; "{}" should writing fail.
std::string format_tool_call_message(const ToolCall& call);
// {"tool_result":{"name":…,"success":…,"stdout":…,"stderr":…[,"data":…]}}, compact; "{}" should
// writing fail.
std::string format_tool_result_message(const ToolResult& result);

// A text that is exactly one {"tool_call":{"name":"…",…}} object (white space around it allowed).
// "args" is copied whatever its kind; missing, it is null. A repeated key keeps its last value.
std::optional<ToolCall> parse_tool_call_json(std::string_view text);

// The first tool call in a free-text reply: the whole text, else the first top-level brace block
// that parses as one. The scan counts braces only (it knows nothing of strings), so it is one
// linear pass with at most one parse per top-level block.
std::optional<ToolCall> extract_tool_call(std::string_view text);

}  // namespace vy
