/*
 * Converts tool calls and results between structs and JSON, and finds a call inside free text.
 * Values that are already parsed go through the record reader, which reports faults; text from a
 * reply goes through a parser that answers only with a call or nothing. The free-text search
 * relies on that parser to judge each candidate, so both accept the same shape.
 */
#include "core/mcp/tool_call.h"

#include "core/support/json.h"
#include "core/support/json_node.h"
#include "core/support/unicode.h"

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

namespace {

std::string dump_message(const nlohmann::ordered_json& message) {
  try {
    return json::dump_compact(message);
  } catch (const std::exception&) {
    return "{}";
  }
}

}  // namespace

std::string format_tool_call_message(const ToolCall& call) {
  nlohmann::ordered_json inner = nlohmann::ordered_json::object();
  inner["name"] = call.name;
  inner["args"] = call.args;
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["tool_call"] = std::move(inner);
  return dump_message(message);
}

std::string format_tool_result_message(const ToolResult& result) {
  nlohmann::ordered_json inner = nlohmann::ordered_json::object();
  inner["name"] = result.name;
  inner["success"] = result.success;
  inner["stdout"] = result.stdout;
  inner["stderr"] = result.stderr;
  if (result.data) inner["data"] = *result.data;
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["tool_result"] = std::move(inner);
  return dump_message(message);
}

std::optional<ToolCall> parse_tool_call_json(std::string_view text) {
  auto document = json::parse_document(trim_white_space(text));
  // Anything left after the first value rejects the text, so a call followed by prose is left to
  // the brace scan.
  if (!document || document->trailing) return std::nullopt;
  json::Node& root = document->root;
  // A value that cannot be read as JSON (a number out of range, a lone surrogate escape) makes the
  // whole text no JSON value.
  if (json::Reader::for_value().first_fault_inside(root)) return std::nullopt;
  // Runs after the fault check, so a fault in a value that a later duplicate would replace still
  // rejects the text.
  json::collapse_duplicate_keys(root);
  if (root.kind != json::Node::Kind::Object) return std::nullopt;
  const json::Node* call = root.find("tool_call");
  if (call == nullptr || call->kind != json::Node::Kind::Object) return std::nullopt;
  const json::Node* name = call->find("name");
  if (name == nullptr || name->kind != json::Node::Kind::String) return std::nullopt;
  const json::Node* args = call->find("args");
  // The nullptr becomes a JSON null here, not a pointer.
  return ToolCall{name->text, args != nullptr ? json::to_ordered_json(*args) : nullptr};
}

std::optional<ToolCall> extract_tool_call(std::string_view text) {
  // Tried first because the scan miscounts braces inside strings: with "args":"}" it would close
  // the block one brace early, while the whole text still parses.
  if (auto call = parse_tool_call_json(text)) return call;
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      if (depth == 0) start = i;
      ++depth;
    } else if (text[i] == '}' && depth > 0) {  // a "}" at depth 0 closes nothing
      if (--depth > 0) continue;
      // The length includes both braces. A block that is no call is passed over and the scan goes
      // on at depth 0, so in "{a} {…}" the second block still gets its turn.
      if (auto call = parse_tool_call_json(text.substr(start, i - start + 1))) return call;
    }
  }
  return std::nullopt;
}

}  // namespace vy
