#pragma once
// How the tool handlers read their arguments, leniently: a member that is missing, or of another
// JSON type than the one wanted, counts as absent, and when the arguments are not a JSON object
// every member is absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/tool_call.h"

namespace vy {

// The member's value, or nullptr.
const nlohmann::ordered_json* tool_arg(const nlohmann::ordered_json& args, std::string_view key);

// A JSON string, exactly as sent.
std::optional<std::string> string_arg(const nlohmann::ordered_json& args, std::string_view key);
// A JSON string trimmed of Unicode white space; blank counts as absent.
std::optional<std::string> trimmed_string_arg(const nlohmann::ordered_json& args,
                                              std::string_view key);
// A non-negative JSON integer; 4.0, "4" and -1 count as absent.
std::optional<std::uint64_t> integer_arg(const nlohmann::ordered_json& args, std::string_view key);
std::optional<bool> bool_arg(const nlohmann::ordered_json& args, std::string_view key);
// A JSON array's string elements in order, other elements skipped; absent when not an array.
std::optional<std::vector<std::string>> string_array_arg(const nlohmann::ordered_json& args,
                                                         std::string_view key);

// An integer argument with its default, brought into [low, high].
std::uint64_t bounded_integer_arg(const nlohmann::ordered_json& args, std::string_view key,
                                  std::uint64_t fallback, std::uint64_t low, std::uint64_t high);

// A successful result with empty stderr.
ToolResult tool_success(std::string_view name, std::string stdout,
                        std::optional<nlohmann::ordered_json> data = std::nullopt);

}  // namespace vy
