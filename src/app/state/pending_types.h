#pragma once
// Stand-ins for records owned by subsystems that are not built yet. Each carries the name (and,
// where the application state already relies on them, the fields) its owner will give it; the
// owning module replaces the stand-in with its own definition and this header then includes that
// one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vy::app {

// Owned by the indexer's watch loop: a running watch of the workspace folder. Dropping it stops the
// watching.
struct WorkspaceWatch {
  virtual ~WorkspaceWatch() = default;
};

// Owned by the language-server client: one running language server.
struct LspSession {
  virtual ~LspSession() = default;
};

// Owned by the language-server client: the synchronisation entry of one document (version sent,
// text last sent).
struct LspDocumentSync {
  std::int32_t version = 0;
  std::string text;
};

// Owned by the problems operations: one server's diagnostics for one file, each diagnostic as the
// server sent it (compact JSON text).
struct LspFileDiagnostics {
  std::vector<std::string> diagnostics;
};

// Owned by the language-server client: server language (id) -> running session.
using LspClientMap = std::unordered_map<std::string, std::shared_ptr<LspSession>>;
// "<language>:<path>" -> synchronisation entry.
using LspDocumentMap = std::unordered_map<std::string, LspDocumentSync>;
// "<language id>:<path>" -> that server's latest diagnostics for the file.
using LspDiagnosticsMap = std::unordered_map<std::string, LspFileDiagnostics>;

// Owned by the language-server client: one place a definition or references reply names.
struct LspTarget {
  std::string path;
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const LspTarget&, const LspTarget&) = default;
};

// Owned by the language-server client: one kept element of a code-action reply.
struct CodeActionEntry {
  std::string action;  // the element as received, compact JSON text
  std::string title;
  std::optional<std::string> kind;
  std::optional<std::string> disabled_reason;
  friend bool operator==(const CodeActionEntry&, const CodeActionEntry&) = default;
};

// Owned by workspace operations (task detection): one detected task.
struct WorkspaceTask {
  std::string id;
  std::string kind;
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd_rel;
  std::string source;
  friend bool operator==(const WorkspaceTask&, const WorkspaceTask&) = default;
};

enum class ProblemSeverity : std::uint8_t { Error, Warning, Info };

// Owned by workspace operations (diagnostics): one entry of the problems list.
struct Problem {
  std::string file_path;
  std::string source;
  std::string message;
  std::optional<std::string> code;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  ProblemSeverity severity = ProblemSeverity::Error;
  friend bool operator==(const Problem&, const Problem&) = default;
};

// Owned by the architecture map: one laid-out node.
struct PhysicsNode {
  std::string title;
  std::string kind_label;
  float x = 0;
  float y = 0;
  std::uint32_t id = 0;
  std::uint8_t kind_code = 0;
};

// Owned by the architecture map: the layout record of the map. The default value is empty.
struct PhysicsGraph {
  std::vector<PhysicsNode> nodes;
  std::map<std::uint32_t, std::size_t> by_id;
};

// Owned by the account services: the signed-in user.
struct AuthUser {
  std::string user_id;
  std::string email;
  std::string role;
  friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// Owned by the update services: the update server's answer for an available update.
struct DesktopUpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
  std::string file_name;
  std::string checksum_sha256;
  std::string package_kind;
  friend bool operator==(const DesktopUpdateManifest&, const DesktopUpdateManifest&) = default;
};

}  // namespace vy::app
