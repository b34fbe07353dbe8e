#include "core/mcp/tool_call.h"

namespace vy {

namespace json {
Status read_json(const Node& node, ToolCall& out, const Reader& reader) {
  return Record("ToolCall").field("name", out.name).field("args", out.args).read(node, reader);
}
}  // namespace json

Result<ToolCall> tool_call_from_json(const nlohmann::ordered_json& value) {
  return json::read_value<ToolCall>(value);
}

Result<std::vector<ToolCall>> tool_calls_from_json(const nlohmann::ordered_json& value) {
  return json::read_value<std::vector<ToolCall>>(value);
}

}  // namespace vy
