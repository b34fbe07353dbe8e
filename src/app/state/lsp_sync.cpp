#include "app/state/lsp_sync.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/state/buffer_revisions.h"
#include "app/state/lsp_buffer_changes.h"
#include "app/state/lsp_paths.h"
#include "app/state/lsp_session.h"
#include "app/state/lsp_texts.h"
#include "app/state/workspace_files.h"

namespace vy::app {

namespace {

using lsp::Json;

std::optional<std::filesystem::path> workspace_root(const AppState& state) {
  return state.workspace.read()->workspace_root;
}

std::string document_key(const std::string& language, const std::string& path) {
  return language + ":" + normalize_relative_path(path);
}

std::optional<SyncedDocument> synced_entry(AppState& state, const std::string& key) {
  auto documents = state.lsp_documents.lock();
  auto found = documents->find(key);
  if (found == documents->end()) return std::nullopt;
  return found->second;
}

// Takes a document off the queue of scheduled syncs when its sync's turn comes (or when the sync
// ends before it), so that an edit after that point queues a sync of its own.
class ScheduledTurn {
 public:
  ScheduledTurn(AppState& state, std::string path) : state_(state), path_(std::move(path)) {}
  ScheduledTurn(const ScheduledTurn&) = delete;
  ScheduledTurn& operator=(const ScheduledTurn&) = delete;
  ~ScheduledTurn() { begin(); }
  void begin() {
    if (begun_) return;
    begun_ = true;
    state_.lsp_scheduled_syncs.lock()->erase(path_);
  }

