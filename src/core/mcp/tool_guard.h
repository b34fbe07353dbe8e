#pragma once
// The tool-call guard, run before a tool: the relative-path rule for the tools that take a
// workspace file path, and the command rules for the two generic command tools. The command rules
// advise the model towards standard runners; they are no security boundary (programs are started
// without a shell, and the command tools are not offered to the assistant).
//
// The confinement functions check the real location of a model's path against the workspace, for
// the tool handlers that read or write it. They name the target; the handlers still open it through
// the confined open, so a link swapped in after the check is not followed.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/mcp/tool_call.h"
#include "core/support/result.h"

namespace vy {

// Success, or the first refusal: a path rule's message as it stands, a command rule's wrapped by
// rejected_tool_call_message.
Status validate_tool_call(const ToolCall& call, std::string_view locale);

// Refuses "NUL bytes are not allowed in paths", "absolute paths are not allowed" (rooted, a drive
// letter and a colon, a share) and "parent traversal is not allowed" (a ".." component, with "/"
// and "\" both separating components). The empty path passes.
Status validate_relative_path(std::string_view path);

// "IDE rejected an unsafe or unstructured tool_call: " and the reason, or its Russian form when
// the locale, ASCII lower-cased, is at least two characters long and begins with "ru".
std::string rejected_tool_call_message(std::string_view locale, std::string_view reason);

// The absolute target of `rel` below the workspace `root`: validate_relative_path, then every
// existing component resolved (links included) from the root's canonical form. A target whose real
// location is not under the canonical root, or a link that cannot be resolved, is refused with
// "path resolves outside the workspace". Components that do not exist yet are appended as written.
Result<std::filesystem::path> confine_read_path(const std::filesystem::path& root,
                                                std::string_view rel);

// confine_read_path, refusing also a ".git" component in any letter case, in the path as written or
// where it resolves: "writes into .git are not allowed".
Result<std::filesystem::path> confine_write_path(const std::filesystem::path& root,
                                                 std::string_view rel);

}  // namespace vy
