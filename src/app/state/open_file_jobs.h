#pragma once
// Bringing a workspace file from disk into the editor and then into its language server: the open
// job (keeps an unsaved buffer, falls back to the proposal's text for a file that does not exist
// yet, makes the file active and leaves the cursor where open_file_at asked) and the reload job
// (throws the buffer away and reads the file again). Both drop their writes once another workspace
// was opened after they started.

#include <filesystem>
#include <memory>
#include <optional>

#include "app/state/app_state.h"
#include "core/support/file_text.h"

namespace vy::app {

// The document with this path gets the text read from its file as its buffer and saved text (an
// unsaved buffer is replaced); without one, it is appended.
void store_disk_text(AppState& state, const std::string& path, const StampedText& read);

void open_file_task(const std::shared_ptr<AppState>& state, const OpenFileJob& job);
void reload_file_from_disk(const std::shared_ptr<AppState>& state, const ReloadFileJob& job);

// Every open document without unsaved edits whose file now holds another text takes that text,
// quietly, for files that another writer changed (the auto-fix cycle, an apply, the assistant's
// write_file, another program): the editor then never calls "saved" a text the disk no longer
// holds. With `changed` (a path the workspace's watch reported), only the documents of that file,
// by any of its names, are looked at. A buffer edited, saved or reloaded meanwhile keeps what it
// has. Runs as a job on the runtime.
TaskHandle spawn_reload_clean_documents(const std::shared_ptr<AppState>& state,
                                        std::optional<std::filesystem::path> changed = {});

}  // namespace vy::app
