#include "app/state/lsp_sync.h"

#include <algorithm>

#include "app/state/lsp_paths.h"
#include "app/state/lsp_session.h"
#include "app/state/lsp_texts.h"

namespace vy::app {

namespace {

std::optional<std::filesystem::path> workspace_root(const AppState& state) {
  return state.workspace.read()->workspace_root;
}

// The text of the open buffer at `path`, when the file is open.
std::optional<std::string> open_buffer_text(const AppState& state, const std::string& path) {
  auto documents = state.open_documents.read();
  auto found = std::find_if(documents->begin(), documents->end(),
                            [&](const OpenDocument& document) { return document.path == path; });
  if (found == documents->end()) return std::nullopt;
  return found->text;
}

}  // namespace

Status lsp_sync_document(const std::shared_ptr<AppState>& state, const std::string& path,
                         const std::string& requested_text) {
  const auto root = workspace_root(*state);
  if (!root) return ok();
  const auto server_language = language_for_path(path);
  if (!server_language) return ok();
  const std::string language = normalize_language_id(*server_language);
  auto client = lsp_client_for_language(state, *root, language);
  if (!client) return fail(client.error());
  const std::string relative = normalize_relative_path(path);
  const std::string key = language + ":" + relative;
  auto uri = file_uri(*root, relative);
  if (!uri) return fail(uri.error());

  auto gate = state->lsp_gates.gate("sync:" + key);
  std::lock_guard in_order(*gate);
  // Syncs of one document take their turns in any order (an edit's can overtake the open's while
  // the server starts): the buffer's text when the turn comes is the newest, so an older text is
  // never sent over a newer one.
  const std::string text = open_buffer_text(*state, path).value_or(requested_text);
  std::optional<SyncedDocument> entry;
  {
    auto documents = state->lsp_documents.lock();
    auto found = documents->find(key);
    if (found != documents->end()) entry = found->second;
  }
  if (entry) {
    if (entry->text == text) return ok();
    const std::int32_t version = entry->version + 1;
    lsp::Json params = lsp::Json::object();
    params["textDocument"] = lsp::Json{{"uri", *uri}, {"version", version}};
    params["contentChanges"] = lsp::Json::array({lsp::Json{{"text", text}}});
    if (auto sent = lsp::lsp_notify(*client, "textDocument/didChange", std::move(params)); !sent)
      return fail(Error(sent.error().message()));
    (*state->lsp_documents.lock())[key] =
        SyncedDocument{entry->language, entry->path, text, version};
    return ok();
  }
  lsp::Json document = lsp::Json::object();
  document["uri"] = *uri;
  document["languageId"] = document_language_id(relative, language);
  document["version"] = 1;
  document["text"] = text;
  lsp::Json params = lsp::Json::object();
  params["textDocument"] = std::move(document);
  if (auto sent = lsp::lsp_notify(*client, "textDocument/didOpen", std::move(params)); !sent)
    return fail(Error(sent.error().message()));
  (*state->lsp_documents.lock())[key] = SyncedDocument{language, relative, text, 1};
  return ok();
}

void sync_document_task(const std::shared_ptr<AppState>& state, const std::string& path,
                        const std::string& text, bool russian) {
  auto synced = lsp_sync_document(state, path, text);
  if (synced) return;
  const std::string& error = synced.error().message();
  *state->lsp_status.write() = lsp_text(LspText::SyncFailed, russian, error);
  *state->status_text.write() = lsp_text(LspText::SyncFailedStatus, russian, path, error);
  raise_ui_revision(*state);
}

void lsp_did_close(const std::shared_ptr<AppState>& state, const std::string& path) {
  const auto server_language = language_for_path(path);
  if (!server_language) return;
  const std::string language = normalize_language_id(*server_language);
  const auto root = workspace_root(*state);
  if (!root) return;
  const std::string relative = normalize_relative_path(path);
  const std::string key = language + ":" + relative;
  {
    auto gate = state->lsp_gates.gate("sync:" + key);
    std::lock_guard in_order(*gate);
    if (state->lsp_documents.lock()->erase(key) == 0) return;
  }
  auto client = running_lsp_client(*state, language);
  if (!client) return;
  auto uri = file_uri(*root, relative);
  if (!uri) return;
  (void)lsp::lsp_notify(*client, "textDocument/didClose",
                        lsp::Json{{"textDocument", lsp::Json{{"uri", *uri}}}});
}

TaskHandle spawn_lsp_did_close(const std::shared_ptr<AppState>& state, std::string path) {
  return state->runtime->spawn("lsp-did-close", [state, path = std::move(path)](std::stop_token) {
    lsp_did_close(state, path);
  });
}

void sync_active_document(const std::shared_ptr<AppState>& state, const std::string& path,
                          const std::string& text) {
  {
    auto documents = state->open_documents.write();
    auto found = std::find_if(documents->begin(), documents->end(),
                              [&](const OpenDocument& document) { return document.path == path; });
    if (found == documents->end()) return;
    found->dirty = text != found->saved_text;
    found->text = text;
  }
  // The tab's dirty mark and the local-changes panel follow the text.
  raise_ui_revision(*state);
  const bool russian = ui_locale_is_russian(*state);
  (void)state->runtime->spawn("lsp-sync-document", [state, path, text, russian](std::stop_token) {
    sync_document_task(state, path, text, russian);
  });
}

}  // namespace vy::app
