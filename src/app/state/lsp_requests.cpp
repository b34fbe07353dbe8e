/*
 * Runs the editor's language-server operations at the cursor: hover, definition, references,
 * rename and code actions. Each request_ function, like apply_code_action, checks the active file,
 * then spawns a job whose worker calls the matching lsp_ function and whose callback turns the
 * outcome into status texts. The workers share prepare, which syncs the document before a position
 * in it is sent, and they leave their results in lsp_results. Code actions take two steps:
 * lsp_code_actions stores the entries with a record of the buffers they were asked for, and
 * lsp_apply_code_action later picks one by index. Edits are checked against such a record, so
 * ranges computed for an older text are not applied.
 */
#include "app/state/lsp_requests.h"

#include <algorithm>

#include "app/state/document_ops.h"
#include "app/state/lsp_jobs.h"
#include "app/state/lsp_paths.h"
#include "app/state/lsp_session.h"
#include "app/state/lsp_sync.h"
#include "app/state/lsp_texts.h"
#include "app/state/text_columns.h"
#include "app/state/workspace_edit.h"
#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::app {

using lsp::Json;

std::optional<RequestTarget> active_request_target(const AppState& state) {
  std::string path;
  {
    auto active = state.active_file.read();
    if (!*active) return std::nullopt;
    path = **active;
  }
  RequestTarget target{path, 0, 0};
  {
    auto cursor = state.editor_cursor.read();
    if (!*cursor || (*cursor)->path != path) return target;
    target.line = (*cursor)->line;
    target.column = (*cursor)->column;
  }
  // The cursor counts scalar values, the server UTF-16 units: convert on the line's own text.
  auto documents = state.open_documents.read();
  // With an emoji outside the basic plane at the start of the line, a cursor after it has scalar
  // column 1 but UTF-16 column 2. A path not among the open documents has no line to convert on
  // and keeps the cursor's column.
  for (const OpenDocument& document : *documents) {
    if (document.path != path) continue;
    target.column = scalar_column_to_utf16(line_text(document.text, target.line), target.column);
    break;
  }
  return target;
}

