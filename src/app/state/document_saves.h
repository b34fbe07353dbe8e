#pragma once
// Writing the open documents' buffers to their files as ctrl-s does (the bytes unchanged, the file
// replaced whole through replace_file), and what happens to unsaved buffers when the window
// leaves them behind. Writes of one file take turns (AppState::document_writes) in the order they
// were asked, and none overwrites a change another program made to the file unannounced.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.h"

namespace vy::app {

// The key of the write turns of the file at `target`.
std::string document_write_key(const std::filesystem::path& target);

// The next write turn of the file at `target`.
WriteTurns::Turn take_document_write_turn(AppState& state, const std::filesystem::path& target);

enum class SaveOutcome {
  Saved,
  // Nothing written: the file is not what the document was last read from or saved as. The next
  // save of the document overwrites it.
  ChangedOnDisk,
  Failed,
};

struct DocumentSave {
  SaveOutcome outcome = SaveOutcome::Saved;
  std::string reason;  // why it failed, in the system's words ("No such file or directory (os
                       // error 2)")
};

// Waits for `turn`, then writes `text` to `target`, the file of the open document `path`, and
// records it as the document's saved text (the document stays dirty when its buffer was edited
// meanwhile; `text_revision`, when known, is the buffer revision `text` was taken from). The file
// is first compared with what the document was last read from or saved as,
// by its size and modification time, then by its bytes; a missing file is created (its folder
// must exist). Blocks on the disk: run it on a worker.
DocumentSave save_document_text(AppState& state, const WriteTurns::Turn& turn,
                                const std::string& path, const std::filesystem::path& target,
                                std::string text, std::uint64_t text_revision = 0);

// Whether the file at `target` no longer holds what the open document `path` was last read from
// or saved as, looked at as a save looks before it writes. False when the document is not open,
// or the file is gone or cannot be looked at. Blocks on the disk.
bool document_changed_on_disk(const AppState& state, const std::string& path,
                              const std::filesystem::path& target);

// The paths of the open documents with unsaved changes, in tab order.
std::vector<std::string> dirty_document_paths(const AppState& state);

struct DocumentSaveFailure {
  std::string path;
  std::string reason;  // empty when the file changed on disk
  bool changed_on_disk = false;
  friend bool operator==(const DocumentSaveFailure&, const DocumentSaveFailure&) = default;
};

// One document's save as it was asked: its buffer then and its file's turn.
struct DirtyDocumentSave {
  std::string path;
  std::optional<std::filesystem::path> target;  // none without a workspace
  std::string text;
  WriteTurns::Turn turn;
};

// What Save all writes, taken when it is asked (on the UI thread, where ctrl-s takes its turns
// too): every document with unsaved changes, in tab order, its buffer as it is now and its file's
// turn, all turns at once. A ctrl-s pressed later is written after it; one pressed before, before.
std::vector<DirtyDocumentSave> take_dirty_document_saves(AppState& state);

// Writes each save in its turn (ending the turn once its file is written) and returns the ones
// that were not written (their buffers stay dirty), in tab order. Blocks on the writes: run it on
// a worker.
std::vector<DocumentSaveFailure> save_dirty_documents(const std::shared_ptr<AppState>& state,
                                                      std::vector<DirtyDocumentSave> saves);

// Logs each document with unsaved changes as discarded, for a shutdown that does not ask.
void log_discarded_documents(const AppState& state);

}  // namespace vy::app
