// The 26 tool definitions. Key order is part of the format: a schema is "type", then
// "additionalProperties", "properties" (in argument order) and "required" (only when an argument is
// required); a property is "type", then "items", "minimum", "maximum", "description", each only
// where given. Bounds are JSON integers.
#include "core/mcp/tool_definitions.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vy {

namespace {

using Json = nlohmann::ordered_json;

// An empty optional, with which no "maximum" is written. The name serves callers that want a
// description but no upper bound and so must fill the middle argument, as start_line of
// read_file_excerpt does.
constexpr std::optional<std::int64_t> kNoMaximum;

// Shared base of the properties that need no bounds or items. ordered_json keeps keys in the order
// they are first assigned, so "type" has to be set before "description". The type is itself JSON
// because it may be one name or an array of names.
Json typed(Json type, std::string_view description) {
  Json property = Json::object();
  property["type"] = std::move(type);
  if (!description.empty()) property["description"] = description;
  return property;
}

// Without a description the result is just {"type":"string"}, the form used for array items and
// for the path and language of a position.
Json string_property(std::string_view description = {}) {
  return typed("string", description);
}

Json boolean_property() {
  return typed("boolean", {});
}

// Says nothing about the object's members, so a payload of whatever shape fits as long as it is an
// object.
Json object_property(std::string_view description) {
  return typed("object", description);
}

// The type becomes the array ["string","null"], JSON Schema's way of allowing either, so the model
// may send an explicit null instead of leaving the argument out.
Json nullable_string_property(std::string_view description) {
  return typed(Json::array({"string", "null"}), description);
}

// Built by hand rather than through typed, because "items" has to come between "type" and
// "description". The description is written even when empty, so callers should pass one.
Json string_array_property(std::string_view description) {
  Json property = Json::object();
  property["type"] = "array";
  property["items"] = string_property();
  property["description"] = description;
  return property;
}

// integer_property(1, 16) gives {"type":"integer","minimum":1,"maximum":16}, and
// integer_property(0) gives {"type":"integer","minimum":0}. JSON Schema counts both bounds as
// allowed values. The 64-bit integer parameters make a bound print as 1, not 1.0.
Json integer_property(std::int64_t minimum, std::optional<std::int64_t> maximum = kNoMaximum,
                      std::string_view description = {}) {
  Json property = Json::object();
  property["type"] = "integer";
  property["minimum"] = minimum;
  // Tests whether a maximum was given, not its value, so a maximum of 0 would still be written.
  if (maximum) property["maximum"] = *maximum;
  if (!description.empty()) property["description"] = description;
  return property;
}

using Properties = std::vector<std::pair<std::string_view, Json>>;

// Turns an ordered argument list into the whole input schema. A name listed twice would keep its
// first place and take the later property. The names in `required` are not checked against the
// properties, so a misspelt one goes out as it stands.
Json schema(const Properties& properties, const std::vector<std::string_view>& required = {}) {
  Json schema = Json::object();
  schema["type"] = "object";
  // Declares the argument list closed: an argument that a tool starts to read must also be added
  // to its schema, or a conforming model will not send it.
  schema["additionalProperties"] = false;
  // Starting from object() matters for schema({}): a default-constructed Json would be written as
  // null, while this gives "properties":{}.
  Json members = Json::object();
  for (const auto& [name, property] : properties) members[std::string(name)] = property;
  schema["properties"] = std::move(members);
  // An empty list leaves the key out altogether instead of writing "required":[].
  if (!required.empty()) {
    Json names = Json::array();
    for (std::string_view name : required) names.push_back(name);
    schema["required"] = std::move(names);
  }
  return schema;
}

// The position arguments of the language-server tools, all required, then `more`; `more_required`
// adds those to "required" too.
Json position_schema(const Properties& more = {}, bool more_required = false) {
  // Line and character start at 0, as positions do in the Language Server Protocol, unlike the
  // 1-based start_line of read_file_excerpt.
  Properties properties = {{"path", string_property()},
                           {"language", string_property()},
                           {"line", integer_property(0)},
                           {"character", integer_property(0)}};
  std::vector<std::string_view> required = {"path", "language", "line", "character"};
  // Extra arguments follow the four fixed ones, and `more_required` applies to all of them or to
  // none. For lsp_rename_symbol "required" ends as path, language, line, character, new_name; for
  // lsp_references it stays at the first four. A mix of required and optional extras would need
  // another parameter.
  for (const auto& [name, property] : more) {
    properties.emplace_back(name, property);
    if (more_required) required.push_back(name);
  }
  return schema(properties, required);
}

// Copies the name and description into strings the definition owns and takes over the schema, so
// the result does not depend on the views passed in.
ToolDefinition tool(std::string_view name, std::string_view description, Json input_schema) {
  return ToolDefinition{std::string(name), std::string(description), std::move(input_schema)};
}

}  // namespace

