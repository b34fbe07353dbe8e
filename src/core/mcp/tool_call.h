#pragma once
// One tool call of a model answer, and its reading from a JSON value: an object {"name", "args"}
// or the array form [name, args], with the strict reader's value-mode fault texts.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"
#include "core/support/result.h"

namespace vy {

struct ToolCall {
  std::string name;
  // Any JSON value, null included; objects keep their key order.
  nlohmann::ordered_json args;

  bool operator==(const ToolCall&) const = default;
};

namespace json {
Status read_json(const Node& node, ToolCall& out, const Reader& reader);
}  // namespace json

// Reads one call from a parsed JSON value ("missing field `name`", "invalid length 1, expected
// struct ToolCall with 2 elements", …).
Result<ToolCall> tool_call_from_json(const nlohmann::ordered_json& value);
// Reads a JSON array of calls; the first element that fails ends the reading with its fault.
Result<std::vector<ToolCall>> tool_calls_from_json(const nlohmann::ordered_json& value);

}  // namespace vy
