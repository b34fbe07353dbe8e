/*
 * Runs a cpp-httplib server on a thread of its own and sends the requests of the registered
 * methods through handle(). That records the request, wakes waiting tests, takes a ScriptedAnswer
 * from the responder or from next_answer(), and turns it into a library response. The
 * ScriptedAnswer factories only fill in fields; their meaning is given by the switch in handle().
 * One mutex guards the queues, records, responder and stopping flag, and one condition variable
 * announces both new requests and the stop.
 */
#include "support/fake_http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vy::test {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first, so std::equal cannot read past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// cpp-httplib stores the peer's addresses among the request headers; they were never sent.
bool is_pseudo_header(std::string_view name) {
  return iequals(name, "REMOTE_ADDR") || iequals(name, "REMOTE_PORT") ||
         iequals(name, "LOCAL_ADDR") || iequals(name, "LOCAL_PORT");
}

// Applies the scripted headers; gives the Content-Type to use for the body.
std::string apply_headers(const HeaderList& headers, httplib::Response& response,
                          std::string content_type) {
  for (const auto& [name, value] : headers) {
    if (iequals(name, "Content-Type")) {
      // Kept out of the response headers because the body setters in handle() take the type as an
      // argument. When the name occurs more than once, the last value wins.
      content_type = value;
    } else {
      response.set_header(name, value);
    }
  }
  return content_type;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<StreamChunk> split_at(std::string_view payload, const std::vector<std::size_t>& cuts,
                                  std::chrono::milliseconds delay) {
  std::vector<StreamChunk> chunks;
  std::size_t start = 0;
  for (std::size_t cut : cuts) {
    // Clamping keeps a cut from going backwards or past the end. "abcdef" cut at {2, 5} gives
    // "ab", "cde", "f"; cut at {4, 2} it gives "abcd", "", "ef". There is always one piece more
    // than there are cuts.
    cut = std::clamp(cut, start, payload.size());
    chunks.push_back({delay, std::string(payload.substr(start, cut - start))});
    start = cut;
  }
  chunks.push_back({delay, std::string(payload.substr(start))});
  return chunks;
}

ScriptedAnswer ScriptedAnswer::whole(int status, std::string body, HeaderList headers) {
  ScriptedAnswer answer;
  answer.mode = Mode::Whole;
  answer.status = status;
  answer.body = std::move(body);
  answer.headers = std::move(headers);
  return answer;
}

ScriptedAnswer ScriptedAnswer::json(int status, std::string json_text, HeaderList headers) {
  // Goes in front so that a Content-Type given by the caller comes later and wins in
  // apply_headers().
  headers.insert(headers.begin(), {"Content-Type", "application/json"});
  return whole(status, std::move(json_text), std::move(headers));
}

ScriptedAnswer ScriptedAnswer::chunked(int status, std::vector<StreamChunk> chunks,
                                       HeaderList headers) {
  ScriptedAnswer answer;
  answer.mode = Mode::Chunked;
  answer.status = status;
  answer.chunks = std::move(chunks);
  answer.headers = std::move(headers);
  return answer;
}

ScriptedAnswer ScriptedAnswer::close_mid_body(int status, std::string body, std::size_t bytes_sent,
                                              HeaderList headers) {
  ScriptedAnswer answer;
  answer.mode = Mode::CloseMidBody;
  answer.status = status;
  // Has to be computed before body is moved from on the next line. Asking for 50 bytes of a
  // 10-byte body gives 10.
  answer.bytes_sent = std::min(bytes_sent, body.size());
  answer.body = std::move(body);
  answer.headers = std::move(headers);
  return answer;
}

ScriptedAnswer ScriptedAnswer::stall() {
  ScriptedAnswer answer;
  answer.mode = Mode::Stall;
  return answer;
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
  server_->set_tcp_nodelay(true);
  // Bounded waits on idle connections keep stop() quick.
  server_->set_keep_alive_timeout(1);
  server_->set_read_timeout(2, 0);
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  // cpp-httplib also sends HEAD requests to the GET handlers, which is why next_answer() has a
  // case for HEAD.
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  // Bound here rather than on the thread, so port() and url() are valid as soon as the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake HTTP server: cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the accept loop runs would be lost, so wait for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeHttpServer::~FakeHttpServer() {
  stop();
}

std::string FakeHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FakeHttpServer::answer(std::string method, std::string path, ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}].push_back(std::move(answer));
}