// The names are also matched as literals by the guard in tool_guard.cpp. Renaming
// read_file_excerpt here alone would drop it from the guard's path tools, and its path would no
// longer be checked there.
std::vector<ToolDefinition> file_tools() {
  std::vector<ToolDefinition> tools;
  // Neither limit is required, so the schema has no "required" key and a call with {} fits it.
  tools.push_back(tool("get_file_tree",
                       "Return current directory tree (relative paths) for the workspace.",
                       schema({{"max_depth", integer_property(1, 16)},
                               {"max_entries", integer_property(1, 20000)}})));
  // Only the path is required. start_line has a lower bound but no upper one, as the length of the
  // file is not known here, while max_lines limits the size of one excerpt.
  tools.push_back(
      tool("read_file_excerpt", "Read a targeted excerpt of a workspace file with line numbers.",
           schema({{"path", string_property("Relative workspace file path")},
                   {"start_line", integer_property(1, kNoMaximum, "1-based start line")},
                   {"max_lines", integer_property(1, 400, "Maximum number of lines to return")}},
                  {"path"})));
  // Only the query is required; the two limits bound the matches and the files separately.
  tools.push_back(
      tool("search_in_files",
           "Search the workspace text files for a literal query and return matching lines.",
           schema({{"query", string_property("Literal text to search for")},
                   {"case_sensitive", boolean_property()},
                   {"max_matches", integer_property(1, 200)},
                   {"max_files", integer_property(1, 10000)}},
                  {"query"})));
  return tools;
}

// Two of these tools, list_file_symbols and describe_file_relations, take a "path" and are named
// in the guard's path list; the other two work from a query or a node id.
std::vector<ToolDefinition> graph_tools() {
  std::vector<ToolDefinition> tools;
  tools.push_back(tool("semantic_search",
                       "Search files and symbols through the semantic project graph.",
                       schema({{"query", string_property("Search query for files/symbols")},
                               {"limit", integer_property(1, 60)}},
                              {"query"})));
  tools.push_back(tool("list_file_symbols",
                       "List indexed symbols for a specific relative workspace file path.",
                       schema({{"path", string_property("Relative workspace file path")},
                               {"limit", integer_property(1, 200)}},
                              {"path"})));
  // A node can be named by its id or looked up by a query, so neither argument is marked required.
  // A call with {} therefore fits the schema, and the schema alone does not promise the handler
  // either of them.
  tools.push_back(tool(
      "inspect_graph_node",
      "Inspect a graph node and return its incoming/outgoing semantic relations.",
      schema(
          {{"node_id", integer_property(1)},
           {"query", string_property("Fallback semantic search query when node_id is unknown")}})));
  tools.push_back(
      tool("describe_file_relations",
           "Describe symbols, imports, and reverse imports for a file using the project graph.",
           schema({{"path", string_property("Relative workspace file path")}}, {"path"})));
  return tools;
}

