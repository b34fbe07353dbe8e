#pragma once
// One language server per language for the open workspace: started on first use (one start per
// language at a time; the table lock is never held across a start), served by a diagnostics
// listener and a server-request loop, dropped from the table when its reader ends, and shut down
// when another workspace is opened.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "core/lsp/client.h"

namespace vy::app {

struct LspSession {
  ChildProcess process;
  std::string language;
  std::filesystem::path root;
  lsp::LspClient client;
  TaskHandle writer;
  TaskHandle reader;
  TaskHandle diagnostics_listener;
  TaskHandle request_loop;

  LspSession() = default;
  LspSession(const LspSession&) = delete;
  LspSession& operator=(const LspSession&) = delete;
  // Aborts the four jobs (listener, request loop, writer, reader) and kills the server's process
  // group.
  ~LspSession();
};

// The running client of the language (normalized), or a new server: "unsupported LSP language: "
// + language, the root_uri error, or the start's error. On a start the status reads
// "<language> session started".
Result<lsp::LspClient> lsp_client_for_language(const std::shared_ptr<AppState>& state,
                                               const std::filesystem::path& root,
                                               std::string_view language);

// The running client of the language, without starting one.
std::optional<lsp::LspClient> running_lsp_client(AppState& state, std::string_view language);

inline constexpr std::chrono::milliseconds kShutdownReplyBound{3000};

// Empties lsp_clients and shuts each server down: "shutdown" (its reply waited for at most
// `reply_bound`), "exit" when it was answered, then the jobs are aborted and the process group is
// killed. Reports nothing.
void shutdown_lsp_clients(AppState& state,
                          std::chrono::milliseconds reply_bound = kShutdownReplyBound);

// The jobs of a started server (run by lsp_client_for_language).
void lsp_diagnostics_listener(std::weak_ptr<AppState> state, std::string language,
                              std::filesystem::path root, Receiver<lsp::LspEvent>& notifications,
                              std::stop_token stop);
void lsp_server_request_loop(std::weak_ptr<AppState> state, std::string language,
                             Receiver<lsp::LspServerRequest>& requests, lsp::LspClient client,
                             std::stop_token stop);

// The answer to one server request (the request loop's table); applies workspace edits.
void answer_server_request(const std::shared_ptr<AppState>& state, const std::string& language,
                           const lsp::LspClient& client, lsp::LspServerRequest request);

}  // namespace vy::app
