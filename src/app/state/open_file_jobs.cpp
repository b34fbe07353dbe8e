#include "app/state/open_file_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/state/background_read.h"
#include "app/state/buffer_revisions.h"
#include "app/state/cut_saves.h"
#include "app/state/document_ops.h"
#include "app/state/document_saves.h"
#include "app/state/lsp_sync.h"
#include "app/state/lsp_texts.h"
#include "app/state/open_workspace_job.h"
#include "app/state/review_state.h"
#include "app/state/text_columns.h"
#include "app/state/workspace_job_texts.h"
#include "app/state/workspace_ops.h"
#include "core/fs_context/scratch_sweep.h"
#include "core/support/disk_stamp.h"
#include "core/support/kept_bytes.h"

namespace vy::app {

namespace {

using enum WorkspaceJobText;

std::optional<ProposalFile> proposal_file(const AppState& state, const std::string& path) {
  auto review = state.review.read();
  for (const ProposalFile& file : review->files) {
    if (file.path == path) return file;
  }
  return std::nullopt;
}

// Syncs the document with its server; a failure shows in the language-server status.
void sync_with_server(const std::shared_ptr<AppState>& state, const std::string& path,
                      const std::string& text, bool russian) {
  auto synced = lsp_sync_document(state, path, text);
  if (!synced) {
    *state->lsp_status.write() = lsp_text(LspText::SyncFailed, russian, synced.error().message());
  }
}

// The open buffer's revision, if the file is open.
std::optional<std::uint64_t> open_revision(const AppState& state, const std::string& path) {
  auto documents = state.open_documents.read();
  for (const OpenDocument& document : *documents) {
    if (document.path == path) return document.revision;
  }
  return std::nullopt;
}

}  // namespace

void store_disk_text(AppState& state, const std::string& path, const StampedText& read) {
  // Made before the lock: a frame reading the documents never waits for the text's copies.
  OpenDocument fresh = opened_document(state, path, read.text, read.stamp);
  auto documents = state.open_documents.write();
  auto found = std::find_if(documents->begin(), documents->end(),
                            [&](const OpenDocument& document) { return document.path == path; });
  if (found != documents->end()) {
    take_read_document(*found, fresh);
  } else {
    documents->push_back(std::move(fresh));
  }
}

void open_file_task(const std::shared_ptr<AppState>& state, const OpenFileJob& job) {
  const auto proposed = proposal_file(*state, job.path);
  // A save of the file that was cut off gives it its old text back before it is read (or keeps
  // that text aside, when the file was changed since).
  const std::optional<std::filesystem::path> root = state->workspace.read()->workspace_root;
  // The file's write turn from the put-back to the buffer's take (not through the server's sync):
  // no save or edit of it lands between the read and the take.
  std::optional<WriteTurns::Turn> turn(take_document_write_turn(*state, job.absolute));
  turn->wait();
  const std::optional<std::uint64_t> revision_before = open_revision(*state, job.path);
  const SweptScratch swept =
      put_back_before_open(job.absolute, root ? workspace_sweep_scope(*root) : SweepScope{});
  std::optional<std::string> put_back;
  add_put_back_status(put_back, swept, root.value_or(std::filesystem::path()), job.russian);
  auto read = read_text_in_background(*state->runtime, job.absolute);
  if (!workspace_generation_is(*state, job.generation)) return;
  std::string text;
  std::optional<DiskStamp> disk;
  bool preview = false;
  if (read) {
    text = std::move(read->text);
    disk = read->stamp;
  } else if (proposed) {
    text = proposed->proposed.empty() ? proposed->original : proposed->proposed;
    preview = true;
  } else {
    set_status_string(*state, workspace_job_text(OpenFailed, job.russian, path_text(job.absolute),
                                                 read.error().message()));
    return;
  }

  bool kept_unsaved = false;
  std::optional<std::string> kept;  // the buffer's text, when it stays
  {
    // Made before the lock: a frame reading the documents never waits for the text's copies.
    OpenDocument fresh = opened_document(*state, job.path, text, disk);
    auto documents = state->open_documents.write();
    auto found =
        std::find_if(documents->begin(), documents->end(),
                     [&](const OpenDocument& document) { return document.path == job.path; });
    if (found != documents->end() && found->dirty) {
      kept_unsaved = true;
      kept = found->text.str();
    } else if (found != documents->end() && revision_before &&
               found->revision != *revision_before) {
      // The buffer took a newer text while the file was read: the read is the older one.
      kept = found->text.str();
    } else if (found != documents->end()) {
      take_read_document(*found, fresh);
    } else {
      documents->push_back(std::move(fresh));
    }
  }
  turn.reset();
  const std::string& to_sync = kept ? *kept : text;
  // open_file_at's position survives the open; a plain open puts the cursor at the start. Set
  // before the file becomes the active one: a click or key in the shown file is not undone.
  std::uint32_t column = job.column.value_or(0);
  if (job.utf16_column)
    column = utf16_column_to_scalar(line_text(to_sync, job.line.value_or(0)), column);
  *state->editor_cursor.write() = EditorCursor{job.path, job.line.value_or(0), column};
  change_active_file(*state, job.path);
  select_review_file(*state, job.path);
  save_session(*state);

  if (!workspace_generation_is(*state, job.generation)) return;
  sync_with_server(state, job.path, to_sync, job.russian);
  if (!workspace_generation_is(*state, job.generation)) return;
  if (put_back) {
    set_status_string(*state, *put_back);
  } else if (preview) {
    set_status_string(*state, workspace_job_text(OpenedPreview, job.russian, job.path));
  } else if (kept_unsaved) {
    set_status_string(*state, workspace_job_text(OpenedKeptUnsaved, job.russian, job.path));
  } else {
    set_status_string(*state, workspace_job_text(Opened, job.russian, job.path));
  }
}

void reload_file_from_disk(const std::shared_ptr<AppState>& state, const ReloadFileJob& job) {
  std::optional<WriteTurns::Turn> turn(take_document_write_turn(*state, job.absolute));
  turn->wait();
  auto read = read_text_in_background(*state->runtime, job.absolute);
  if (!workspace_generation_is(*state, job.generation)) return;
  if (!read) {
    set_status_string(
        *state, workspace_job_text(ReloadFailed, job.russian, job.path, read.error().message()));
    return;
  }
  store_disk_text(*state, job.path, *read);
  turn.reset();
  if (!workspace_generation_is(*state, job.generation)) return;
  sync_with_server(state, job.path, read->text, job.russian);
  if (!workspace_generation_is(*state, job.generation)) return;
  set_status_string(*state, workspace_job_text(Reloaded, job.russian, job.path));
}

namespace {

struct CleanDocument {
  std::string path;
  std::string saved_text;
  std::optional<DiskStamp> disk;
};

std::vector<CleanDocument> clean_documents(const AppState& state) {
  std::vector<CleanDocument> clean;
  auto documents = state.open_documents.read();
  for (const OpenDocument& document : *documents) {
    if (!document.dirty) clean.push_back({document.path, document.saved_text, document.disk});
  }
  return clean;
}

// Whether two paths name one file now (links followed).
bool same_file(const struct stat& file, const std::filesystem::path& path) {
  struct stat other {};
  return ::stat(path.c_str(), &other) == 0 && other.st_dev == file.st_dev &&
         other.st_ino == file.st_ino;
}

void reload_clean_documents(const std::shared_ptr<AppState>& state, std::uint64_t generation,
                            bool russian, const std::optional<std::filesystem::path>& only) {
  struct stat changed_file {};
  // A file gone since its event has nothing to show.
  if (only && ::stat(only->c_str(), &changed_file) != 0) return;
  bool changed = false;
  for (const CleanDocument& clean : clean_documents(*state)) {
    const auto absolute = resolve_workspace_path(*state, clean.path);
    if (!absolute) continue;
    if (only && !same_file(changed_file, *absolute)) continue;
    // Read and taken in the file's write turn: never halfway through a save or an edit of it.
    std::optional<WriteTurns::Turn> turn(take_document_write_turn(*state, *absolute));
    turn->wait();
    // A file that looks as it did when the tab read or wrote it is not read again.
    struct stat now {};
    if (clean.disk && ::stat(absolute->c_str(), &now) == 0 && disk_stamp_of(now) == *clean.disk &&
        !may_hide_a_change(*clean.disk)) {
      continue;
    }
    auto read = read_text_in_background(*state->runtime, *absolute);
    // A file gone or unreadable keeps its buffer: its own open or save says why.
    if (!read || read->text == clean.saved_text) continue;
    if (!workspace_generation_is(*state, generation)) return;
    bool stored = false;
    {
      OpenDocument fresh = opened_document(*state, clean.path, read->text, read->stamp);
      auto documents = state->open_documents.write();
      auto found = std::find_if(documents->begin(), documents->end(),
                                [&](const OpenDocument& d) { return d.path == clean.path; });
      if (found != documents->end() && !found->dirty && found->saved_text == clean.saved_text) {
        take_read_document(*found, fresh);
        stored = true;
      }
    }
    turn.reset();
    if (!stored) continue;
    changed = true;
    sync_with_server(state, clean.path, read->text, russian);
  }
  if (changed) raise_ui_revision(*state);
}

}  // namespace

TaskHandle spawn_reload_clean_documents(const std::shared_ptr<AppState>& state,
                                        std::optional<std::filesystem::path> changed) {
  const std::uint64_t generation = state->workspace.read()->workspace_generation;
  const bool russian = ui_locale_is_russian(*state);
  return state->runtime->spawn(
      "reload_clean_documents",
      [state, generation, russian, changed = std::move(changed)](std::stop_token) {
        reload_clean_documents(state, generation, russian, changed);
      });
}

}  // namespace vy::app
