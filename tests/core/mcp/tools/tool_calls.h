#pragma once
// Calling the tools the way the agent loop does: through execute_tool_call, with a context over a
// temporary workspace.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/mcp/tools/dispatcher.h"

namespace vy::test {

// Every tool registered (all three gates open) unless told otherwise.
inline std::shared_ptr<const ToolRegistry> registry_for(ToolCatalogueFlags flags = {true, true,
                                                                                    true}) {
  return std::make_shared<const ToolRegistry>(build_tool_registry(flags));
}

inline ToolContext tool_context(const std::filesystem::path& root, std::string locale = "en",
                                std::shared_ptr<const ToolRegistry> registry = registry_for()) {
  ToolContext context;
  context.workspace_root = root;
  context.locale = std::move(locale);
  context.registry = std::move(registry);
  return context;
}

inline Result<ToolResult> call_tool(const ToolContext& context, std::string_view name,
                                    std::string_view args_json) {
  return execute_tool_call(ToolCall{std::string(name), nlohmann::ordered_json::parse(args_json)},
                           context);
}

// The error text, or "" when the call gave a result.
inline std::string error_of(const Result<ToolResult>& result) {
  return result ? std::string() : result.error().message();
}

}  // namespace vy::test