 private:
  AppState& state_;
  std::string path_;
  bool begun_ = false;
};

// What a sync sends: nothing, the buffer's changes since the revision the server holds, or a
// whole text.
struct Outgoing {
  bool send = false;
  std::uint64_t revision = 0;  // the open buffer's; 0 for a text that is not open
  std::optional<std::vector<BufferChange>> changes;
  std::string text;
};

// Looked at under the open-documents lock, so the revision, the changes and the text agree. An open
// buffer is copied only when it goes out whole.
Outgoing outgoing_for(AppState& state, const std::string& path, const std::string* requested,
                      const std::optional<SyncedDocument>& entry) {
  Outgoing out;
  auto documents = state.open_documents.write();
  auto found = std::find_if(documents->begin(), documents->end(),
                            [&](const OpenDocument& document) { return document.path == path; });
  if (found == documents->end()) {
    if (requested == nullptr) return out;
    if (entry && entry->revision == 0 && entry->text == *requested) return out;
    out.send = true;
    out.text = *requested;
    return out;
  }
  // A document made without a revision takes one now, so the next sync can tell it apart.
  if (found->revision == 0) found->revision = next_buffer_revision(state);
  out.revision = found->revision;
  if (entry && entry->revision == out.revision) return out;
  out.send = true;
  if (entry && entry->incremental) {
    auto pending = state.lsp_pending_changes.lock();
    if (auto noted = pending->find(path); noted != pending->end())
      out.changes = changes_between(noted->second, entry->revision, out.revision);
    if (out.changes) return out;
  }
  out.text = found->text;
  return out;
}

Json content_change(const BufferChange& change) {
  Json value = Json::object();
  value["range"] = lsp::to_json(lsp::Range{{change.start.line, change.start.character},
                                           {change.end.line, change.end.character}});
  value["text"] = change.text;
  return value;
}

struct SyncTarget {
  std::string language;
  std::string relative;
  std::string key;
  std::string uri;
  lsp::LspClient client;
};

Status send_document(AppState& state, const std::string& path, const SyncTarget& target,
                     const std::optional<SyncedDocument>& entry, Outgoing out) {
  SyncedDocument stored;
  // A text that is not open is kept to compare the next one with; an open buffer is not.
  std::string kept = out.revision == 0 ? out.text : std::string();
  if (entry) {
    stored = *entry;
    stored.version = entry->version + 1;
    Json changes = Json::array();
    if (out.changes) {
      for (const BufferChange& change : *out.changes) changes.push_back(content_change(change));
    } else {
      Json whole = Json::object();
      whole["text"] = std::move(out.text);
      changes.push_back(std::move(whole));
    }
    Json params = Json::object();
    params["textDocument"] = Json{{"uri", target.uri}, {"version", stored.version}};
    params["contentChanges"] = std::move(changes);
    if (auto sent = lsp::lsp_notify(target.client, "textDocument/didChange", std::move(params));
        !sent)
      return fail(Error(sent.error().message()));
  } else {
    stored = SyncedDocument{target.language,
                            target.relative,
                            {},
                            1,
                            0,
                            target.client.change_sync == lsp::TextDocumentSyncKind::Incremental};
    Json document = Json::object();
    document["uri"] = target.uri;
    document["languageId"] = document_language_id(target.relative, target.language);
    document["version"] = 1;
    document["text"] = std::move(out.text);
    Json params = Json::object();
    params["textDocument"] = std::move(document);
    if (auto sent = lsp::lsp_notify(target.client, "textDocument/didOpen", std::move(params));
        !sent)
      return fail(Error(sent.error().message()));
  }
  stored.revision = out.revision;
  stored.text = std::move(kept);
  (*state.lsp_documents.lock())[target.key] = std::move(stored);
  if (out.revision != 0) {
    auto pending = state.lsp_pending_changes.lock();
    if (auto noted = pending->find(path); noted != pending->end())
      forget_sent_changes(noted->second, out.revision);
  }
  return ok();
}

// `requested` is the text for a document that is not open; without one only an open buffer is
// sent. `turn` (a queued sync's) is taken off the queue once the document's gate is held.
Status sync_document(const std::shared_ptr<AppState>& state, const std::string& path,
                     const std::string* requested, ScheduledTurn* turn) {
  const auto root = workspace_root(*state);
  if (!root) return ok();
  // No server language, or a language without a server (javascript): nothing to send.
  const auto language = served_language(path);
  if (!language) return ok();
  auto client = lsp_client_for_language(state, *root, *language);
  if (!client) return fail(client.error());
  SyncTarget target{*language,
                    normalize_relative_path(path),
                    document_key(*language, path),
                    {},
                    std::move(*client)};
  auto uri = file_uri(*root, target.relative);
  if (!uri) return fail(uri.error());
  target.uri = std::move(*uri);

  auto gate = state->lsp_gates.gate("sync:" + target.key);
  std::lock_guard in_order(*gate);
  if (turn != nullptr) turn->begin();
  const auto entry = synced_entry(*state, target.key);
  Outgoing out = outgoing_for(*state, path, requested, entry);
  if (!out.send) return ok();
  return send_document(*state, path, target, entry, std::move(out));
}

// A server that takes changes as ranges holds this document at a buffer revision.
bool held_by_ranges_server(AppState& state, const std::string& path) {
  const auto language = language_for_path(path);
  if (!language) return false;
  const auto entry = synced_entry(state, document_key(normalize_language_id(*language), path));
  return entry && entry->incremental && entry->revision != 0;
}

// The edit's ends lie on characters of the buffer and it turns the buffer into a text of the size
// the editor has.
bool edit_fits(const GapText& buffer, const BufferEdit& edit, std::size_t text_size) {
  if (edit.start > edit.end || edit.end > buffer.size()) return false;
  if (buffer.size() - (edit.end - edit.start) + edit.text.size() != text_size) return false;
  const auto starts_character = [&](std::size_t at) {
    return at == buffer.size() || (static_cast<unsigned char>(buffer[at]) & 0xC0) != 0x80;
  };
  return starts_character(edit.start) && starts_character(edit.end);
}

// Queues the document's sync unless one is queued already: that one sends the buffer as it is
// when it runs.
void schedule_sync(const std::shared_ptr<AppState>& state, const std::string& path) {
  if (!served_language(path)) return;
  if (!state->lsp_scheduled_syncs.lock()->insert(path).second) return;
  const bool russian = ui_locale_is_russian(*state);
  (void)state->runtime->spawn("lsp-sync-document", [state, path, russian](std::stop_token) {
    sync_document_task(state, path, russian);
  });
}

}  // namespace

Status lsp_sync_document(const std::shared_ptr<AppState>& state, const std::string& path,
                         const std::string& text) {
  return sync_document(state, path, &text, nullptr);
}

void sync_document_task(const std::shared_ptr<AppState>& state, const std::string& path,
                        bool russian) {
  ScheduledTurn turn(*state, path);
  auto synced = sync_document(state, path, nullptr, &turn);
  // Off the queue before the outcome shows: a sync asked once the failure is seen is a sync of its
  // own, never one folded into this ended one.
  turn.begin();
  if (synced) return;
  const std::string& error = synced.error().message();
  *state->lsp_status.write() = lsp_text(LspText::SyncFailed, russian, error);
  *state->status_text.write() = lsp_text(LspText::SyncFailedStatus, russian, path, error);
  raise_ui_revision(*state);
}

void lsp_did_close(const std::shared_ptr<AppState>& state, const std::string& path) {
  state->lsp_pending_changes.lock()->erase(path);
  const auto server_language = language_for_path(path);
  if (!server_language) return;
  const std::string language = normalize_language_id(*server_language);
  const auto root = workspace_root(*state);
  if (!root) return;
  const std::string key = document_key(language, path);
  {
    auto gate = state->lsp_gates.gate("sync:" + key);
    std::lock_guard in_order(*gate);
    if (state->lsp_documents.lock()->erase(key) == 0) return;
  }
  auto client = running_lsp_client(*state, language);
  if (!client) return;
  auto uri = file_uri(*root, normalize_relative_path(path));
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
    set_buffer_text(*state, *found, text);
  }
  // The tab's dirty mark and the local-changes panel follow the text.
  raise_ui_revision(*state);
  schedule_sync(state, path);
}

