#pragma once
// The tool-call guard, run before a tool: the relative-path rule for the tools that take a
// workspace file path (for write_file also no ".git", ".ostrel" or ".ostrel-staging" component, in
// any letter case), and the command rules for the two generic command tools. The command rules
// advise the model towards standard runners; they are no security boundary (programs are started
// without a shell, and the command tools are not offered to the assistant).
//
// The real location of a model's path is checked by the confinement functions
// (core/fs_context/path_confinement.h) in the tool handlers that read or write it.

#include <string>
#include <string_view>

#include "core/mcp/tool_call.h"
#include "core/support/result.h"

namespace vy {

// Success, or the first refusal: a path rule's message as it stands, a command rule's wrapped by
// rejected_tool_call_message.
Status validate_tool_call(const ToolCall& call, std::string_view locale);

// "IDE rejected an unsafe or unstructured tool_call: " and the reason, or its Russian form when
// the locale, ASCII lower-cased, is at least two characters long and begins with "ru".
std::string rejected_tool_call_message(std::string_view locale, std::string_view reason);

}  // namespace vy