// Both tools offer max_depth with the same bounds, 1 to 6; keep them equal, so that a depth
// accepted for listing the tasks is also accepted for running one.
std::vector<ToolDefinition> workspace_task_tools() {
  std::vector<ToolDefinition> tools;
  tools.push_back(
      tool("get_workspace_tasks",
           "Detect language-agnostic workspace tasks such as lint, typecheck, build, and test.",
           schema({{"max_depth", integer_property(1, 6)}})));
  // The task is chosen by task_id or by kind. As either may be absent, nothing is marked required,
  // and the choice between them is left to the handler.
  tools.push_back(tool(
      "run_workspace_task",
      "Run a detected workspace task by task id or generic kind such as lint, typecheck, build, or "
      "test.",
      schema(
          {{"task_id", string_property()},
           {"kind", string_property("Generic task kind like lint, typecheck, build, test, check")},
           {"max_depth", integer_property(1, 6)}})));
  return tools;
}

// Each of these tools takes a "path" and is listed in the guard's kPathTools; a live tool added
// here with a path needs an entry there as well.
std::vector<ToolDefinition> live_tools() {
  std::vector<ToolDefinition> tools;
  // Diagnostics belong to a whole file, so this schema has path and language but no line or
  // character and is not built with position_schema.
  tools.push_back(
      tool("get_live_diagnostics",
           "Return the latest LSP diagnostics for a workspace file when live IDE services are "
           "available.",
           schema({{"path", string_property("Relative workspace file path")},
                   {"language", string_property("Language id such as typescript, python, rust")}},
                  {"path", "language"})));
  tools.push_back(tool("lsp_hover", "Query live LSP hover information for a file position.",
                       position_schema()));
  tools.push_back(tool("lsp_definition",
                       "Query live LSP go-to-definition locations for a file position.",
                       position_schema()));
  // `more_required` keeps its default of false, so include_declaration follows the four position
  // arguments in "properties" but stays out of "required".
  tools.push_back(tool("lsp_references", "Query live LSP references for a file position.",
                       position_schema({{"include_declaration", boolean_property()}})));
  tools.push_back(tool(
      "lsp_list_code_actions",
      "List available live LSP code actions for a file position and current diagnostics context, "
      "including whether each action has direct edits, executable commands, or extra resolve data.",
      position_schema()));
  return tools;
}

// The four tools cover the life of one journal: start_task creates it, read_task_journal and
// write_task_checkpoint serve while the work goes on, and complete_task closes it. Their
// descriptions tell the model when to call which, so changing that text can change its behaviour.
std::vector<ToolDefinition> task_journal_tools() {
  std::vector<ToolDefinition> tools;
  tools.push_back(
      tool("start_task",
           "Create a new task journal for a multi-step task. Records the instruction, optional "
           "planned steps, and the current git HEAD SHA. Call this at the beginning of any "
           "non-trivial task so progress survives context resets.",
           schema({{"instruction", string_property("Full task description")},
                   {"steps", string_array_property("Optional ordered list of planned steps")}},
                  {"instruction"})));
  // Takes no arguments: "properties" is an empty object and "required" is absent.
  tools.push_back(tool("read_task_journal",
                       "Read the current task journal from .ostrel/task_journal.json. Returns "
                       "completed steps, remaining steps, modified files, and notes. Call this "
                       "first in any session when the ⚠ TASK JOURNAL IS ACTIVE warning appears.",
                       schema({})));
  // Nothing is required, so a checkpoint may carry a single field, for example only a note.
  // steps_remaining is described as replacing the former list, so the model has to send the full
  // list, not just the changes.
  tools.push_back(tool(
      "write_task_checkpoint",
      "Update the task journal with current progress. Record a completed step, update the "
      "remaining steps list, and optionally add a note. Call after each meaningful unit of work.",
      schema({{"step_done", string_property("Description of the step just completed")},
              {"files_changed",
               string_array_property("Relative paths of files written or modified in this step")},
              {"steps_remaining",
               string_array_property("Updated list of steps still to do (replaces previous list)")},
              {"note",
               string_property(
                   "Optional note to persist (decisions, constraints, pitfalls discovered)")}})));
  tools.push_back(
      tool("complete_task",
           "Mark the current task journal as completed and clear remaining steps. Call when the "
           "task is fully done and verified.",
           schema({{"summary", string_property("Brief summary of what was accomplished")}})));
  return tools;
}