EditedRevisions sync_active_document(const std::shared_ptr<AppState>& state,
                                     const std::string& path, const GapText& text,
                                     const BufferEdit& edit) {
  const bool noted = held_by_ranges_server(*state, path);
  EditedRevisions revisions;
  {
    auto documents = state->open_documents.write();
    auto found = std::find_if(documents->begin(), documents->end(),
                              [&](const OpenDocument& document) { return document.path == path; });
    if (found == documents->end()) return {};
    const GapText& buffer = found->text;
    const std::uint64_t before = found->revision;
    const std::uint64_t after = next_buffer_revision(*state);
    revisions = {before, after};
    if (edit_fits(buffer, edit, text.size())) {
      if (noted && before != 0) {
        auto pending = state->lsp_pending_changes.lock();
        note_buffer_change((*pending)[path], buffer, before, after, edit);
      }
      edit_buffer_text(*found, edit, after);
    } else {
      // The editor's text came from another buffer than this one: its text wins, whole. The noted
      // changes no longer lead to it, so the next sync sends it whole.
      replace_buffer_text(*found, text.str(), after);
    }
  }
  raise_ui_revision(*state);
  schedule_sync(state, path);
  return revisions;
}

void sync_edited_documents(const std::shared_ptr<AppState>& state,
                           const std::vector<std::string>& paths) {
  const auto root = workspace_root(*state);
  if (!root) return;
  for (const std::string& path : paths) {
    bool open = false;
    {
      auto documents = state->open_documents.read();
      open = std::any_of(documents->begin(), documents->end(),
                         [&](const OpenDocument& document) { return document.path == path; });
    }
    Status synced = ok();
    if (open) {
      synced = sync_document(state, path, nullptr, nullptr);
    } else if (const auto language = served_language(path);
               language && synced_entry(*state, document_key(*language, path))) {
      // Not open here, but its server holds a text of it: send the one now on disk.
      auto read = read_workspace_file(*root, path);
      if (!read) {
        synced = fail(read.error());
      } else {
        synced = lsp_sync_document(state, path, read->value_or(std::string()));
      }
    }
    if (!synced)
      spdlog::warn("sync after a workspace edit failed for {}: {}", path, synced.error().message());
  }
}

}  // namespace vy::app
