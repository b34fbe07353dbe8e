#pragma once
// The pure mappings between the program's view of files (workspace-relative paths with "/") and the
// language servers' (file URIs, UTF-16 positions, language ids), and the text edits servers send.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/lsp_records.h"
#include "core/lsp/lsp_types.h"
#include "core/support/result.h"

namespace vy::app {

// Trimmed, every leading "/" and "\" removed, every "\" turned into "/".
std::string normalize_relative_path(std::string_view path);

// "file://" and the absolute POSIX path, each component percent-encoded byte by byte (controls,
// space, '"', '#', '%', '/', '<', '>', '?', '\', '`', '{', '}', DEL and every byte from 0x80); "."
// components are dropped and ".." removes the component before it. A root that is not absolute
// gives "invalid file path".
Result<std::string> file_uri(const std::filesystem::path& root, std::string_view relative_path);
// The root's directory URI, ending in "/"; "invalid root path" for a root that is not absolute.
Result<std::string> root_uri(const std::filesystem::path& root);

// The local file a URI names: only "file" URIs with the host "" or "localhost" whose decoded path
// is UTF-8 without NUL bytes (and whose segments do not decode to "/").
std::optional<std::string> file_uri_path(std::string_view uri);
// The workspace-relative path a URI names when its file lies below the root (component-wise).
std::optional<std::string> uri_relative_path(const std::filesystem::path& root,
                                             std::string_view uri);
// The relative path below the root, else the absolute path, else the URI's text unchanged; every
// "\" turned into "/".
std::string uri_to_workspace_path(const std::filesystem::path& root, std::string_view uri);

// "rust", "typescript" (ts, tsx), "javascript" (js, jsx) or "python" by the ASCII lower-cased
// extension of the last component; nullopt otherwise.
std::optional<std::string> language_for_path(std::string_view path);
// Trimmed, ASCII lower-cased, "ts" becomes "typescript".
std::string normalize_language_id(std::string_view language);
// The languageId sent with didOpen: by extension as language_for_path, else the normalized
// language.
std::string document_language_id(std::string_view path, std::string_view language);

struct LspServerCommand {
  std::string program;
  std::vector<std::string> args;
  friend bool operator==(const LspServerCommand&, const LspServerCommand&) = default;
};
// python: OSTREL_LSP_PYTHON_PROGRAM or pyright-langserver, "--stdio"; typescript:
// OSTREL_LSP_TYPESCRIPT_PROGRAM or typescript-language-server, "--stdio"; rust:
// OSTREL_LSP_RUST_PROGRAM or rust-analyzer, no arguments. A variable counts when set and UTF-8,
// even when empty. Other languages have no server.
std::optional<LspServerCommand> lsp_server_command(std::string_view language);
// The normalized language of a path when a server takes it; none for a file no server takes (a
// language without a server, javascript, or no language at all).
std::optional<std::string> served_language(std::string_view path);

// A hover reply's text; nullopt for null. A reply of another shape fails.
Result<std::optional<std::string>> hover_text(const lsp::Json& reply);
// The places a definition reply names, each URI through uri_to_workspace_path.
Result<std::vector<LspTarget>> definition_targets(const std::filesystem::path& root,
                                                  const lsp::Json& reply);

// The byte offset of a zero-based line and UTF-16 character: past the last line the end of the
// text, past the end of a line its end (its line feed); inside the surrogate pair of the line's
// last character "cannot translate LSP position", inside another pair the next character.
Result<std::size_t> lsp_position_to_offset(std::string_view text, std::uint32_t line,
                                           std::uint32_t character);
// The text with the edits applied. Edits at one position land in their given order; a range that
// ends before it starts is "invalid LSP edit range", ranges that overlap "overlapping LSP edit
// ranges".
Result<std::string> apply_lsp_text_edits(std::string_view text,
                                         const std::vector<lsp::TextEdit>& edits);

}  // namespace vy::app
