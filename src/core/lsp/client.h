#pragma once
// The client side of one language server: a cloneable handle (request ids, the outgoing queue, the
// pending replies, the notification channel), the request and notification primitives, the writer
// and reader jobs that move the frames, and the server start with its initialize handshake.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/lsp/jsonrpc.h"
#include "core/lsp/lsp_types.h"
#include "core/process/process.h"
#include "core/runtime/channel.h"
#include "core/runtime/lock.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/support/result.h"

namespace vy::lsp {

enum class LspErrorKind : std::uint8_t { Transport, Remote, InvalidResponse };

// The failure of every client operation; callers carry it as the cause of their own error.
//   Transport:        "lsp request failed: " + detail
//   Remote:           "lsp error " + code + ": " + message
//   InvalidResponse:  "lsp response is invalid: " + detail
class LspError : public Error {
 public:
  static LspError transport(std::string detail);
  static LspError remote(std::int64_t code, std::string message);
  static LspError invalid_response(std::string detail);

  LspErrorKind kind() const { return kind_; }
  // The server's code (Remote only).
  std::int64_t code() const { return code_; }
  // The inner text (Transport, InvalidResponse) or the server's message (Remote).
  const std::string& detail() const { return detail_; }

 private:
  LspError(LspErrorKind kind, std::string text, std::string detail, std::int64_t code);
  LspErrorKind kind_ = LspErrorKind::Transport;
  std::string detail_;
  std::int64_t code_ = 0;
};

template <typename T>
using LspResult = std::expected<T, LspError>;

inline std::unexpected<LspError> fail_lsp(LspError error) {
  return std::unexpected<LspError>(std::move(error));
}

// What the reader sends on the notification channel.
using LspEvent = std::variant<PublishDiagnosticsParams, LogMessageParams>;

// A request the server sent; "jsonrpc" is dropped.
struct LspServerRequest {
  std::int64_t id = 0;
  std::string method;
  std::optional<Json> params;
};

// The requests waiting for a reply. Once the reader has ended the table is closed: the waiting
// requests failed with `closed_reason` and new ones fail at once.
struct PendingReplies {
  std::unordered_map<std::int64_t, OneShotSender<LspResult<Json>>> slots;
  bool closed = false;
  std::string closed_reason;
};

// A cloneable handle on one server; every clone shares all four parts.
struct LspClient {
  std::shared_ptr<std::atomic<std::int64_t>> next_id;
  Sender<Json> outgoing;
  std::shared_ptr<Mutex<PendingReplies>> pending;
  Sender<LspEvent> notifications;
  // What the server's initialize result announced; fixed once the handshake is done.
  TextDocumentSyncKind change_sync = TextDocumentSyncKind::None;

  // Two handles on the same server.
  bool same_server(const LspClient& other) const { return pending == other.pending; }
};

// Queues a value for the writer; Transport "channel closed" once the writer has ended.
LspResult<void> lsp_send_message(const LspClient& client, Json message);
LspResult<void> lsp_notify(const LspClient& client, std::string_view method,
                           std::optional<Json> params);
// A response with the result (a JSON null result is written as "result": null).
LspResult<void> lsp_reply(const LspClient& client, std::int64_t id, Json result);

// How long a request waits: without a limit unless one is given; a stop request ends the wait.
struct RequestWait {
  std::stop_token stop;
  std::optional<std::chrono::milliseconds> limit;
};

// Sends a request with the next id and waits for its reply: the result (JSON null when the reply
// has neither result nor error), Remote for an error reply, Transport when the request cannot be
// queued, the reader ended, the wait was stopped or the limit passed.
LspResult<Json> lsp_request(const LspClient& client, std::string_view method,
                            std::optional<Json> params, const RequestWait& wait = {});

// Drains the outgoing queue onto the sink, one frame and one flush per value; ends with success
// when every sender is gone (or on stop), with the write failure otherwise.
Status lsp_writer_task(ByteSink& sink, Receiver<Json>& outgoing, std::stop_token stop);

// Reads frames and routes them: replies to their pending slot, diagnostics and log messages to the
// notification channel, server requests to the server-request channel. A body that does not decode
// while its frame is intact is logged and skipped. Ends at the end of the stream (success) or when
// the framing breaks (that failure); either way the pending requests then fail with Transport.
Status lsp_reader_task(FrameReader& reader, const std::shared_ptr<Mutex<PendingReplies>>& pending,
                       const Sender<LspEvent>& notifications,
                       Sender<LspServerRequest> server_requests);

struct LspServerConfig {
  std::string program;
  std::vector<std::string> args;
  std::optional<Json> initialization_options;  // never sent
  std::string root_uri;
};

struct StartedLspServer {
  ChildProcess process;
  LspClient client;
  Receiver<LspEvent> notifications;
  Receiver<LspServerRequest> server_requests;
  TaskHandle writer;
  TaskHandle reader;
};

// The initialize parameters: processId, "rootUri": null, the publishDiagnostics capability and one
// workspace folder named "workspace".
Json initialize_params(const std::string& root_uri);

// Starts the program (stdin and stdout piped, stderr discarded, its own process group), the writer
// and the reader jobs on `runtime`, then "initialize" (waiting as `wait` says; the client keeps the
// change sync the result announces) and "initialized".
// Failures: "failed to spawn <program>" (cause: the OS text), "initialize failed" and "initialized
// failed" (cause: the LspError). A failed start kills what it started.
Result<StartedLspServer> start_lsp_client(Runtime& runtime, const LspServerConfig& config,
                                          const RequestWait& wait = {});

}  // namespace vy::lsp
