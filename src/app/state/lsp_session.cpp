/*
 * Keeps the running language servers in the lsp_clients table and moves each through start,
 * service and end. A start fills a session, spawns two jobs for it and puts it in the table last.
 * One job turns published diagnostics into the editor's problems, the other answers the server's
 * own requests and, when its channel closes without a stop, takes the session out again. Starting
 * and dropping share a gate per language, taken before the table lock, while shutdown empties the
 * whole table in one step and ends the servers afterwards.
 */
#include "app/state/lsp_session.h"

#include <chrono>
#include <thread>

#include <spdlog/spdlog.h>

#include "app/state/lsp_paths.h"
#include "app/state/lsp_problems.h"
#include "app/state/lsp_sync.h"
#include "app/state/lsp_texts.h"
#include "app/state/workspace_edit.h"

namespace vy::app {

// The last reference can go in drop_ended_session, which runs on the request loop's own job: an
// abort() that waited for its job to finish would there wait for itself.
LspSession::~LspSession() {
  diagnostics_listener.abort();
  request_loop.abort();
  writer.abort();
  reader.abort();
  // Ends the server and whatever it started; the reader then sees the end of its stream.
  process.kill_group();
}

// Looks the language up exactly as given, so callers normalize it first. The client is returned as
// a copy, usable after the table lock is released.
std::optional<lsp::LspClient> running_lsp_client(AppState& state, std::string_view language) {
  auto clients = state.lsp_clients.lock();
  auto found = clients->find(std::string(language));
  if (found == clients->end()) return std::nullopt;
  return found->second->client;
}

namespace {

// The prefix keeps these gates apart from the "sync:" gates of single documents, which live in the
// same lsp_gates.
std::string start_gate_name(const std::string& language) {
  return "start:" + language;
}

}  // namespace

Result<lsp::LspClient> lsp_client_for_language(const std::shared_ptr<AppState>& state,
                                               const std::filesystem::path& root,
                                               std::string_view language) {
  const std::string key = normalize_language_id(language);
  if (auto running = running_lsp_client(*state, key)) return *running;

  // One start per language: a second first use waits here and then finds the new session.
  auto gate = state->lsp_gates.gate(start_gate_name(key));
  std::lock_guard start_lock(*gate);
  // Without this second look, a caller that waited at the gate would start another server, and its
  // insert would replace the session just made.
  if (auto running = running_lsp_client(*state, key)) return *running;

  auto command = lsp_server_command(key);
  if (!command) return fail("unsupported LSP language: " + key);
  auto uri = root_uri(root);
  if (!uri) return fail(uri.error());
  lsp::LspServerConfig config;
  config.program = command->program;
  config.args = command->args;
  config.root_uri = *uri;
  // Nothing is in the table yet, so a failed start leaves no entry and the next request tries
  // again.
  auto started = lsp::start_lsp_client(*state->runtime, config);
  if (!started) return fail(started.error());

  auto session = std::make_shared<LspSession>();
  session->process = std::move(started->process);
  session->language = key;
  session->root = root;
  session->client = started->client;
  session->writer = started->writer;
  session->reader = started->reader;
  // The jobs run as long as the server does; a strong reference held in them would keep the state
  // alive for all that time.
  std::weak_ptr<AppState> weak = state;
  auto notifications = std::make_shared<Receiver<lsp::LspEvent>>(std::move(started->notifications));
  session->diagnostics_listener = state->runtime->spawn(
      "lsp-diagnostics", [weak, key, root, notifications](std::stop_token stop) {
        lsp_diagnostics_listener(weak, key, root, *notifications, stop);
      });
  auto requests =
      std::make_shared<Receiver<lsp::LspServerRequest>>(std::move(started->server_requests));
  // The loop keeps its own copy of the client, to reply with and to recognize its server in the
  // table once the channel has closed.
  lsp::LspClient client = started->client;
  session->request_loop =
      state->runtime->spawn("lsp-requests", [weak, key, requests, client](std::stop_token stop) {
        lsp_server_request_loop(weak, key, *requests, client, stop);
      });

  const bool russian = ui_locale_is_russian(*state);
  *state->lsp_status.write() = lsp_text(LspText::SessionStarted, russian, key);
  // The jobs are already running here. If the server exits at once, its request loop waits for the
  // gate and then finds this entry, so no dead session stays behind.
  state->lsp_clients.lock()->insert_or_assign(key, session);
  return session->client;
}

// Servers are ended one after another, so the waits add up: with the default bound, one that
// answers at the last moment can take about 3000 + 500 ms, a silent one about 3000 ms.
void shutdown_lsp_clients(AppState& state, std::chrono::milliseconds reply_bound) {
  LspClientMap sessions;
  // The table lock lasts only for this statement. The slow shutdown runs without it, and a request
  // loop that ends meanwhile no longer finds its session to drop.
  sessions.swap(*state.lsp_clients.lock());
  for (auto& [language, session] : sessions) {
    // A server that does not answer holds the switch up only this long.
    auto answered = lsp::lsp_request(session->client, "shutdown", std::nullopt,
                                     lsp::RequestWait{{}, reply_bound});
    if (answered) {
      (void)lsp::lsp_notify(session->client, "exit", std::nullopt);
      spdlog::info("{} language server shut down", language);
    } else {
      spdlog::info("{} language server did not answer shutdown ({}); stopping it", language,
                   answered.error().message());
    }
    // The session may outlive this loop in a job that is still ending, so the server is ended and
    // reaped here: after "exit" it gets a moment to leave on its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // Looks about every 10 ms, up to some 50 times; a server that gave no answer skips the wait
    // and is killed at once.
    while (answered && !session->process.try_wait() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    session->process.kill_group();
    (void)session->process.wait();
    session.reset();
  }
}

void lsp_diagnostics_listener(std::weak_ptr<AppState> weak, std::string language,
                              std::filesystem::path root, Receiver<lsp::LspEvent>& notifications,
                              std::stop_token stop) {
  while (auto event = notifications.recv(stop)) {
    auto* published = std::get_if<lsp::PublishDiagnosticsParams>(&*event);
    if (published == nullptr) continue;  // log messages are dropped
    // Locked anew for each event, so the listener holds the state only while it handles one and
    // ends once the state is gone.
    auto state = weak.lock();
    if (!state) return;
    set_lsp_problems(*state, language, uri_to_workspace_path(root, published->uri),
                     published->diagnostics);
    raise_ui_revision(*state);
  }
}

namespace {

// A session whose reader ended leaves the table with its jobs (and its documents their table), so
// the next request starts a new server. The start gate orders this after the session's own insert.
void drop_ended_session(AppState& state, const std::string& language,
                        const lsp::LspClient& client) {
  // Declared outside the block so that the session is destroyed after the gate and the table lock
  // are released, since its destructor aborts jobs and kills processes.
  std::shared_ptr<LspSession> ended;
  {
    auto gate = state.lsp_gates.gate(start_gate_name(language));
    std::lock_guard start_lock(*gate);
    auto clients = state.lsp_clients.lock();
    auto found = clients->find(language);
    // After a workspace switch the table may already hold a newer server for this language; that
    // session must stay.
    if (found != clients->end() && found->second->client.same_server(client)) {
      ended = std::move(found->second);
      clients->erase(found);
    }
  }
  // Empty when the session was already taken out or replaced. The synced documents are then left
  // alone, as they may belong to the newer server.
  if (!ended) return;
  // The next server knows none of the documents: their next sync is a didOpen again.
  std::erase_if(*state.lsp_documents.lock(),
                [&](const auto& entry) { return entry.second.language == language; });
  spdlog::warn("{} language server ended; the next request starts a new one", language);
}

}  // namespace

void lsp_server_request_loop(std::weak_ptr<AppState> weak, std::string language,
                             Receiver<lsp::LspServerRequest>& requests, lsp::LspClient client,
                             std::stop_token stop) {
  while (auto request = requests.recv(stop)) {
    auto state = weak.lock();
    if (!state) return;
    answer_server_request(state, language, client, std::move(*request));
  }
  // A requested stop means the job was aborted, as the session's destructor does, so there is
  // nothing to drop. Only a channel that closed by itself goes on to the next line.
  if (stop.stop_requested()) return;
  if (auto state = weak.lock()) drop_ended_session(*state, language, client);
}

namespace {

void answer_apply_edit(const std::shared_ptr<AppState>& state, const std::string& language,
                       const lsp::LspClient& client, const lsp::LspServerRequest& request) {
  // This error stands when the request carries no params; otherwise one of the branches below
  // replaces it.
  Result<std::vector<std::string>> applied = fail("missing workspace/applyEdit params");
  if (request.params) {
    auto params = lsp::read_apply_workspace_edit_params(*request.params);
    if (!params) {
      applied = fail(params.error().message());
    } else {
      applied = apply_workspace_edit(*state, params->edit);
    }
  }
  // Runs before the reply, so the new texts are sent ahead of the "applied" answer. A failed sync
  // is only logged and doesn't turn the answer into a failure.
  if (applied) sync_edited_documents(state, *applied);
  if (!applied) {
    (void)lsp::lsp_reply(
        client, request.id,
        lsp::Json{{"applied", false}, {"failureReason", applied.error().message()}});
    set_status(*state, lsp_text(LspText::EditFailedStatus, ui_locale_is_russian(*state), language,
                                applied.error().message()));
    return;
  }
  *state->lsp_status.write() =
      lsp_text(LspText::EditApplied, ui_locale_is_russian(*state), language);
  (void)lsp::lsp_reply(client, request.id,
                       lsp::Json{{"applied", true}, {"failureReason", nullptr}});
  // An edit that changed no file leaves status_text and the UI revision as they are.
  if (applied->empty()) return;
  std::string paths;
  for (const auto& path : *applied) paths += (paths.empty() ? "" : ", ") + path;
  *state->status_text.write() = lsp_text(LspText::LspUpdated, ui_locale_is_russian(*state), paths);
  raise_ui_revision(*state);
}

}  // namespace

void answer_server_request(const std::shared_ptr<AppState>& state, const std::string& language,
                           const lsp::LspClient& client, lsp::LspServerRequest request) {
  const std::string& method = request.method;
  if (method == "workspace/applyEdit") {
    answer_apply_edit(state, language, client, request);
  } else if (method == "client/registerCapability" || method == "client/unregisterCapability" ||
             method == "window/workDoneProgress/create") {
    (void)lsp::lsp_reply(client, request.id, lsp::Json(nullptr));
  } else if (method == "workspace/configuration") {
    (void)lsp::lsp_reply(client, request.id, lsp::Json::array());
  } else {
    // A request with an unknown method still gets a response, the JSON-RPC "method not found"
    // error, so the server isn't left waiting for its id.
    lsp::JsonRpcResponse response;
    response.id = request.id;
    response.error =
        lsp::JsonRpcErrorObject{-32601, "unsupported LSP server request: " + method, std::nullopt};
    (void)lsp::lsp_send_message(client, lsp::to_json(response));
  }
}

}  // namespace vy::app
