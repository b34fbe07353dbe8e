#pragma once
// Stops an identical read-only tool call from running twice within one request unless a mutating
// call ran in between: the repeat is answered with a fixed failed result that sends the model
// back to the answer it already holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/mcp/tool_call.h"

namespace vy {

inline constexpr std::string_view kDuplicateBlockedText =
    "Duplicate tool call blocked. Reuse the previous tool result already returned in this run.";

// One per request; starts at generation 0 with nothing remembered.
struct DuplicateGuard {
  std::uint64_t generation = 0;  // mutating calls executed so far
  std::unordered_map<std::string, ToolResult> remembered;
};

bool is_read_only_tool(std::string_view name);
bool is_mutating_tool(const ToolCall& call);

// "<generation>:<name>:<compact args>" ("null" should writing fail).
std::string tool_call_key(const ToolCall& call, std::uint64_t generation);

std::optional<ToolResult> check_duplicate_tool_call(
    const ToolCall& call, std::uint64_t generation,
    const std::unordered_map<std::string, ToolResult>& remembered);

void remember_tool_result(const ToolCall& call, std::uint64_t generation, const ToolResult& result,
                          std::unordered_map<std::string, ToolResult>& remembered);

}  // namespace vy
