/*
 * Holds the expected refusal messages in one place; the tests compare them byte for byte, so a
 * change of wording in the guard has to be repeated here.
 */
#pragma once
// The guard's refusal texts, as the model reads them.

namespace vy::test {

inline constexpr const char* kAbsolute = "absolute paths are not allowed";
inline constexpr const char* kParent = "parent traversal is not allowed";
inline constexpr const char* kNul = "NUL bytes are not allowed in paths";
inline constexpr const char* kOutside = "path resolves outside the workspace";
inline constexpr const char* kGit = "writes into .git are not allowed";
inline constexpr const char* kIdeFolder = "writes into the IDE's own folders are not allowed";
// Command refusals are this prefix followed by one of the reasons below. Path refusals such as
// kAbsolute are compared without a prefix.
inline constexpr const char* kEnglish = "IDE rejected an unsafe or unstructured tool_call: ";
inline constexpr const char* kRussian = "IDE отклонила небезопасный или неструктурный tool_call: ";
inline constexpr const char* kUnsupported =
    "generic command tool rejected an unsafe or unsupported executable; prefer workspace tasks or "
    "a standard non-interactive validator/test runner";
inline constexpr const char* kInline =
    "inline script execution is not allowed in generic command tools";
inline constexpr const char* kDestructive =
    "destructive command patterns are not allowed in generic command tools";

}  // namespace vy::test
