#pragma once
// The language-server records the application state holds: the running sessions, what each server
// was sent per document and the buffer edits it has not been sent yet, the diagnostics each server
// last published per file, the targets and code actions of the last requests, and the per-key
// gates that order server starts and document syncs.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/state/lsp_line_index.h"

namespace vy::app {

// One running language server (lsp_session.h).
struct LspSession;

// What one server was last sent for one document.
struct SyncedDocument {
  std::string language;  // normalized; also the key of its server in lsp_clients
  std::string path;      // normalized relative path
  // The text sent for a document that was not open. An open buffer is not copied: the server holds
  // the buffer at `revision`.
  std::string text;
  std::int32_t version = 0;    // 1 after didOpen, one more after each didChange
  std::uint64_t revision = 0;  // the open buffer's revision the server holds; 0 when `text` is
  bool incremental = false;    // its server takes changes as ranges
  friend bool operator==(const SyncedDocument&, const SyncedDocument&) = default;
};

// One edit of an open buffer in its server's terms: the range it replaced in the text before it,
// its new text, and the buffer revision it made.
struct BufferChange {
  ServerPosition start;
  ServerPosition end;
  std::string text;
  std::uint64_t revision = 0;
  friend bool operator==(const BufferChange&, const BufferChange&) = default;
};

// The edits of one open buffer that its server has not been sent yet, oldest first, with the
// buffer's line starts to place the next one. Kept only while a server that takes changes as
// ranges holds the document.
struct PendingBufferChanges {
  std::uint64_t base_revision = 0;  // the revision the first change applies to
  std::uint64_t revision = 0;       // the revision after the last change
  std::vector<BufferChange> changes;
  std::size_t text_bytes = 0;
  std::optional<LspLineIndex> lines;  // of the buffer at `revision`; none until an edit is noted
};

// One server's latest diagnostics for one file, each as the server sent it (compact JSON).
struct LspFileDiagnostics {
  std::vector<std::string> diagnostics;
};

// Server language (normalized id) -> running session.
using LspClientMap = std::unordered_map<std::string, std::shared_ptr<LspSession>>;
// "<language>:<path>" -> what its server was last sent.
using LspDocumentMap = std::unordered_map<std::string, SyncedDocument>;
// Open-document path (as open_documents holds it) -> its edits not yet sent.
using PendingChangesMap = std::unordered_map<std::string, PendingBufferChanges>;
// "<language>:<path>" -> that server's latest diagnostics for the file.
using LspDiagnosticsMap = std::unordered_map<std::string, LspFileDiagnostics>;

// One place a definition or references reply names.
struct LspTarget {
  std::string path;
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const LspTarget&, const LspTarget&) = default;
};

// One kept element of a code-action reply.
struct CodeActionEntry {
  std::string action;  // the element with the members it is applied with, compact JSON
  std::string title;
  std::optional<std::string> kind;  // "command" for a bare command
  std::optional<std::string> disabled_reason;
  friend bool operator==(const CodeActionEntry&, const CodeActionEntry&) = default;
};

// Gates by name, made on first use and kept: one server start per language at a time, and the
// syncs of one document in order. The table's own lock is held only to find a gate.
class LspGates {
 public:
  std::shared_ptr<std::mutex> gate(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto& gate = gates_[std::string(name)];
    if (!gate) gate = std::make_shared<std::mutex>();
    return gate;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> gates_;
};

}  // namespace vy::app
