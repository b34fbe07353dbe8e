/*
 * Runs a language server as a child process and exchanges JSON-RPC messages with it over its input
 * and output pipes. Outgoing messages share one queue, which the writer job drains into frames;
 * the reader job decodes incoming frames and routes them to a waiting request, the event channel
 * or the server-request channel. lsp_request and the reader meet in the locked PendingReplies map,
 * where a slot is registered under the request's id before sending and removed by the reply, a
 * failed send, an ended wait or the close of the reader. start_lsp_client sets up pipes, channels
 * and jobs in that order, then performs the initialize handshake before it returns the server.
 */
#include "core/lsp/client.h"

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "core/lsp/pipe_io.h"

namespace vy::lsp {

LspError::LspError(LspErrorKind kind, std::string text, std::string detail, std::int64_t code)
    : Error(std::move(text)), kind_(kind), detail_(std::move(detail)), code_(code) {}

// `detail` is copied into the full text before it is moved, so the error carries both the sentence
// and the bare cause. The code is 0 because no server reply stands behind it.
LspError LspError::transport(std::string detail) {
  std::string text = "lsp request failed: " + detail;
  return LspError(LspErrorKind::Transport, std::move(text), std::move(detail), 0);
}

// Code -32601 with message "x" reads "lsp error -32601: x", while the detail stays "x".
LspError LspError::remote(std::int64_t code, std::string message) {
  std::string text = "lsp error " + std::to_string(code) + ": " + message;
  return LspError(LspErrorKind::Remote, std::move(text), std::move(message), code);
}

LspError LspError::invalid_response(std::string detail) {
  std::string text = "lsp response is invalid: " + detail;
  return LspError(LspErrorKind::InvalidResponse, std::move(text), std::move(detail), 0);
}

namespace {
constexpr std::string_view kChannelClosed = "channel closed";
}

// Success means the message was queued, not written. A write that fails later ends the writer job,
// which closes the queue, and from then on this returns "channel closed".
LspResult<void> lsp_send_message(const LspClient& client, Json message) {
  if (!client.outgoing.send(std::move(message)))
    return fail_lsp(LspError::transport(std::string(kChannelClosed)));
  return {};
}

LspResult<void> lsp_notify(const LspClient& client, std::string_view method,
                           std::optional<Json> params) {
  JsonRpcNotification notification;
  notification.method = std::string(method);
  notification.params = std::move(params);
  return lsp_send_message(client, to_json(notification));
}

// `id` is the one the server put in its own request, as carried by LspServerRequest; it has
// nothing to do with the client's next_id counter.
LspResult<void> lsp_reply(const LspClient& client, std::int64_t id, Json result) {
  JsonRpcResponse response;
  response.id = id;
  response.result = std::move(result);
  return lsp_send_message(client, to_json(response));
}

namespace {

// Once the slot is gone, a late reply finds nothing in deliver_reply and is dropped.
void forget(const LspClient& client, std::int64_t id) {
  client.pending->lock()->slots.erase(id);
}

}  // namespace

LspResult<Json> lsp_request(const LspClient& client, std::string_view method,
                            std::optional<Json> params, const RequestWait& wait) {
  // The counter is shared by pointer and atomic, so copies of the client on several threads still
  // get different ids.
  const std::int64_t id = client.next_id->fetch_add(1);
  auto [slot, reply] = oneshot<LspResult<Json>>();
  {
    // Registered before the request is queued, so the reply always finds its slot.
    auto pending = client.pending->lock();
    // Checked under the same lock as the insertion. close_pending sets `closed` and takes the
    // slots under that lock too, so a request is either refused here or failed there; otherwise
    // one added just after the reader ended could wait without end.
    if (pending->closed) return fail_lsp(LspError::transport(pending->closed_reason));
    pending->slots.insert_or_assign(id, std::move(slot));
  }
  JsonRpcRequest request;
  request.id = id;
  request.method = std::string(method);
  request.params = std::move(params);
  if (!client.outgoing.send(to_json(request))) {
    forget(client, id);
    return fail_lsp(LspError::transport(std::string(kChannelClosed)));
  }
  std::optional<LspResult<Json>> got;
  if (wait.limit) {
    auto received = reply.recv_for(*wait.limit, wait.stop);
    if (received.has_value()) got = std::move(*received);
    // Empty means that the limit passed or a stop was asked for, and the stop token picks the
    // wording. Only the wait ends here: the server is not told and may still answer. A result that
    // is neither a value nor empty falls through to "channel closed" below.
    if (received.is_empty()) {
      forget(client, id);
      return fail_lsp(LspError::transport(wait.stop.stop_requested() ? "request cancelled"
                                                                     : "request timed out"));
    }
  } else {
    got = reply.recv(wait.stop);
    // Without a limit, an empty result may come from a stop or from a slot dropped unanswered, and
    // the token tells them apart. A reply that did arrive is returned even if a stop was requested
    // meanwhile.
    if (!got && wait.stop.stop_requested()) {
      forget(client, id);
      return fail_lsp(LspError::transport("request cancelled"));
    }
  }
  if (!got) return fail_lsp(LspError::transport(std::string(kChannelClosed)));
  return std::move(*got);
}

// The only place that writes to the sink, so frames go out whole and in queue order. It ends with
// success when recv yields nothing, and with the error at the first failed write.
Status lsp_writer_task(ByteSink& sink, Receiver<Json>& outgoing, std::stop_token stop) {
  FrameWriter writer(sink);
  for (;;) {
    auto value = outgoing.recv(stop);
    if (!value) return ok();
    if (auto written = writer.write_frame(*value); !written) return written;
  }
}

namespace {

void deliver_reply(const std::shared_ptr<Mutex<PendingReplies>>& pending,
                   JsonRpcResponse response) {
  // The slot is moved out and erased under the lock but answered after it is released, so the
  // waiter does not wake while the map is held. A second reply with the same id finds no slot.
  OneShotSender<LspResult<Json>> slot;
  {
    auto replies = pending->lock();
    auto found = replies->slots.find(response.id);
    if (found == replies->slots.end()) return;  // not pending, or answered already
    slot = std::move(found->second);
    replies->slots.erase(found);
  }
  // An error takes precedence over a result. A reply with neither is delivered as null, so the
  // waiter gets an answer in each case.
  if (response.error) {
    slot.send(fail_lsp(LspError::remote(response.error->code, std::move(response.error->message))));
  } else {
    slot.send(response.result ? std::move(*response.result) : Json(nullptr));
  }
}

// A message without params, with params that do not decode, or with another method is dropped
// silently; none of these stops the reader.
void deliver_notification(const Sender<LspEvent>& notifications, JsonRpcNotification message) {
  if (!message.params) return;
  if (message.method == "textDocument/publishDiagnostics") {
    if (auto params = read_publish_diagnostics(*message.params))
      notifications.send(LspEvent(std::move(*params)));
  } else if (message.method == "window/logMessage") {
    if (auto params = read_log_message(*message.params))
      notifications.send(LspEvent(std::move(*params)));
  }
}

// Fails every waiting request and refuses later ones.
void close_pending(const std::shared_ptr<Mutex<PendingReplies>>& pending, std::string reason) {
  // The slots are swapped out in the same locked step that sets `closed`, then answered outside
  // the lock.
  std::unordered_map<std::int64_t, OneShotSender<LspResult<Json>>> waiting;
  {
    auto replies = pending->lock();
    replies->closed = true;
    replies->closed_reason = reason;
    waiting.swap(replies->slots);
  }
  for (auto& [id, slot] : waiting) slot.send(fail_lsp(LspError::transport(reason)));
}

}  // namespace

Status lsp_reader_task(FrameReader& reader, const std::shared_ptr<Mutex<PendingReplies>>& pending,
                       const Sender<LspEvent>& notifications,
                       Sender<LspServerRequest> server_requests) {
  Status result = ok();
  for (;;) {
    auto body = reader.read_body();
    if (!body) {
      result = vy::fail(body.error());
      break;
    }
    // A body that is absent without an error is the ordinary end of output, so `result` stays ok.
    if (!*body) break;
    auto message = parse_jsonrpc_message(**body);
    if (!message) {
      // Servers answer input they could not parse with a null id; the framing is intact.
      spdlog::warn("language server sent an undecodable message, skipped: {}",
                   message.error().chain_text());
      continue;
    }
    if (auto* response = std::get_if<JsonRpcResponse>(&*message)) {
      deliver_reply(pending, std::move(*response));
    } else if (auto* notification = std::get_if<JsonRpcNotification>(&*message)) {
      deliver_notification(notifications, std::move(*notification));
    } else {
      auto& request = std::get<JsonRpcRequest>(*message);
      server_requests.send(
          LspServerRequest{request.id, std::move(request.method), std::move(request.params)});
    }
  }
  // Both ways out of the loop lead here. Without this call, requests still waiting with no time
  // limit would not be answered once the reader is gone.
  close_pending(pending, result ? std::string("language server output ended")
                                : "language server output broke: " + result.error().chain_text());
  return result;
}

Json initialize_params(const std::string& root_uri) {
  Json params = Json::object();
  params["processId"] = static_cast<std::int64_t>(::getpid());
  // The root is announced through workspaceFolders below; the protocol deprecates rootUri in its
  // favour.
  params["rootUri"] = nullptr;
  // Servers such as typescript-language-server publish diagnostics only to clients that ask.
  params["capabilities"] = Json{{"textDocument", Json{{"publishDiagnostics", Json::object()}}}};
  Json folder = Json::object();
  folder["uri"] = root_uri;
  folder["name"] = "workspace";
  // Json::array makes the one-element list explicit, because plain braces around a single value
  // may be taken as that value itself.
  params["workspaceFolders"] = Json::array({folder});
  return params;
}

Result<StartedLspServer> start_lsp_client(Runtime& runtime, const LspServerConfig& config,
                                          const RequestWait& wait) {
  ProcessSpec spec;
  spec.program = config.program;
  spec.args = config.args;
  spec.pipe_stdin = true;
  spec.discard_stderr = true;
  auto spawned = ChildProcess::spawn(spec);
  if (!spawned) return vy::fail(Error("failed to spawn " + config.program, spawned.error()));
  StartedLspServer server;
  server.process = std::move(*spawned);
  // The jobs own their ends of the pipes; the process handle keeps neither.
  UniqueFd in = duplicate_fd(server.process.stdin_fd());
  UniqueFd out = duplicate_fd(server.process.stdout_fd());
  // The duplicates must exist before the handle gives up its ends. If the handle kept its copy of
  // the input pipe, the server would not see the end of its input when the writer lets go.
  server.process.close_stdin();
  server.process.close_stdout();
  if (in.get() < 0) return vy::fail("missing stdin");
  if (out.get() < 0) return vy::fail("missing stdout");
  auto sink = std::make_shared<PipeSink>(std::move(in));
  auto source = std::make_shared<PipeSource>(std::move(out));

  auto [outgoing_tx, outgoing_rx] = channel<Json>();
  auto [events_tx, events_rx] = channel<LspEvent>();
  auto [requests_tx, requests_rx] = channel<LspServerRequest>();
  auto pending = std::make_shared<Mutex<PendingReplies>>();
  server.client =
      LspClient{std::make_shared<std::atomic<std::int64_t>>(1), outgoing_tx, pending, events_tx};
  server.notifications = std::move(events_rx);
  server.server_requests = std::move(requests_rx);

  auto outgoing = std::make_shared<Receiver<Json>>(std::move(outgoing_rx));
  server.writer = runtime.spawn("lsp-writer", [sink, outgoing](std::stop_token stop) mutable {
    auto written = lsp_writer_task(*sink, *outgoing, stop);
    if (!written) spdlog::warn("language server input closed: {}", written.error().message());
    // Later sends fail from here on, and the server sees the end of its input.
    outgoing->close();
    // This drops the job's share of the sink; start_lsp_client holds another until it returns, and
    // the pipe can close only when both are gone.
    sink.reset();
  });
  auto events = std::make_shared<Sender<LspEvent>>(events_tx);
  auto requests = std::make_shared<Sender<LspServerRequest>>(std::move(requests_tx));
  server.reader = runtime.spawn(
      "lsp-reader", [source, pending, events, requests](std::stop_token stop) mutable {
        // lsp_reader_task takes no stop token, so a stop reaches the reader only through the
        // source, which has to be watching before the first read.
        source->watch(stop);
        FrameReader frames(*source);
        // The request channel's only sender goes with this job, so its consumer sees the end.
        Sender<LspServerRequest> own_requests = std::move(*requests);
        // Resetting the pointer alone would not end the channel while start_lsp_client still holds
        // its copy, hence the sender itself is moved out and passed on by value.
        requests.reset();
        auto read = lsp_reader_task(frames, pending, *events, std::move(own_requests));
        if (!read) spdlog::warn("language server reader ended: {}", read.error().chain_text());
        events.reset();
        source.reset();
      });

  // Both jobs must be running by now: the writer sends this request and the reader delivers its
  // reply. The caller's `wait` bounds the handshake, so with no limit it lasts until a reply, a
  // stop or the end of the server's output.
  auto initialized =
      lsp_request(server.client, "initialize", initialize_params(config.root_uri), wait);
  if (!initialized) return vy::fail(Error("initialize failed", initialized.error()));
  server.client.change_sync = announced_change_sync(*initialized);
  // The protocol wants this notification after the initialize reply and before other requests, so
  // the client is handed out only once it has been queued.
  if (auto sent = lsp_notify(server.client, "initialized", Json::object()); !sent)
    return vy::fail(Error("initialized failed", sent.error()));
  return server;
}

}  // namespace vy::lsp
