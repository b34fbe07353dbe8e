#pragma once
// The two forms in which the model learns the catalogue: the chat request's tool list (the
// OpenAI-style function tools) and the JSON text of the system and plan prompts. Both are sorted by
// tool name, since the registry's own order means nothing.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/tool_catalogue.h"

namespace vy {

// One {"type":"function","function":{"name","description","parameters"}} per definition, in the
// given order; "parameters" is the input schema as built, key order included.
std::vector<nlohmann::ordered_json> openai_tool_specs(std::vector<ToolDefinition> definitions);

// The request's tool list: the registry's definitions sorted by name, in request form.
std::vector<nlohmann::ordered_json> openai_tools_for_request(const ToolRegistry& registry);

// The prompt's catalogue: one compact JSON array of {"name","description","input_schema"}, sorted
// by name; "[]" should writing fail.
std::string tool_catalogue_json(const ToolRegistry& registry);

}  // namespace vy
