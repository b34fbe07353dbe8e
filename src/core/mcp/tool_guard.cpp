/*
 * Decides from a call's name and arguments whether a tool may run, and yields success or the first
 * refusal. validate_tool_call chooses the rule by tool name: path tools have their "path" checked,
 * the two generic command tools have their program and arguments checked, and other names pass.
 * The command rules work on trimmed, lower-cased copies, so the call itself stays as it came. No
 * state is kept between calls.
 */
#include "core/mcp/tool_guard.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/fs_context/path_components.h"
#include "core/fs_context/path_confinement.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

constexpr std::string_view kUnsupportedExecutable =
    "generic command tool rejected an unsafe or unsupported executable; prefer workspace tasks or "
    "a standard non-interactive validator/test runner";
constexpr std::string_view kInlineScript =
    "inline script execution is not allowed in generic command tools";
constexpr std::string_view kDestructive =
    "destructive command patterns are not allowed in generic command tools";

// Compares whole names and respects letter case, so callers lower-case the text first where case
// should not matter.
template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  return std::ranges::find(names, text) != names.end();
}

// Has to be kept in step with the tool definitions: a tool with a "path" argument gets the path
// rule only if its exact name is listed here.
bool is_path_tool(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kPathTools = {
      "read_file_excerpt",       "write_file",           "list_file_symbols",
      "describe_file_relations", "get_live_diagnostics", "lsp_hover",
      "lsp_definition",          "lsp_references",       "lsp_list_code_actions",
      "lsp_rename_symbol",       "lsp_apply_code_action"};
  return is_one_of(name, kPathTools);
}

Status refuse(std::string_view locale, std::string_view reason) {
  return fail(rejected_tool_call_message(locale, reason));
}

Status validate_path_argument(const ToolCall& call) {
  if (!call.args.is_object()) return ok();
  const auto path = call.args.find("path");
  // A missing or non-string path is the tool's to report.
  if (path == call.args.end() || !path->is_string()) return ok();
  // get_ref throws if the value is not a string, so the type check above must come first. It
  // refers to the string inside the call without copying it.
  const auto& text = path->get_ref<const std::string&>();
  if (auto status = validate_relative_path(text); !status) return status;
  if (call.name == "write_file") return check_write_components(split_path_components(text));
  return ok();
}

// The checks see the program trimmed and lower-cased, "cargo" when none is given.
std::string command_program(const nlohmann::ordered_json& args) {
  std::string_view program;
  if (args.is_object()) {
    const auto member = args.find("program");
    if (member != args.end() && member->is_string())
      program = trim_white_space(member->get_ref<const std::string&>());
  }
  // A program that is missing, not a string or blank counts as "cargo", the same default
  // run_command_tool uses for an absent one. " NPM " becomes "npm".
  return ascii_lowercase(program.empty() ? std::string_view("cargo") : program);
}

// The string arguments trimmed and lower-cased; other kinds are dropped.
std::vector<std::string> command_arguments(const nlohmann::ordered_json& args) {
  // ["Test", 5, " -V "] becomes ["test", "-v"].
  std::vector<std::string> kept;
  if (!args.is_object()) return kept;
  const auto member = args.find("args");
  if (member == args.end() || !member->is_array()) return kept;
  for (const auto& item : *member) {
    if (item.is_string())
      kept.push_back(ascii_lowercase(trim_white_space(item.get_ref<const std::string&>())));
  }
  return kept;
}

Status validate_command_call(const ToolCall& call, std::string_view locale) {
  static constexpr std::array<std::string_view, 14> kPrograms = {
      "go",   "npm",   "bun",    "mvn",    "pnpm",   "yarn",   "ruff",
      "mypy", "cargo", "python", "pytest", "dotnet", "gradle", "gradlew"};
  const std::string program = command_program(call.args);
  // The whole text must match a listed name, so a path such as "/usr/bin/cargo" is refused.
  // "python3" is refused too; "python" is the accepted spelling, and program_for_this_system may
  // turn it into "python3" later.
  if (!is_one_of(program, kPrograms)) return refuse(locale, kUnsupportedExecutable);

  const std::vector<std::string> arguments = command_arguments(call.args);
  if (program == "python" && std::ranges::find(arguments, "-c") != arguments.end())
    return refuse(locale, kInlineScript);

  // Joined with single spaces so that a pattern spread over several arguments is found: ["git",
  // "reset", "--hard"] gives "git reset --hard".
  std::string joined;
  for (const std::string& argument : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += argument;
  }
  // Patterns must be written in lower case, as the joined text is. "format " needs something after
  // it: ["run", "format"] passes, ["run", "format", "src"] is refused.
  static constexpr std::array<std::string_view, 6> kDestructivePatterns = {
      "rm -rf", "git reset --hard", "git checkout --", "del /f", "remove-item -recurse", "format "};
  for (std::string_view pattern : kDestructivePatterns) {
    if (joined.find(pattern) != std::string::npos) return refuse(locale, kDestructive);
  }
  return ok();
}

}  // namespace

Status validate_tool_call(const ToolCall& call, std::string_view locale) {
  if (is_path_tool(call.name)) return validate_path_argument(call);
  if (call.name == "run_tests" || call.name == "check_syntax")
    return validate_command_call(call, locale);
  return ok();
}

std::string rejected_tool_call_message(std::string_view locale, std::string_view reason) {
  const std::string lowered = ascii_lowercase(locale);
  // "RU" and "ru-RU" select the Russian prefix, while "" and "en" select the English one. Only the
  // prefix is translated; the reason is appended as given.
  const bool russian = lowered.size() >= 2 && lowered.starts_with("ru");
  std::string text = russian ? "IDE отклонила небезопасный или неструктурный tool_call: "
                             : "IDE rejected an unsafe or unstructured tool_call: ";
  text += reason;
  return text;
}

}  // namespace vy
