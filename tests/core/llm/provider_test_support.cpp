/*
 * Supports provider tests with a loopback socket server, parsers and builders for raw HTTP and
 * event-stream text, and helpers that turn a streamed call into strings that can be compared. The
 * peer runs its accept loop on its own thread from construction to destruction and shares a stop
 * flag, a connection counter and a mutex-guarded request list with the test thread. The scripted
 * runner queues answers on a fake server, makes one call and records outcome, pieces and requests.
 * The stopper uses a second thread to turn the first piece into a stop request and times it.
 */
#include "provider_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>

namespace vy::llm::test_support {

void no_proxies() {
  // The initializer of a function-local static runs once, and concurrent first callers wait for
  // it, so later calls cost nothing.
  static const bool done = [] {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      unsetenv(name);
    }
    return true;
  }();
  (void)done;
}

LoopbackPeer::LoopbackPeer(std::string answer) : answer_(std::move(answer)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // Zero initialization leaves the port at 0, which makes bind pick a free one; getsockname then
  // reads back the chosen port for url().
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot listen on loopback";
    return;
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, when the listener and port are set. After a failed setup it is never
  // started, which is why the destructor checks joinable().
  thread_ = std::thread([this] { serve(); });
}

LoopbackPeer::~LoopbackPeer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  // Closed after the join, because serve() polls and accepts on this descriptor until it returns.
  close(listener_);
}

std::string LoopbackPeer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> LoopbackPeer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackPeer::serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // The 50 ms timeout lets the loop look at stopping_ again, so an idle peer ends soon after the
    // destructor sets it.
    if (poll(&ready, 1, 50) <= 0) continue;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    ++connections_;
    if (!answer_.empty()) answer_one(connection);
    close(connection);
  }
}

void LoopbackPeer::answer_one(int connection) {
  std::string raw;
  char buffer[4096];
  // Stays npos until the head is complete, then holds the size of the whole request. With the
  // blank line found at 60 and Content-Length 10 it becomes 60 + 4 + 10 = 74.
  std::size_t expected = std::string::npos;
  while (expected == std::string::npos || raw.size() < expected) {
    pollfd data{connection, POLLIN, 0};
    if (poll(&data, 1, 5000) <= 0) break;
    const ssize_t n = read(connection, buffer, sizeof buffer);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
    const auto end = raw.find("\r\n\r\n");
    if (expected == std::string::npos && end != std::string::npos) {
      std::size_t body = 0;
      if (auto length = raw_header(raw.substr(0, end + 2), "Content-Length")) {
        body = std::stoul(*length);
      }
      expected = end + 4 + body;
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Stored before the answer is written, so a client that has its answer finds its request in
    // requests(). A request cut short by a timeout or a closed connection is stored as far as it
    // came.
    requests_.push_back(raw);
  }
  (void)!write(connection, answer_.data(), answer_.size());
}

std::string raw_http_answer(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// Names match without regard to ASCII case. The search begins after the first CRLF, which skips
// the request line, and one space after the colon is dropped.
std::optional<std::string> raw_header(std::string_view raw_request, std::string_view name) {
  const std::string head(raw_request.substr(0, raw_request.find("\r\n\r\n")));
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const std::size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < colon; ++i) {
      same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                         std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (!same) continue;
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
  }
  return std::nullopt;
}

std::string sse_body(const std::vector<std::string>& events) {
  std::string body;
  for (const std::string& event : events) body += "data: " + event + "\n\n";
  return body;
}

// A body of 3 bytes gives five ways: single cuts at 0, 1, 2 and 3, then both inner cuts 1 and 2
// together.
std::vector<std::vector<vy::test::StreamChunk>> every_cut(std::string_view body) {
  std::vector<std::vector<vy::test::StreamChunk>> ways;
  for (std::size_t cut = 0; cut <= body.size(); ++cut)
    ways.push_back(vy::test::split_at(body, {cut}));
  std::vector<std::size_t> all;
  for (std::size_t cut = 1; cut < body.size(); ++cut) all.push_back(cut);
  ways.push_back(vy::test::split_at(body, all));
  return ways;
}

std::string describe(const ChatResponse& response) {
  std::string text = "content=" + json::json_quote(response.content) + " calls=[";
  for (const ToolCall& call : response.tool_calls) {
    text += json::json_quote(call.name) + ":" + json::dump_compact(call.args) + ";";
  }
  text += "] raw=" + json::dump_compact(response.raw.value());
  return text;
}

ChatRequest simple_request(std::string content) {
  ChatRequest request;
  request.model = "m";
  request.messages = {{MessageRole::User, std::move(content)}};
  return request;
}

std::string outcome(const Result<ChatResponse>& answer) {
  return answer ? describe(*answer) : "error: " + answer.error().message();
}

ScriptedRun run_scripted(const ScriptedRoutes& routes,
                         const std::function<Result<ChatResponse>(const std::string& base_url,
                                                                  const DeltaCallback&)>& stream) {
  vy::test::FakeHttpServer server;
  for (const auto& [path, answers] : routes) {
    for (const auto& answer : answers) server.answer("POST", path, answer);
  }
  ScriptedRun run;
  Deltas deltas;
  run.outcome = outcome(stream(server.url(), deltas.callback()));
  // Ends because the replacement does not contain the URL, so each pass removes one occurrence.
  for (std::size_t at; (at = run.outcome.find(server.url())) != std::string::npos;) {
    run.outcome.replace(at, server.url().size(), "{url}");
  }
  run.pieces = std::move(deltas.pieces);
  run.requests = server.requests();
  return run;
}

StopOnFirstPiece::StopOnFirstPiece() {
  stopper_ = std::thread([this] {
    while (!got_piece_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Taken before the request, so the measured time includes whatever request_stop() runs. The
    // field needs no lock because since_stop() reads it after joining this thread.
    stopped_at_ = std::chrono::steady_clock::now();
    stop_.request_stop();
  });
}

StopOnFirstPiece::~StopOnFirstPiece() {
  // Releases the wait loop when no piece came; otherwise the join would never return.
  got_piece_ = true;
  if (stopper_.joinable()) stopper_.join();
}

DeltaCallback StopOnFirstPiece::callback() {
  // Captures this, so the object must outlive the callback.
  return [this](std::string) { got_piece_ = true; };
}

std::chrono::steady_clock::duration StopOnFirstPiece::since_stop() {
  got_piece_ = true;  // a piece that never came must not keep the stopper waiting
  if (stopper_.joinable()) stopper_.join();
  return std::chrono::steady_clock::now() - stopped_at_;
}

}  // namespace vy::llm::test_support
