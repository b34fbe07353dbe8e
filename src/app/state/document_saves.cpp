#include "app/state/document_saves.h"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "app/state/buffer_revisions.h"
#include "core/support/file_text.h"

namespace vy::app {

Status write_document_bytes(const std::filesystem::path& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(io_error_text(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(io_error_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(io_error_text(errno));
  return ok();
}

namespace {

// Saved as of `text`: the document stays dirty when its buffer was edited meanwhile.
void mark_document_saved(AppState& state, const std::string& path, const std::string& text) {
  auto documents = state.open_documents.write();
  for (OpenDocument& document : *documents) {
    if (document.path != path) continue;
    set_saved_text(document, text);
    return;
  }
}

}  // namespace

std::vector<std::string> dirty_document_paths(const AppState& state) {
  std::vector<std::string> paths;
  auto documents = state.open_documents.read();
  for (const OpenDocument& document : *documents) {
    if (document.dirty) paths.push_back(document.path);
  }
  return paths;
}

std::vector<DocumentSaveFailure> save_dirty_documents(const std::shared_ptr<AppState>& state) {
  std::vector<OpenDocument> dirty;
  {
    auto documents = state->open_documents.read();
    for (const OpenDocument& document : *documents) {
      if (document.dirty) dirty.push_back(document);
    }
  }
  std::vector<DocumentSaveFailure> failures;
  bool saved_any = false;
  for (const OpenDocument& document : dirty) {
    const std::optional<std::filesystem::path> target =
        resolve_workspace_path(*state, document.path);
    if (!target) {
      failures.push_back({document.path, "no workspace opened"});
      continue;
    }
    if (Status written = write_document_bytes(*target, document.text); !written) {
      failures.push_back({document.path, written.error().message()});
      continue;
    }
    mark_document_saved(*state, document.path, document.text);
    saved_any = true;
  }
  if (saved_any) raise_ui_revision(*state);
  return failures;
}

void log_discarded_documents(const AppState& state) {
  for (const std::string& path : dirty_document_paths(state)) {
    spdlog::warn("unsaved changes discarded: {}", path);
  }
}

}  // namespace vy::app
