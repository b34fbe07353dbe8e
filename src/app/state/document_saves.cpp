#include "app/state/document_saves.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "app/state/buffer_revisions.h"
#include "core/runtime/write_turn_sets.h"
#include "core/support/file_replace.h"
#include "core/support/file_text.h"
#include "core/support/file_write_lock.h"

namespace vy::app {

namespace {

template <typename Documents>
auto find_document(Documents& documents, const std::string& path) -> decltype(documents.data()) {
  for (auto& document : documents) {
    if (document.path == path) return &document;
  }
  return nullptr;
}

struct DiskLook {
  bool changed = false;
  std::optional<DiskStamp> seen;
};

// Whether the file no longer holds what the document was last read from or saved as: its stamp
// first, then its bytes (also when the stamp is the same but was taken too soon after the file's
// last write to show a later one). A file that is gone, or that cannot be looked at, is left to the
// write, which creates it or says why it cannot.
DiskLook look_at_disk(const AppState& state, const std::string& path,
                      const std::filesystem::path& target) {
  auto stamp = read_disk_stamp(target);
  if (!stamp || !*stamp) return {};
  {
    auto documents = state.open_documents.read();
    const OpenDocument* document = find_document(*documents, path);
    if (document == nullptr) return {};
    if (document->disk == **stamp && !may_hide_a_change(*document->disk)) return {false, *stamp};
    if (document->saved_text.size() != (*stamp)->size) return {true, *stamp};
  }
  // Read with no lock held, then compared in place: the saved text is not copied for it.
  auto bytes = read_regular_file(target);
  if (!bytes) return {};
  auto documents = state.open_documents.read();
  const OpenDocument* document = find_document(*documents, path);
  if (document == nullptr) return {};
  return {*bytes != document->saved_text, *stamp};
}

}  // namespace

std::string document_write_key(const std::filesystem::path& target) {
  return write_turn_key(target);
}

WriteTurns::Turn take_document_write_turn(AppState& state, const std::filesystem::path& target) {
  return state.document_writes.take(document_write_key(target));
}

DocumentSave save_document_text(AppState& state, const WriteTurns::Turn& turn,
                                const std::string& path, const std::filesystem::path& target,
                                std::string text, std::uint64_t text_revision) {
  turn.wait();
  // From the look at the file to its last byte: a save of another window (another process) comes
  // before or after this one, and the later one finds the file changed.
  const FileWriteLock lock = lock_file_for_write(target);
  if (const DiskLook look = look_at_disk(state, path, target); look.changed) {
    // Told once: the next save goes ahead while the file stays as it was seen now.
    auto documents = state.open_documents.write();
    if (OpenDocument* document = find_document(*documents, path)) {
      document->disk = look.seen;
      // The user is told of the file as it is now: no change is taken to hide in that stamp.
      if (document->disk) document->disk->taken_ns = std::numeric_limits<std::int64_t>::max();
    }
    return {SaveOutcome::ChangedOnDisk, {}};
  }
  auto written = replace_file(target, text);
  if (!written) return {SaveOutcome::Failed, written.error().message()};
  // The text saved before goes once the lock is let go: the pages of a long one take a while to
  // give back.
  std::string replaced;
  auto documents = state.open_documents.write();
  if (OpenDocument* document = find_document(*documents, path)) {
    replaced = std::exchange(document->saved_text, {});
    // Taken, not copied: the writer's lock is held for no copy of a long text.
    set_saved_text(*document, std::move(text), *written, text_revision);
  }
  return {};
}

bool document_changed_on_disk(const AppState& state, const std::string& path,
                              const std::filesystem::path& target) {
  return look_at_disk(state, path, target).changed;
}

std::vector<std::string> dirty_document_paths(const AppState& state) {
  std::vector<std::string> paths;
  auto documents = state.open_documents.read();
  for (const OpenDocument& document : *documents) {
    if (document.dirty) paths.push_back(document.path);
  }
  return paths;
}

std::vector<DirtyDocumentSave> take_dirty_document_saves(AppState& state) {
  std::vector<DirtyDocumentSave> saves;
  {
    auto documents = state.open_documents.read();
    for (const OpenDocument& document : *documents) {
      if (document.dirty) saves.push_back({document.path, {}, document.text.str(), {}});
    }
  }
  std::vector<std::string> keys;
  for (DirtyDocumentSave& save : saves) {
    save.target = resolve_workspace_path(state, save.path);
    if (save.target) keys.push_back(document_write_key(*save.target));
  }
  std::vector<WriteTurns::Turn> turns = take_write_turns(state.document_writes, keys);
  std::size_t next = 0;
  for (DirtyDocumentSave& save : saves) {
    if (save.target) save.turn = std::move(turns[next++]);
  }
  return saves;
}

std::vector<DocumentSaveFailure> save_dirty_documents(const std::shared_ptr<AppState>& state,
                                                      std::vector<DirtyDocumentSave> saves) {
  std::vector<DocumentSaveFailure> failures;
  bool saved_any = false;
  for (DirtyDocumentSave& asked : saves) {
    // Ends with this step, so a later save of this file does not wait for the other files.
    const DirtyDocumentSave job = std::move(asked);
    const std::string& path = job.path;
    if (!job.target) {
      failures.push_back({path, "no workspace opened"});
      continue;
    }
    const DocumentSave save = save_document_text(*state, job.turn, path, *job.target, job.text);
    switch (save.outcome) {
      case SaveOutcome::Saved:
        saved_any = true;
        break;
      case SaveOutcome::ChangedOnDisk:
        failures.push_back({path, {}, true});
        break;
      case SaveOutcome::Failed:
        failures.push_back({path, save.reason});
        break;
    }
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
