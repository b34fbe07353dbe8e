#include "core/mcp/tools/tool_args.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy {

using Json = nlohmann::ordered_json;

const Json* tool_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto member = args.find(key);
  return member == args.end() ? nullptr : &*member;
}

std::optional<std::string> string_arg(const Json& args, std::string_view key) {
  const Json* value = tool_arg(args, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> trimmed_string_arg(const Json& args, std::string_view key) {
  std::optional<std::string> text = string_arg(args, key);
  if (!text) return std::nullopt;
  std::string trimmed(trim_white_space(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::uint64_t> integer_arg(const Json& args, std::string_view key) {
  const Json* value = tool_arg(args, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number >= 0) return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

std::optional<bool> bool_arg(const Json& args, std::string_view key) {
  const Json* value = tool_arg(args, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::vector<std::string>> string_array_arg(const Json& args, std::string_view key) {
  const Json* value = tool_arg(args, key);
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::string> items;
  for (const Json& item : *value) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

std::uint64_t bounded_integer_arg(const Json& args, std::string_view key, std::uint64_t fallback,
                                  std::uint64_t low, std::uint64_t high) {
  return std::clamp(integer_arg(args, key).value_or(fallback), low, high);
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
