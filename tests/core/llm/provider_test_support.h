#pragma once
// Helpers of the provider tests: a raw loopback peer for exact request heads and for counting
// connections, collected deltas, server-sent event bodies and the chunk cuts a body is replayed
// with.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/llm/chat_records.h"
#include "core/llm/llm_provider.h"
#include "core/support/json.h"
#include "support/fake_http_server.h"

namespace vy::llm::test_support {

// Unsets the proxy variables once, so loopback requests never go through a proxy.
void no_proxies();

// Accepts every connection on a loopback port. With an empty answer it closes each connection as
// soon as it is accepted (the client sees the request fail before any response); otherwise it
// reads one request (head and Content-Length body) and writes `answer` (raw bytes), then closes.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::string answer = {});
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::string url(std::string_view path = "") const;
  std::size_t connections() const { return connections_.load(); }
  // The raw requests read so far (answering mode only).
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer_one(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::string answer_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// "HTTP/1.1 200 OK" with a Content-Length body and Connection: close.
std::string raw_http_answer(int status, std::string_view body);

// The value of the first header line `name` in a raw request head, exactly as sent (nullopt when
// absent).
std::optional<std::string> raw_header(std::string_view raw_request, std::string_view name);

// Collects the pieces handed to on_delta.
struct Deltas {
  std::vector<std::string> pieces;
  DeltaCallback callback() {
    return [this](std::string piece) { pieces.push_back(std::move(piece)); };
  }
};

// "data: <event>\n\n" for each event.
std::string sse_body(const std::vector<std::string>& events);

// The ways a body is replayed: whole, cut once at every byte position, and one byte per chunk.
std::vector<std::vector<vy::test::StreamChunk>> every_cut(std::string_view body);

// A compact picture of a response, for comparing replays.
std::string describe(const ChatResponse& response);

ChatRequest simple_request(std::string content = "hi");

// describe() of an answer, or "error: " and the error's message.
std::string outcome(const Result<ChatResponse>& answer);

// What one streamed call against a fresh scripted server did. The server's URL reads "{url}" in
// `outcome`.
struct ScriptedRun {
  std::string outcome;
  std::vector<std::string> pieces;
  std::vector<vy::test::RecordedRequest> requests;
};
using ScriptedRoutes = std::vector<std::pair<std::string, std::vector<vy::test::ScriptedAnswer>>>;
// `stream` makes the call against the server's base URL.
ScriptedRun run_scripted(const ScriptedRoutes& routes,
                         const std::function<Result<ChatResponse>(const std::string& base_url,
                                                                  const DeltaCallback&)>& stream);

// Requests a stop from another thread as soon as the first piece arrives.
class StopOnFirstPiece {
 public:
  StopOnFirstPiece();
  ~StopOnFirstPiece();
  StopOnFirstPiece(const StopOnFirstPiece&) = delete;
  StopOnFirstPiece& operator=(const StopOnFirstPiece&) = delete;

  DeltaCallback callback();
  std::stop_token token() const { return stop_.get_token(); }
  // Waits for the stop request; the time it has been in force.
  std::chrono::steady_clock::duration since_stop();

 private:
  std::stop_source stop_;
  std::atomic<bool> got_piece_{false};
  std::chrono::steady_clock::time_point stopped_at_;
  std::thread stopper_;
};

}  // namespace vy::llm::test_support
