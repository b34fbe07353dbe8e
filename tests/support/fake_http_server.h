#pragma once
// FakeHttpServer: a loopback HTTP/1.1 server (cpp-httplib) on 127.0.0.1 and an ephemeral port that
// records every request and plays scripted answers, to test HTTP clients against a real socket.
//
// Recording: each request is kept as it arrived (method, raw path, raw query, headers, exact body,
// arrival time), before it is answered, so a stalled request is recorded too. Header values are as
// cpp-httplib parses them: %XX sequences in a value are decoded and a header with an empty value is
// dropped; a test that needs the exact bytes of a head reads the socket itself.
//
// Scripting: answer(method, path, a) queues `a` for that route (path without the query);
// answer_any(a) queues `a` for requests no route takes. A queue plays its answers in order and
// repeats its last one; a request with no answer at all gets 404 "no scripted answer". Answers:
// - whole(status, body, headers): a whole body with any status and headers.
// - chunked(status, chunks, headers): Transfer-Encoding: chunked, each piece written after its
//   own delay; split_at() cuts a body at any bytes.
// - close_mid_body(status, body, n): declares the Content-Length of `body`, sends its first
//   n bytes, then closes the connection.
// - stall(): reads the request and never answers.
// A "Content-Type" among the headers replaces the default (text/plain, or application/json
// for json()).
//
// stop() (and the destructor) ends everything promptly, stalls and pending delays included.
// refused_port() gives a loopback port that nothing listens on (bound, then closed).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vy::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;   // as sent, without the query
  std::string query;  // the text after "?", empty when there is none
  HeaderList
      headers;  // names as sent; ordered by name (case-insensitively), as the server keeps them
  std::string body;
  std::chrono::steady_clock::time_point arrived;

  // The first header of that name (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

struct StreamChunk {
  std::chrono::milliseconds delay{0};  // waited before the piece is written
  std::string data;
};

// Pieces of `payload` cut at the given byte offsets (ascending, each in 0..size), no delays.
std::vector<StreamChunk> split_at(std::string_view payload, const std::vector<std::size_t>& cuts,
                                  std::chrono::milliseconds delay = std::chrono::milliseconds(0));

struct ScriptedAnswer {
  enum class Mode { Whole, Chunked, CloseMidBody, Stall };

  Mode mode = Mode::Whole;
  int status = 200;
  HeaderList headers;
  std::string body;                 // Whole, CloseMidBody (the declared body)
  std::vector<StreamChunk> chunks;  // Chunked
  std::size_t bytes_sent = 0;       // CloseMidBody

  static ScriptedAnswer whole(int status, std::string body, HeaderList headers = {});
  static ScriptedAnswer json(int status, std::string json_text, HeaderList headers = {});
  static ScriptedAnswer chunked(int status, std::vector<StreamChunk> chunks,
                                HeaderList headers = {});
  static ScriptedAnswer close_mid_body(int status, std::string body, std::size_t bytes_sent,
                                       HeaderList headers = {});
  static ScriptedAnswer stall();
};

class FakeHttpServer {
 public:
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "") const;

  void answer(std::string method, std::string path, ScriptedAnswer answer);
  void answer_any(ScriptedAnswer answer);
  // Answers every request by calling `responder` with its record (on the server's thread), ahead of
  // the queues: for peers whose answer depends on what was asked.
  using Responder = std::function<ScriptedAnswer(const RecordedRequest&)>;
  void respond_with(Responder responder);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Waits until at least `count` requests have arrived; false when `limit` passes first.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

  void stop();

 private:
  void handle(const httplib::Request& request, httplib::Response& response);
  ScriptedAnswer next_answer(const std::string& method, const std::string& path);
  // Sleeps for `delay`; false when the server is stopping.
  bool pause(std::chrono::milliseconds delay);
  void wait_until_stopping();

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::map<std::pair<std::string, std::string>, std::vector<ScriptedAnswer>> routes_;
  std::vector<ScriptedAnswer> any_;
  Responder responder_;
};

int refused_port();
// "http://127.0.0.1:<refused port>" followed by `path`.
std::string refused_url(std::string_view path = "");

}  // namespace vy::test
