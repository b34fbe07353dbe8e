#include "app/state/workspace_edit.h"

#include <algorithm>

#include "app/state/buffer_revisions.h"
#include "app/state/document_saves.h"
#include "app/state/lsp_paths.h"
#include "app/state/workspace_files.h"

namespace vy::app {

namespace {

struct DocumentEdits {
  std::string uri;
  std::string path;
  std::vector<lsp::TextEdit> edits;
};

void add_edits(std::vector<DocumentEdits>& documents, const std::filesystem::path& root,
               const std::string& uri, const std::vector<lsp::TextEdit>& edits) {
  std::string path = uri_to_workspace_path(root, uri);
  auto same = std::find_if(documents.begin(), documents.end(),
                           [&](const DocumentEdits& d) { return d.path == path; });
  if (same == documents.end()) {
    documents.push_back(DocumentEdits{uri, std::move(path), {}});
    same = std::prev(documents.end());
  }
  same->edits.insert(same->edits.end(), edits.begin(), edits.end());
}

std::optional<std::string> buffer_text(AppState& state, const std::string& path) {
  auto documents = state.open_documents.read();
  for (const auto& document : *documents) {
    if (document.path == path) return document.text;
  }
  return std::nullopt;
}

void mark_saved(AppState& state, const std::string& path, const std::string& text) {
  auto documents = state.open_documents.write();
  for (auto& document : *documents) {
    if (document.path == path) {
      set_buffer_text(state, document, text);
      set_saved_text(document, text);
      return;
    }
  }
}

}  // namespace

Result<std::vector<std::string>> apply_workspace_edit(AppState& state,
                                                      const lsp::WorkspaceEdit& edit) {
  std::filesystem::path root;
  {
    auto workspace = state.workspace.read();
    if (!workspace->workspace_root) return fail("no workspace opened");
    root = *workspace->workspace_root;
  }

  std::vector<DocumentEdits> documents;
  if (edit.document_changes) {
    // The protocol: "changes" are ignored when "documentChanges" are there.
    for (const auto& change : *edit.document_changes)
      add_edits(documents, root, change.uri, change.edits);
  } else if (edit.changes) {
    for (const auto& [uri, edits] : *edit.changes) add_edits(documents, root, uri, edits);
  }

  for (const auto& document : documents) {
    const auto relative = uri_relative_path(root, document.uri);
    if (!relative || !confined_workspace_path(root, *relative))
      return fail("workspace edit target is outside the workspace: " + document.uri);
  }

  std::vector<std::pair<std::string, std::string>> computed;
  computed.reserve(documents.size());
  for (const auto& document : documents) {
    std::string base;
    if (auto open = buffer_text(state, document.path)) {
      base = std::move(*open);
    } else {
      auto read = read_workspace_file(root, document.path);
      if (!read) return fail(read.error());
      if (*read) base = std::move(**read);
    }
    auto text = apply_lsp_text_edits(base, document.edits);
    if (!text) return fail(text.error());
    computed.emplace_back(document.path, std::move(*text));
  }

  std::vector<std::string> written;
  written.reserve(computed.size());
  for (const auto& [path, text] : computed) {
    // After the saves of the file asked before, so that none of them lands over the edit.
    const WriteTurns::Turn turn = take_document_write_turn(state, root / path);
    turn.wait();
    if (auto status = write_workspace_file(root, path, text); !status) return fail(status.error());
    mark_saved(state, path, text);
    written.push_back(path);
  }
  return written;
}

}  // namespace vy::app
