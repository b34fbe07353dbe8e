#pragma once
// Writing the open documents' buffers to their files as ctrl-s does (the bytes unchanged, the file
// replaced in place), and what happens to unsaved buffers when the window leaves them behind.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.h"
#include "core/support/result.h"

namespace vy::app {

// The whole file replaced by the bytes, created when missing; the folder must exist. Errors in
// the system's wording ("No such file or directory (os error 2)").
Status write_document_bytes(const std::filesystem::path& target, std::string_view bytes);

// The paths of the open documents with unsaved changes, in tab order.
std::vector<std::string> dirty_document_paths(const AppState& state);

struct DocumentSaveFailure {
  std::string path;
  std::string reason;
  friend bool operator==(const DocumentSaveFailure&, const DocumentSaveFailure&) = default;
};

// Writes every document that has unsaved changes, its buffer as it is now, each marked saved once
// written; returns the ones that could not be written (their buffers stay dirty), in tab order.
// Blocks on the writes: run it on a worker.
std::vector<DocumentSaveFailure> save_dirty_documents(const std::shared_ptr<AppState>& state);

// Logs each document with unsaved changes as discarded, for a shutdown that does not ask.
void log_discarded_documents(const AppState& state);

}  // namespace vy::app
