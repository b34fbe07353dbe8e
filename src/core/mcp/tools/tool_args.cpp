/*
 * Reads typed values out of a tool call's JSON arguments and remembers the first fault instead of
 * stopping at it. The readers look a member up through find(), and one of the wrong type is noted
 * and treated as absent. A caller therefore reads what it needs, then checks status() before using
 * the values, since absent and faulty look alike until then.
 */
#include "core/mcp/tools/tool_args.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy {

using Json = nlohmann::ordered_json;

// An explicit null counts as absent, and so does every member when the arguments are not an
// object.
const Json* ToolArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  const auto member = args_.find(key);
  if (member == args_.end() || member->is_null()) return nullptr;
  return &*member;
}

void ToolArgs::note(std::string fault) {
  // Later faults are dropped, so the message names the first bad argument in reading order.
  if (!fault_) fault_ = std::move(fault);
}

void ToolArgs::wrong_type(std::string_view key, std::string_view wanted) {
  note(std::string(key) + " must be " + std::string(wanted));
}

std::optional<std::string> ToolArgs::string(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    wrong_type(key, "a string");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::string> ToolArgs::trimmed_string(std::string_view key) {
  std::optional<std::string> text = string(key);
  if (!text) return std::nullopt;
  std::string trimmed(trim_white_space(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::uint64_t> ToolArgs::integer(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A non-negative value may also be stored as signed, for example when built from an int; 3.0 is
  // a float and is refused.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  wrong_type(key, "a non-negative integer");
  return std::nullopt;
}

std::uint64_t ToolArgs::bounded_integer(std::string_view key, std::uint64_t fallback,
                                        std::uint64_t low, std::uint64_t high) {
  // A value of the wrong type yields the clamped fallback with its fault noted, so only status()
  // tells it apart.
  return std::clamp(integer(key).value_or(fallback), low, high);
}

std::optional<bool> ToolArgs::boolean(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) {
    wrong_type(key, "a boolean");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<std::vector<std::string>> ToolArgs::string_array(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  const bool strings =
      value->is_array() && std::ranges::all_of(*value, [](const Json& v) { return v.is_string(); });
  // One wrong item refuses the whole list; an empty array passes and differs from an absent one.
  if (!strings) {
    wrong_type(key, "an array of strings");
    return std::nullopt;
  }
  std::vector<std::string> items;
  items.reserve(value->size());
  for (const Json& item : *value) items.push_back(item.get<std::string>());
  return items;
}

Status ToolArgs::status() const {
  if (fault_) return fail(*fault_);
  return ok();
}

ToolResult tool_success(std::string_view name, std::string stdout, std::optional<Json> data) {
  ToolResult result;
  result.name = std::string(name);
  result.success = true;
  result.stdout = std::move(stdout);
  result.data = std::move(data);
  return result;
}

}  // namespace vy
