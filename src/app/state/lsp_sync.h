#pragma once
// Document synchronisation: what each server was sent per document lives in lsp_documents; the
// whole text goes out each time (didOpen with version 1, then didChange with the next version,
// nothing for an unchanged text) and didClose forgets the document. The syncs of one document are
// kept in order by a per-document gate held from the comparison to the store.

#include <memory>
#include <stop_token>
#include <string>

#include "app/state/app_state.h"

namespace vy::app {

// Sends the document's text to its server (starting the server on first use): the open buffer's
// text when the path is open, else `text`. Success without sending when no workspace is open or
// the path has no server language.
Status lsp_sync_document(const std::shared_ptr<AppState>& state, const std::string& path,
                         const std::string& text);

// The job sync_active_document starts: a failure sets "document sync failed: E" and "LSP sync
// failed for <path>: E" and raises the UI revision.
void sync_document_task(const std::shared_ptr<AppState>& state, const std::string& path,
                        const std::string& text, bool russian);

// The job close_file starts: forgets the document and sends didClose to its running server (none
// is started for a close). Silent.
void lsp_did_close(const std::shared_ptr<AppState>& state, const std::string& path);
TaskHandle spawn_lsp_did_close(const std::shared_ptr<AppState>& state, std::string path);

// The editor's edit of an open document: stores the buffer text and its dirty flag, then starts
// sync_document_task. A path that is not open is ignored.
void sync_active_document(const std::shared_ptr<AppState>& state, const std::string& path,
                          const std::string& text);

}  // namespace vy::app