// Both tools share one argument shape because run_command_tool handles both and tells them apart
// by name only to choose the default arguments. The schema requires program and args; the defaults
// there, "cargo" with "test" or "check", cover calls that leave them out.
std::vector<ToolDefinition> command_tools() {
  std::vector<ToolDefinition> tools;
  // args is an array because each element reaches the program as one argument, with no shell to
  // split a command line.
  tools.push_back(
      tool("run_tests", "Run test command in the workspace and return stdout/stderr.",
           schema({{"program", string_property("Executable name, e.g. cargo")},
                   {"args", string_array_property("Args, e.g. [\"test\"]")},
                   {"cwd_rel",
                    nullable_string_property("Relative working directory inside workspace root")}},
                  {"program", "args"})));
  tools.push_back(
      tool("check_syntax",
           "Run syntax/typecheck/lint command (default cargo check) and return stdout/stderr.",
           schema({{"program", string_property("Executable name, e.g. cargo")},
                   {"args", string_array_property("Args, e.g. [\"check\"]")},
                   {"cwd_rel",
                    nullable_string_property("Relative working directory inside workspace root")}},
                  {"program", "args"})));
  return tools;
}

// Both arguments are required, and content is the full new text of the file, not a change to it.
// The guard knows this tool by name and adds a check of the path's components.
std::vector<ToolDefinition> write_file_tools() {
  std::vector<ToolDefinition> tools;
  tools.push_back(tool(
      "write_file",
      "Write or create a workspace file with the given content. Use relative paths only. Creates "
      "parent directories as needed. Use this to create new files or overwrite existing ones.",
      schema({{"path", string_property("Relative workspace file path")},
              {"content", string_property("Full file content to write")}},
             {"path", "content"})));
  return tools;
}

// Only the commit message is required. The path in git_diff and git_commit is optional and narrows
// the action to one file.
std::vector<ToolDefinition> git_tools() {
  std::vector<ToolDefinition> tools;
  tools.push_back(
      tool("git_status", "Returns the current git status for the workspace.", schema({})));
  tools.push_back(tool("git_diff",
                       "Returns the git diff for the workspace. Can specify an optional file path.",
                       schema({{"path", string_property("Optional relative file path to diff")}})));
  tools.push_back(tool("git_commit",
                       "Commits all changes with a given message. You can optionally specify a "
                       "file path to commit a specific file.",
                       schema({{"message", string_property("Commit message")},
                               {"path", string_property("Optional relative file path to commit")}},
                              {"message"})));
  return tools;
}

// Both tools need a full position, so they build on position_schema and are named in the guard's
// path list.
std::vector<ToolDefinition> lsp_edit_tools() {
  std::vector<ToolDefinition> tools;
  // The `true` makes new_name required along with the position.
  tools.push_back(tool(
      "lsp_rename_symbol",
      "Rename a symbol using live LSP semantics and apply the resulting workspace edit atomically.",
      position_schema({{"new_name", string_property()}}, true)));
  // title, index and action are alternative ways to pick the action, so all three stay optional
  // while the position stays required. The index starts at 0. The action payload is declared only
  // as an object; the closed argument list of the outer schema does not reach into its members.
  tools.push_back(tool(
      "lsp_apply_code_action",
      "Apply a selected live LSP code action. Prefer passing the exact action payload returned by "
      "lsp_list_code_actions for stable apply semantics; also supports index/title fallback, lazy "
      "resolve, and command-driven workspace edits.",
      position_schema(
          {{"title", string_property()},
           {"index", integer_property(0)},
           {"action",
            object_property("Optional exact action payload from lsp_list_code_actions[].raw for "
                            "deterministic apply without re-query drift.")}})));
  return tools;
}

}  // namespace vy
