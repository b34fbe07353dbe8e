/*
 * Reshapes tool definitions into the JSON the model is given, either as function tools for a
 * request or as one catalogue text for prompts. Both forms start from sorted_tool_definitions and
 * carry the same three values, but the schema is called "parameters" in the first and
 * "input_schema" in the second.
 */
#include "core/mcp/tool_specs.h"

#include <utility>

#include "core/support/json.h"

namespace vy {

std::vector<nlohmann::ordered_json> openai_tool_specs(std::vector<ToolDefinition> definitions) {
  std::vector<nlohmann::ordered_json> specs;
  specs.reserve(definitions.size());
  // The list was taken by value, so its strings and schemas can be moved out instead of copied.
  for (ToolDefinition& definition : definitions) {
    nlohmann::ordered_json function = nlohmann::ordered_json::object();
    function["name"] = std::move(definition.name);
    function["description"] = std::move(definition.description);
    function["parameters"] = std::move(definition.input_schema);
    nlohmann::ordered_json spec = nlohmann::ordered_json::object();
    spec["type"] = "function";
    spec["function"] = std::move(function);
    specs.push_back(std::move(spec));
  }
  return specs;
}

std::vector<nlohmann::ordered_json> openai_tools_for_request(const ToolRegistry& registry) {
  return openai_tool_specs(sorted_tool_definitions(registry));
}

std::string tool_catalogue_json(const ToolRegistry& registry) {
  nlohmann::ordered_json catalogue = nlohmann::ordered_json::array();
  for (ToolDefinition& definition : sorted_tool_definitions(registry)) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["name"] = std::move(definition.name);
    entry["description"] = std::move(definition.description);
    entry["input_schema"] = std::move(definition.input_schema);
    catalogue.push_back(std::move(entry));
  }
  // Covers only the writing; an exception thrown while sorting or building the array still reaches
  // the caller.
  try {
    return json::dump_compact(catalogue);
  } catch (const std::exception&) {
    return "[]";
  }
}

}  // namespace vy