void FakeHttpServer::answer_any(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  any_.push_back(std::move(answer));
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Earlier requests count too, as requests_ is never cleared: count is the total since
  // construction.
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void FakeHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // Makes a second call return at once, such as the destructor's after an explicit stop().
    if (stopping_) return;
    stopping_ = true;
  }
  // Delayed and stalled handlers have to wake before the join, because the listening thread waits
  // for its workers to finish. The lock is already released here, since those handlers need it to
  // go on.
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeHttpServer::respond_with(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

ScriptedAnswer FakeHttpServer::next_answer(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  auto take = [](std::vector<ScriptedAnswer>& queue) {
    ScriptedAnswer answer = queue.front();
    // The last answer stays in the queue and is repeated: a queue of 500, 200 plays 500, 200, 200
    // and so on.
    if (queue.size() > 1) queue.erase(queue.begin());
    return answer;
  };
  auto route = routes_.find({method, path});
  // A HEAD request without a route of its own takes from the GET queue of that path, and so uses
  // up one of its answers.
  if (route == routes_.end() && method == "HEAD") route = routes_.find({"GET", path});
  if (route != routes_.end() && !route->second.empty()) return take(route->second);
  if (!any_.empty()) return take(any_);
  return ScriptedAnswer::whole(404, "no scripted answer");
}

bool FakeHttpServer::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // wait_for gives the predicate's value, so true means stopping and is negated. A newly arrived
  // request also notifies changed_, but the predicate is still false then and the rest of the
  // delay is waited out.
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void FakeHttpServer::wait_until_stopping() {
  std::unique_lock lock(mutex_);
  // There is no time limit: a stalled request is held until stop() sets the flag.
  changed_.wait(lock, [&] { return stopping_; });
}

void FakeHttpServer::handle(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest record;
  record.arrived = std::chrono::steady_clock::now();
  record.method = request.method;
  // The target is the text of the request line, still percent-encoded, whereas path has been
  // decoded by the library. "/a%20b?x=1" is recorded as path "/a%20b" and query "x=1", so answer()
  // must be given the encoded path to match.
  const std::string& target = request.target.empty() ? request.path : request.target;
  const auto question = target.find('?');
  record.path = target.substr(0, question);
  if (question != std::string::npos) record.query = target.substr(question + 1);
  for (const auto& [name, value] : request.headers) {
    if (!is_pseudo_header(name)) record.headers.emplace_back(name, value);
  }
  record.body = request.body;
  const std::string route_path = record.path;
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    // Copied so that it can be called without the lock; a responder may then use requests() or
    // answer(), which take the same mutex. The current request is already recorded by the time it
    // runs.
    responder = responder_;
    requests_.push_back(record);
  }
  changed_.notify_all();

  ScriptedAnswer answer = responder ? responder(record) : next_answer(request.method, route_path);
  response.status = answer.status;
  switch (answer.mode) {
    case ScriptedAnswer::Mode::Whole: {
      std::string type = apply_headers(answer.headers, response, "text/plain");
      response.set_content(answer.body, type);
      break;
    }
    case ScriptedAnswer::Mode::Chunked: {
      std::string type = apply_headers(answer.headers, response, "text/plain");
      // The provider runs after handle() has returned and answer is gone, so the pieces and the
      // position live in shared pointers that the lambda holds.
      auto chunks = std::make_shared<std::vector<StreamChunk>>(std::move(answer.chunks));
      auto next = std::make_shared<std::size_t>(0);
      response.set_chunked_content_provider(
          type, [this, chunks, next](std::size_t, httplib::DataSink& sink) {
            // The library calls the provider again and again; each call sends one piece, and the
            // call after the last piece ends the body.
            if (*next >= chunks->size()) {
              sink.done();
              return true;
            }
            const StreamChunk& chunk = (*chunks)[(*next)++];
            // A stop during the delay returns false, which aborts the response instead of
            // finishing it.
            if (chunk.delay.count() > 0 && !pause(chunk.delay)) return false;
            // An empty piece would read as the end of the chunked body.
            if (!chunk.data.empty() && !sink.write(chunk.data.data(), chunk.data.size()))
              return false;
            return true;
          });
      break;
    }
    case ScriptedAnswer::Mode::CloseMidBody: {
      std::string type = apply_headers(answer.headers, response, "text/plain");
      // With a 10-byte body and bytes_sent 4, the client is told a length of 10 but receives 4
      // bytes.
      auto prefix = std::make_shared<std::string>(answer.body.substr(0, answer.bytes_sent));
      // Returning false aborts the response, so the connection closes short of the declared length.
      response.set_content_provider(
          answer.body.size(), type,
          [prefix](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0 && !prefix->empty()) {
              sink.write(prefix->data(), prefix->size());
            }
            return false;
          });
      break;
    }
    case ScriptedAnswer::Mode::Stall:
      wait_until_stopping();
      // Reached only once the server is stopping, so the client gets no answer while the test
      // runs.
      response.status = 503;
      break;
  }
}

int refused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back. If a step fails,
  // the result stays 1.
  address.sin_port = 0;
  int port = 1;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);  // never listened on: connections to it are refused
  return port;
}

std::string refused_url(std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(refused_port()) + std::string(path);
}

}  // namespace vy::test
