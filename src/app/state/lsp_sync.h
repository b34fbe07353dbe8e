#pragma once
// Document synchronisation: what each server holds per document lives in lsp_documents. The first
// sync of a document sends didOpen with version 1, each later one didChange with the next version:
// the buffer's edits since the revision the server holds when the server takes changes as ranges
// and all of them were noted, else the whole text; nothing when the server holds the buffer's
// revision already. didClose forgets the document. The syncs of one document are kept in order by
// a per-document gate held from the look-up to the store, and a sync sends the buffer as it is when
// its turn comes, so a late one never puts an older text over a newer one.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "app/state/app_state.h"

namespace vy::app {

// Sends the document to its server (starting the server on first use): the open buffer when the
// path is open, else `text`. Success without sending when no workspace is open or the path's
// language has no server: a file without a server is not an error.
Status lsp_sync_document(const std::shared_ptr<AppState>& state, const std::string& path,
                         const std::string& text);

// The job sync_active_document starts: syncs the open buffer as it is when the job's turn comes (a
// document that is no longer open is left alone). A failure sets "document sync failed: E" and
// "LSP sync failed for <path>: E" and raises the UI revision.
void sync_document_task(const std::shared_ptr<AppState>& state, const std::string& path,
                        bool russian);

// The job close_file starts: forgets the document and sends didClose to its running server (none
// is started for a close). Silent.
void lsp_did_close(const std::shared_ptr<AppState>& state, const std::string& path);
TaskHandle spawn_lsp_did_close(const std::shared_ptr<AppState>& state, std::string path);

// The editor's edit of an open document: stores the text as its buffer with a new revision and its
// dirty flag, then queues the document's sync (at most one waits per document; the one that runs
// sends the buffer as it is then). A path that is not open is ignored.
void sync_active_document(const std::shared_ptr<AppState>& state, const std::string& path,
                          const std::string& text);
// The same for an edit the editor describes: `edit` took its text before to `text`. The edit is
// applied to the buffer and, while the document's server takes changes as ranges, noted for it;
// when it does not fit the buffer, `text` replaces the buffer whole. Returns the revisions of the
// buffer the edit was applied to and of the result (both 0 when the path is not open).
struct EditedRevisions {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};
EditedRevisions sync_active_document(const std::shared_ptr<AppState>& state,
                                     const std::string& path, const GapText& text,
                                     const BufferEdit& edit);

// After a workspace edit wrote these files: each that is open, or that a server holds, is sent to
// its server, so problems and hovers follow the files at once. Failures are logged.
void sync_edited_documents(const std::shared_ptr<AppState>& state,
                           const std::vector<std::string>& paths);

}  // namespace vy::app
