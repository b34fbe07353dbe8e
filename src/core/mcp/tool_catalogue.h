#pragma once
// The agent's tool catalogue: the 26 tool definitions (name, description for the model, JSON
// Schema of the arguments) in their fixed order, five of them offered only behind a flag, and the
// registry by name in which the dispatcher looks calls up.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace vy {

struct ToolCatalogueFlags {
  bool allow_commands = false;   // run_tests, check_syntax
  bool allow_write = false;      // write_file
  bool allow_lsp_edits = false;  // lsp_rename_symbol, lsp_apply_code_action
};

struct ToolDefinition {
  std::string name;
  std::string description;
  // {"type":"object","additionalProperties":false,"properties":{…}[,"required":[…]]}
  nlohmann::ordered_json input_schema;

  bool operator==(const ToolDefinition&) const = default;
};

// Keyed by the exact, case-sensitive name. Its iteration order means nothing: every list made from
// it is sorted by name first.
using ToolRegistry = std::unordered_map<std::string, ToolDefinition>;

// The definitions in catalogue order: run_tests and check_syntax first when allowed, the 18
// always-offered tools, write_file when allowed, the three git tools, then the two language-server
// edit tools when allowed. Built anew on every call.
std::vector<ToolDefinition> build_tool_catalogue(ToolCatalogueFlags flags);

// The catalogue for `flags`, by name.
ToolRegistry build_tool_registry(ToolCatalogueFlags flags);

// The definition registered under exactly `name`, or nullptr.
const ToolDefinition* lookup_tool_definition(const ToolRegistry& registry, std::string_view name);

// Copies of the registry's definitions, sorted by name in ascending byte order.
std::vector<ToolDefinition> sorted_tool_definitions(const ToolRegistry& registry);

}  // namespace vy