namespace {

// What a worker needs to send a request about one file. It holds copies of the root and language,
// so no state lock is held while the server answers.
struct Prepared {
  std::filesystem::path root;
  std::string language;
  lsp::LspClient client;
  std::string uri;
};

// Workspace root, language, the buffer's text sent to the server, the client and the URI.
Result<Prepared> prepare(const std::shared_ptr<AppState>& state, const std::string& path) {
  // The steps run from cheap to costly: a missing workspace or an unsupported extension fails
  // before any document is synced or a client is asked for. Syncing precedes the caller's request
  // because the line and character it sends are only meaningful in the text the server holds.
  Prepared prepared;
  {
    auto workspace = state->workspace.read();
    if (!workspace->workspace_root) return fail("no workspace opened");
    prepared.root = *workspace->workspace_root;
  }
  auto language = language_for_path(path);
  if (!language) return fail("unsupported language");
  prepared.language = *language;
  // An open document is sent as its buffer; one that is not open as an empty text.
  if (auto synced = lsp_sync_document(state, path, std::string()); !synced)
    return fail(synced.error());
  // The client is looked up with the same root that later builds the URI, so both agree even if
  // the workspace changes in between.
  auto client = lsp_client_for_language(state, prepared.root, prepared.language);
  if (!client) return fail(client.error());
  prepared.client = std::move(*client);
  auto uri = file_uri(prepared.root, path);
  if (!uri) return fail(uri.error());
  prepared.uri = std::move(*uri);
  return prepared;
}

// The line and character go out unchanged, so callers must pass a zero-based line and a UTF-16
// character, as active_request_target delivers them. The returned object can be extended, which
// references and rename do.
Json position_params(const std::string& uri, std::uint32_t line, std::uint32_t character) {
  Json params = Json::object();
  params["textDocument"] = Json{{"uri", uri}};
  params["position"] = lsp::to_json(lsp::Position{line, character});
  return params;
}

// Narrows the LSP error to its Error base so that transport and server failures reach the callers
// in the same type as failures from prepare. The stop token is handed on so that the request can
// be cancelled.
Result<Json> request(const Prepared& prepared, std::string_view method, Json params,
                     std::stop_token stop) {
  auto reply = lsp::lsp_request(prepared.client, method, std::move(params), {std::move(stop), {}});
  if (!reply) return fail(static_cast<const Error&>(reply.error()));
  return std::move(*reply);
}

// Used when the server did answer but the reply could not be read; it rewraps the reader's message
// so that this case is told apart from a failed request.
std::unexpected<Error> invalid_response(const Error& error) {
  return fail(static_cast<const Error&>(lsp::LspError::invalid_response(error.message())));
}

// {"a.rs", "b.rs"} gives "a.rs, b.rs"; an empty list gives an empty text.
std::string join_paths(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& path : paths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

}  // namespace

// The text goes into lsp_results rather than the return value, and on_hover_result reads it from
// there. A null reply stores nullopt and so clears the previous hover, while a failure returns
// earlier and leaves the previous one in place.
Status lsp_hover(const std::shared_ptr<AppState>& state, const std::string& path,
                 std::uint32_t line, std::uint32_t character, std::stop_token stop) {
  auto prepared = prepare(state, path);
  if (!prepared) return fail(prepared.error());
  auto reply = request(*prepared, "textDocument/hover",
                       position_params(prepared->uri, line, character), stop);
  if (!reply) return fail(reply.error());
  auto text = hover_text(*reply);
  if (!text) return invalid_response(text.error());
  state->lsp_results.write()->hover = std::move(*text);
  return ok();
}

// An empty target list is a success and replaces the stored definitions; a failed request or
// unreadable reply leaves them untouched.
Result<std::vector<LspTarget>> lsp_definition(const std::shared_ptr<AppState>& state,
                                              const std::string& path, std::uint32_t line,
                                              std::uint32_t character, std::stop_token stop) {
  auto prepared = prepare(state, path);
  if (!prepared) return fail(prepared.error());
  auto reply = request(*prepared, "textDocument/definition",
                       position_params(prepared->uri, line, character), stop);
  if (!reply) return fail(reply.error());
  auto targets = definition_targets(prepared->root, *reply);
  if (!targets) return invalid_response(targets.error());
  state->lsp_results.write()->definitions = *targets;
  return targets;
}

Result<std::vector<LspTarget>> lsp_references(const std::shared_ptr<AppState>& state,
                                              const std::string& path, std::uint32_t line,
                                              std::uint32_t character, bool include_declaration,
                                              std::stop_token stop) {
  auto prepared = prepare(state, path);
  if (!prepared) return fail(prepared.error());
  Json params = position_params(prepared->uri, line, character);
  params["context"] = Json{{"includeDeclaration", include_declaration}};
  auto reply = request(*prepared, "textDocument/references", std::move(params), stop);
  if (!reply) return fail(reply.error());
  auto places = lsp::read_reference_places(*reply);
  if (!places) return invalid_response(places.error());
  std::vector<LspTarget> targets;
  // Positions are passed on as the server counts them, in UTF-16 units. A place outside the
  // workspace is kept too, with its absolute path or its URI text.
  for (const auto& [uri, position] : *places)
    targets.push_back(
        LspTarget{uri_to_workspace_path(prepared->root, uri), position.line, position.character});
  state->lsp_results.write()->references = targets;
  return targets;
}

// Returns the paths the edit changed. An empty list is a success meaning that nothing was renamed,
// which on_rename_result reports differently from a failure.
Result<std::vector<std::string>> lsp_rename(const std::shared_ptr<AppState>& state,
                                            const std::string& path, const std::string& new_name,
                                            std::uint32_t line, std::uint32_t character,
                                            std::stop_token stop) {
  auto prepared = prepare(state, path);
  if (!prepared) return fail(prepared.error());
  Json params = position_params(prepared->uri, line, character);
  params["newName"] = new_name;
  // The server renames the buffers as they are now: one typed into while it answers fails the
  // edit instead of taking ranges of an older text.
  const AskedBuffers asked = asked_buffers(*state);
  auto reply = request(*prepared, "textDocument/rename", std::move(params), stop);
  if (!reply) return fail(reply.error());
  // The server may answer null when there is nothing to rename, so this is handled before the edit
  // reader sees the reply.
  if (reply->is_null()) return std::vector<std::string>();
  auto edit = lsp::read_workspace_edit(*reply);
  if (!edit) return invalid_response(edit.error());
  auto changed = apply_workspace_edit(*state, *edit, &asked);
  // The edit changed texts the servers still hold in their old form; syncing them at once lets
  // later requests see the renamed code. After a failed edit this step is skipped and the error is
  // returned as it is.
  if (changed) sync_edited_documents(state, *changed);
  return changed;
}

Result<std::vector<CodeActionEntry>> lsp_code_actions(const std::shared_ptr<AppState>& state,
                                                      const std::string& path, std::uint32_t line,
                                                      std::uint32_t character,
                                                      std::stop_token stop) {
  auto prepared = prepare(state, path);
  if (!prepared) return fail(prepared.error());
  // Must be built exactly as set_lsp_problems builds its key, "<language>:<path>" with both parts
  // normalized, for example "rust:src/main.rs". Otherwise the lookup misses and the server is
  // asked without diagnostics.
  const std::string key =
      normalize_language_id(prepared->language) + ":" + normalize_relative_path(path);
  Json diagnostics = Json::array();
  {
    // The lock covers only the copying into the request; it is released before the server is
    // asked, so newly published diagnostics are not blocked by the wait.
    auto table = state->lsp_diagnostics.lock();
    auto found = table->find(key);
    if (found != table->end()) {
      // Each text was written by dump_compact from the server's own value, so the server gets back
      // its diagnostics with members this program does not model.
      for (const auto& text : found->second.diagnostics) diagnostics.push_back(Json::parse(text));
    }
  }
  const Json position = lsp::to_json(lsp::Position{line, character});
  Json params = Json::object();
  params["textDocument"] = Json{{"uri", prepared->uri}};
  // Start and end are the same position: an empty range at the cursor, not a selection.
  params["range"] = Json{{"start", position}, {"end", position}};
  params["context"] = Json{{"diagnostics", std::move(diagnostics)}};
  // Taken before the request goes out, so a buffer typed into while the server answers counts as
  // changed when one of these actions is applied.
  AskedBuffers asked = asked_buffers(*state);
  auto reply = request(*prepared, "textDocument/codeAction", std::move(params), stop);
  if (!reply) return fail(reply.error());
  auto elements = lsp::read_code_action_reply(*reply);
  if (!elements) return invalid_response(elements.error());
  std::vector<CodeActionEntry> entries;
  entries.reserve(elements->size());
  for (const auto& element : *elements) {
    // The whole element is kept as JSON because applying it later may need members beyond the
    // title and kind, and resolving sends it back to the server. A bare command has no kind of its
    // own, so "command" marks it.
    entries.push_back(
        CodeActionEntry{json::dump_compact(element.value), element.title,
                        element.is_command ? std::optional<std::string>("command") : element.kind,
                        element.disabled_reason});
  }
  {
    // Entries and their buffer record are replaced under one write lock. A reader then cannot pair
    // new actions with the record of an older request.
    auto results = state->lsp_results.write();
    results->code_actions = entries;
    results->code_actions_asked = std::move(asked);
  }
  return entries;
}

namespace {

// Missing arguments are sent as an explicit null. The reply's value is dropped: only success or
// failure matters to the caller.
Status execute_command(const Prepared& prepared, const lsp::Command& command,
                       std::stop_token stop) {
  Json params = Json::object();
  params["command"] = command.command;
  params["arguments"] = command.arguments ? *command.arguments : Json(nullptr);
  auto reply = request(prepared, "workspace/executeCommand", std::move(params), std::move(stop));
  if (!reply) return fail(reply.error());
  return ok();
}

}  // namespace

// Applies one stored entry in the order resolve, edit, command, and returns the files the edit
// changed. A command contributes no paths, so an action made only of a command succeeds with an
// empty list. If the command fails after the edit was applied, the error is returned but the edit
// stays in the buffers.
Result<std::vector<std::string>> lsp_apply_code_action(const std::shared_ptr<AppState>& state,
                                                       const std::string& path, std::size_t index,
                                                       std::stop_token stop) {
  auto prepared = prepare(state, path);
  if (!prepared) return fail(prepared.error());
  CodeActionEntry entry;
  AskedBuffers asked;
  {
    // The entry and its buffer record are copied under one read lock, matching the single write in
    // lsp_code_actions. The bounds check belongs under the same lock, because a newer request may
    // have stored a shorter list.
    auto results = state->lsp_results.read();
    if (index >= results->code_actions.size()) return fail("code action index is out of range");
    entry = results->code_actions[index];
    asked = results->code_actions_asked;
  }
  auto element = lsp::read_code_action_element(Json::parse(entry.action));
  if (!element) return fail(element.error());
  std::vector<std::string> changed;
  // A bare command carries no edit and needs no resolving, so it goes straight to the server.
  if (element->is_command) {
    if (auto ran = execute_command(*prepared, *element->command, stop); !ran)
      return fail(ran.error());
  } else {
    if (!element->edit && !element->command) {
      // An unresolved action; a failed or unreadable resolve leaves it as it is. A resolved edit
      // is computed for the buffers as they are now.
      asked = asked_buffers(*state);
      auto resolved =
          lsp::lsp_request(prepared->client, "codeAction/resolve", element->value, {stop, {}});
      if (resolved) {
        auto read = lsp::read_code_action_element(*resolved);
        // Only a readable action replaces the stored one. A reply that reads as a bare command is
        // ignored, because the branch for those has already been passed. Without an edit or
        // command after this, both steps below are skipped and the action still counts as applied.
        if (read && !read->is_command) element = std::move(*read);
      }
    }
    if (element->edit) {
      auto applied = apply_workspace_edit(*state, *element->edit, &asked);
      if (!applied) return fail(applied.error());
      // Before the command runs, so the server works on the edited texts.
      sync_edited_documents(state, *applied);
      changed.insert(changed.end(), applied->begin(), applied->end());
    }
    if (element->command) {
      if (auto ran = execute_command(*prepared, *element->command, stop); !ran)
        return fail(ran.error());
    }
  }
  // Reached only when every step succeeded, so a failed action does not overwrite the last one
  // recorded. A resolved action may bring its own title, which is the one stored.
  state->lsp_results.write()->last_action = element->title;
  return changed;
}

// ---- the reports ----

namespace {

void report(AppState& state, std::string lsp_status, std::optional<std::string> status) {
  *state.lsp_status.write() = std::move(lsp_status);
  // Without a status text the current one stays. The revision is raised after both texts are
  // written, so a redraw it triggers finds them together.
  if (status) *state.status_text.write() = std::move(*status);
  raise_ui_revision(state);
}

// The four failure texts of a result job: a join that gave no result, a job that failed.
struct FailureTexts {
  // The first of each pair goes to the LSP state, the one ending in _status to the status line;
  // both receive the error message.
  LspText join_failed;
  LspText join_failed_status;
  LspText failed;
  LspText failed_status;
};

// Reports a failed join or a failed job (both texts, one redraw); true when the job succeeded.
template <typename T>
bool succeeded(AppState& state, const Result<Result<T>>& joined, const FailureTexts& texts,
               bool russian) {
  // The outer error means the job delivered no result, the inner one that it ran and failed. The
  // outer must be tested first, since the inner Result exists only when the join succeeded. After
  // false the texts are already reported and the caller just returns.
  if (!joined) {
    const std::string& e = joined.error().message();
    report(state, lsp_text(texts.join_failed, russian, e),
           lsp_text(texts.join_failed_status, russian, e));
    return false;
  }
  if (!*joined) {
    const std::string& e = joined->error().message();
    report(state, lsp_text(texts.failed, russian, e), lsp_text(texts.failed_status, russian, e));
    return false;
  }
  return true;
}

// The text up to its first line feed, without a carriage return before it.
std::string first_line(const std::string& text) {
  // Without a feed, find gives npos and substr takes the whole text. "fn a()\r\nmore" gives "fn
  // a()", whereas "abc\r" keeps its carriage return, as no feed follows it.
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r' && text.find('\n') != std::string::npos) line.pop_back();
  return line;
}

void on_hover_result(AppState& state, const Joined<void>& joined, const std::string& path,
                     std::uint32_t line, bool russian) {
  if (!succeeded(state, joined,
                 {LspText::HoverJoinFailed, LspText::HoverTaskFailed, LspText::HoverFailed,
                  LspText::HoverFailedStatus},
                 russian))
    return;
  // Three cases are told apart: no hover at all gives the "no info" text, an empty hover the
  // general ready status, and other text its first line. Lines are zero-based in the target, so
  // messages show line + 1.
  std::string text = state.lsp_results.read()->hover.value_or(
      std::string(lsp_text(LspText::NoHoverInfo, russian)));
  report(
      state, lsp_text(LspText::HoverReady, russian, path, line + 1),
      text.empty() ? std::string(lsp_text(LspText::HoverReadyStatus, russian)) : first_line(text));
}

void on_definition_result(const std::shared_ptr<AppState>& state,
                          const Joined<std::vector<LspTarget>>& joined, const std::string& path,
                          std::uint32_t line, bool russian) {
  if (!succeeded(*state, joined,
                 {LspText::DefinitionJoinFailed, LspText::DefinitionTaskFailed,
                  LspText::DefinitionFailed, LspText::DefinitionFailedStatus},
                 russian))
    return;
  const auto& targets = **joined;
  if (targets.empty()) {
    *state->lsp_status.write() = std::string(lsp_text(LspText::DefinitionNoResults, russian));
    set_status(*state, lsp_text(LspText::DefinitionNotFound, russian));
    return;
  }
  // With several targets the first in the server's order is opened; the full list stays in
  // lsp_results. The final status is left to open_lsp_location, which is why no status text is
  // written here.
  const LspTarget target = targets.front();
  *state->lsp_status.write() =
      lsp_text(LspText::DefinitionFound, russian, path, line + 1, target.path);
  open_lsp_location(state, target.path, target.line, target.character);
}

void on_references_result(AppState& state, const Joined<std::vector<LspTarget>>& joined,
                          const std::string& path, std::uint32_t line, bool russian) {
  if (!succeeded(state, joined,
                 {LspText::ReferencesJoinFailed, LspText::ReferencesTaskFailed,
                  LspText::ReferencesFailed, LspText::ReferencesFailedStatus},
                 russian))
    return;
  // Only the count is reported; the places themselves were stored by lsp_references before this
  // callback ran.
  const std::size_t n = (*joined)->size();
  report(state, lsp_text(LspText::ReferencesFound, russian, path, line + 1, n),
         lsp_text(LspText::ReferencesFoundStatus, russian, n));
}

void on_rename_result(AppState& state, const Joined<std::vector<std::string>>& joined,
                      const std::string& name, bool russian) {
  if (!succeeded(state, joined,
                 {LspText::RenameJoinFailed, LspText::RenameTaskFailed, LspText::RenameFailed,
                  LspText::RenameFailedStatus},
                 russian))
    return;
  const auto& files = **joined;
  // A null or empty edit renamed nothing: neither the LSP state nor the last action says it did.
  if (files.empty()) {
    set_status(state, lsp_text(LspText::NothingToRename, russian));
    return;
  }
  *state.lsp_status.write() = lsp_text(LspText::RenameApplied, russian, name);
  // Replaces the last action only after the empty case has returned, and before the revision is
  // raised, so the redraw sees all three texts of the rename.
  state.lsp_results.write()->last_action = lsp_text(LspText::RenameAppliedAction, russian, name);
  *state.status_text.write() = lsp_text(LspText::RenamedAcross, russian, join_paths(files));
  raise_ui_revision(state);
}

void on_code_actions_result(AppState& state, const Joined<std::vector<CodeActionEntry>>& joined,
                            const std::string& path, std::uint32_t line, bool russian) {
  if (!succeeded(state, joined,
                 {LspText::CodeActionsJoinFailed, LspText::CodeActionsTaskFailed,
                  LspText::CodeActionsFailed, LspText::CodeActionsFailedStatus},
                 russian))
    return;
  // A count of zero is reported the same way as any other; the entries to choose from are already
  // in lsp_results.
  const std::size_t n = (*joined)->size();
  report(state, lsp_text(LspText::CodeActionsFound, russian, path, line + 1, n),
         lsp_text(LspText::CodeActionsFoundStatus, russian, n));
}

void on_code_action_applied(AppState& state, const Joined<std::vector<std::string>>& joined,
                            std::size_t index, bool russian) {
  if (!succeeded(state, joined,
                 {LspText::CodeActionJoinFailed, LspText::CodeActionTaskFailed,
                  LspText::CodeActionFailed, LspText::CodeActionFailedStatus},
                 russian))
    return;
  const auto& files = **joined;
  // The index is zero-based and shown from one, so index 0 is reported as action 1. An empty file
  // list means no edit changed a file, so the status says the action was executed instead of
  // naming files.
  report(state, lsp_text(LspText::CodeActionApplied, russian, index + 1),
         files.empty() ? std::string(lsp_text(LspText::CodeActionExecuted, russian))
                       : lsp_text(LspText::CodeActionUpdated, russian, join_paths(files)));
}

// The guard shared by every operation: an active file whose language has a server. A file no
// server takes starts nothing and leaves the LSP state as it is: that is no failure of a server.
std::optional<RequestTarget> target_or_status(AppState& state) {
  // Both refusals end in nullopt, with the reason already in the status line, so callers simply
  // return. The first falls through to the final return with its empty target.
  auto target = active_request_target(state);
  const bool russian = ui_locale_is_russian(state);
  if (!target) {
    set_status(state, lsp_text(LspText::NoActiveFile, russian));
  } else if (!served_language(target->path)) {
    // A known language without a server, such as javascript, is named in the message; a file with
    // no known language is named by its path.
    const std::optional<std::string> language = language_for_path(target->path);
    set_status(state,
               lsp_text(LspText::NoLanguageServer, russian, language.value_or(target->path)));
    return std::nullopt;
  }
  return target;
}

}  // namespace

// The pattern of the request functions below: target and locale are read once, before the job
// starts. Moving the cursor or switching the locale meanwhile changes neither the question nor the
// wording of its report. The lambdas hold the state by shared_ptr, which keeps it alive until the
// job and its callback are done.
void request_hover(const std::shared_ptr<AppState>& state) {
  auto t = target_or_status(*state);
  if (!t) return;
  const bool russian = ui_locale_is_russian(*state);
  (void)spawn_reported_lsp_job<void>(
      *state->runtime, "lsp-hover",
      [state, t = *t](std::stop_token stop) {
        return lsp_hover(state, t.path, t.line, t.column, std::move(stop));
      },
      [state, t = *t, russian](const Joined<void>& joined) {
        on_hover_result(*state, joined, t.path, t.line, russian);
      });
}

// Passes the shared_ptr itself to the callback, as opening the found location needs it, where the
// other callbacks take a plain reference.
void request_definition(const std::shared_ptr<AppState>& state) {
  auto t = target_or_status(*state);
  if (!t) return;
  const bool russian = ui_locale_is_russian(*state);
  (void)spawn_reported_lsp_job<std::vector<LspTarget>>(
      *state->runtime, "lsp-definition",
      [state, t = *t](std::stop_token stop) {
        return lsp_definition(state, t.path, t.line, t.column, std::move(stop));
      },
      [state, t = *t, russian](const Joined<std::vector<LspTarget>>& joined) {
        on_definition_result(state, joined, t.path, t.line, russian);
      });
}

void request_references(const std::shared_ptr<AppState>& state) {
  auto t = target_or_status(*state);
  if (!t) return;
  const bool russian = ui_locale_is_russian(*state);
  (void)spawn_reported_lsp_job<std::vector<LspTarget>>(
      *state->runtime, "lsp-references",
      [state, t = *t](std::stop_token stop) {
        // The fixed true asks the server to list the declaration along with the uses.
        return lsp_references(state, t.path, t.line, t.column, true, std::move(stop));
      },
      [state, t = *t, russian](const Joined<std::vector<LspTarget>>& joined) {
        on_references_result(*state, joined, t.path, t.line, russian);
      });
}

void request_rename(const std::shared_ptr<AppState>& state, const std::string& new_name) {
  auto t = target_or_status(*state);
  if (!t) return;
  // A blank name is refused before a job starts. The trimmed text serves only this test; the name
  // is sent to the server exactly as typed.
  if (trim_white_space(new_name).empty()) {
    set_status(*state, lsp_text(LspText::RenameTargetEmpty, ui_locale_is_russian(*state)));
    return;
  }
  const bool russian = ui_locale_is_russian(*state);
  (void)spawn_reported_lsp_job<std::vector<std::string>>(
      *state->runtime, "lsp-rename",
      [state, t = *t, new_name](std::stop_token stop) {
        return lsp_rename(state, t.path, new_name, t.line, t.column, std::move(stop));
      },
      [state, new_name, russian](const Joined<std::vector<std::string>>& joined) {
        on_rename_result(*state, joined, new_name, russian);
      });
}

// Must have succeeded before apply_code_action has entries to pick from; each successful run
// replaces the earlier list, so older indices no longer apply.
void request_code_actions(const std::shared_ptr<AppState>& state) {
  auto t = target_or_status(*state);
  if (!t) return;
  const bool russian = ui_locale_is_russian(*state);
  (void)spawn_reported_lsp_job<std::vector<CodeActionEntry>>(
      *state->runtime, "lsp-code-actions",
      [state, t = *t](std::stop_token stop) {
        return lsp_code_actions(state, t.path, t.line, t.column, std::move(stop));
      },
      [state, t = *t, russian](const Joined<std::vector<CodeActionEntry>>& joined) {
        on_code_actions_result(*state, joined, t.path, t.line, russian);
      });
}

// The index refers to the list last stored by lsp_code_actions and is checked inside the job, not
// here. Only the path is taken from the target, because the stored entry already holds what the
// cursor position led to.
void apply_code_action(const std::shared_ptr<AppState>& state, std::size_t index) {
  auto t = target_or_status(*state);
  if (!t) return;
  const bool russian = ui_locale_is_russian(*state);
  (void)spawn_reported_lsp_job<std::vector<std::string>>(
      *state->runtime, "lsp-apply-code-action",
      [state, path = t->path, index](std::stop_token stop) {
        return lsp_apply_code_action(state, path, index, std::move(stop));
      },
      [state, index, russian](const Joined<std::vector<std::string>>& joined) {
        on_code_action_applied(*state, joined, index, russian);
      });
}

}  // namespace vy::app
