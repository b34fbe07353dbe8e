#include "core/net/http_client.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/net/curl_error_kind.h"
#include "core/net/curl_library.h"
#include "core/net/request_checks.h"

namespace vy::net {
namespace {

// Far above any real response head, and below libcurl's own limit of 300 KB (which it reports as a
// receive error, like a broken connection), so that an endless head is known for what it is.
constexpr std::uint64_t kMaxHeadBytes = 256 * 1024;

constexpr std::string_view kHeadTooLarge = "response head too large";

// libcurl refuses a single header line over its limit (100 KB) while it reads the head: before 8.6
// as "Out of memory", from then on as CURLE_TOO_LARGE.
bool is_refused_head(CURLcode result, bool head_complete) {
  if (head_complete) return false;
#if LIBCURL_VERSION_NUM >= 0x080600
  if (result == CURLE_TOO_LARGE) return true;
#endif
  return result == CURLE_OUT_OF_MEMORY;
}

// Valid once ensure_curl_initialised() has said yes.
const CurlFunctions& curl() {
  return *loaded_curl();
}

// libcurl is loaded and its global state set up once for the process and never torn down (other
// threads may still be mid-transfer at exit).
bool ensure_curl_initialised() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    const CurlFunctions* functions = loaded_curl();
    ok = functions != nullptr && functions->global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return ok;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl().multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  std::stop_token stop;
  const HeadCallback* on_head = nullptr;
  const ChunkCallback* on_chunk = nullptr;

  long status = 0;
  HttpHeaders headers;
  bool head_complete = false;   // the final (non-1xx) head has been read to its blank line
  bool head_delivered = false;  // on_head has been called
  bool consumer_stopped = false;
  std::uint64_t body_bytes = 0;
  // The caller's limit on the body; the body is refused once it would pass it.
  std::uint64_t max_body_bytes = kDefaultMaxBodyBytes;
  bool body_too_large = false;
  // Bytes of the response so far (head and body), for the low-speed limit and the head's limit.
  std::uint64_t response_bytes = 0;
  std::uint64_t head_bytes = 0;
  bool head_too_large = false;
  std::exception_ptr callback_error;

  void header_line(std::string_view line) {
    if (head_complete) return;  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
      // A new head starts (after an informational 1xx one, or the first): forget the earlier one.
      headers.clear();
      status = 0;
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        std::string_view rest = line.substr(space + 1);
        long code = 0;
        for (char c : rest.substr(0, 3)) {
          if (c < '0' || c > '9') break;
          code = code * 10 + (c - '0');
        }
        status = code;
      }
      return;
    }
    std::string_view text = trim_blanks(line);
    if (text.empty()) {
      if (status >= 200) head_complete = true;
      return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      headers.back().second += ' ';
      headers.back().second += text;
      return;
    }
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return;
    headers.emplace_back(std::string(text.substr(0, colon)),
                         std::string(trim_blanks(text.substr(colon + 1))));
  }

  void deliver_head(CURL* easy) {
    if (head_delivered) return;
    head_delivered = true;
    if (status == 0) curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (*on_head) (*on_head)(status, headers);
  }
};

struct CallbackContext {
  Transfer* transfer;
  CURL* easy;
};

size_t on_header_data(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<CallbackContext*>(user);
  Transfer& transfer = *context->transfer;
  const size_t length = size * count;
  transfer.response_bytes += length;
  transfer.head_bytes += length;
  if (transfer.head_bytes > kMaxHeadBytes) {
    transfer.head_too_large = true;
    return 0;
  }
  transfer.header_line(std::string_view(data, length));
  return length;
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<CallbackContext*>(user);
  Transfer& transfer = *context->transfer;
  const size_t length = size * count;
  if (transfer.stop.stop_requested()) return 0;
  try {
    transfer.head_complete = true;
    transfer.deliver_head(context->easy);
    transfer.response_bytes += length;
    if (length > transfer.max_body_bytes - transfer.body_bytes) {
      transfer.body_too_large = true;
      return 0;
    }
    transfer.body_bytes += length;
    if (length > 0 && *transfer.on_chunk && !(*transfer.on_chunk)(std::string_view(data, length))) {
      transfer.consumer_stopped = true;
      return 0;
    }
  } catch (...) {
    transfer.callback_error = std::current_exception();
    return 0;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* context = static_cast<CallbackContext*>(user);
  return context->transfer->stop.stop_requested() ? 1 : 0;
}

// The low-speed limit, measured window by window from the first response byte.
class LowSpeedWatch {
 public:
  explicit LowSpeedWatch(const std::optional<LowSpeedLimit>& limit) : limit_(limit) {}

  // False once a whole window has passed with too few bytes.
  bool fast_enough(std::uint64_t response_bytes) {
    if (!limit_ || response_bytes == 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!window_start_) {
      window_start_ = now;  // the first bytes count towards the first window
      return true;
    }
    if (now - *window_start_ < limit_->window) return true;
    const double seconds = std::chrono::duration<double>(now - *window_start_).count();
    const double wanted = static_cast<double>(limit_->bytes_per_second) * seconds;
    if (static_cast<double>(response_bytes - bytes_at_start_) < wanted) return false;
    window_start_ = now;
    bytes_at_start_ = response_bytes;
    return true;
  }
  // How long the transfer loop may wait before measuring again.
  long poll_interval_ms() const {
    if (!limit_) return 1000;
    return std::clamp<long>(static_cast<long>(limit_->window.count() / 5), 10, 1000);
  }
  std::string detail() const {
    return fmt::format("response slower than {} bytes per second over {} ms",
                       limit_ ? limit_->bytes_per_second : 0, limit_ ? limit_->window.count() : 0);
  }

 private:
  std::optional<LowSpeedLimit> limit_;
  std::optional<std::chrono::steady_clock::time_point> window_start_;
  std::uint64_t bytes_at_start_ = 0;
};

std::unexpected<HttpError> transfer_error(const HttpRequest& request, const Transfer& transfer,
                                          HttpErrorKind kind, std::string detail) {
  HttpError error;
  error.kind = kind;
  error.detail = std::move(detail);
  error.url = request.url;
  error.during_body = transfer.head_complete;
  if (transfer.head_complete && transfer.status != 0) error.status = transfer.status;
  return std::unexpected(std::move(error));
}

std::expected<void, HttpError> build_header_list(const HttpRequest& request, curl_slist** list) {
  auto append = [&](const std::string& line) {
    curl_slist* next = curl().slist_append(*list, line.c_str());
    if (next == nullptr) return false;
    *list = next;
    return true;
  };
  bool has_content_type = false;
  bool ok = true;
  for (const auto& [name, value] : request.headers) {
    if (iequals(name, "Content-Type")) has_content_type = true;
    if (iequals(name, "Expect")) continue;  // never "100-continue": see below
    // "Name:" would remove the header; "Name;" is libcurl's form for an empty value.
    ok = ok && append(value.empty() ? name + ";" : name + ": " + value);
  }
  // An empty "Expect:" keeps libcurl from asking for 100-continue before a large body.
  ok = ok && append("Expect:");
  // Without this libcurl labels any body application/x-www-form-urlencoded.
  if (!has_content_type) ok = ok && append("Content-Type:");
  if (!ok) {
    HttpError error;
    error.kind = HttpErrorKind::Transport;
    error.detail = "out of memory";
    error.url = request.url;
    return std::unexpected(std::move(error));
  }
  return {};
}

void set_method_and_body(CURL* easy, const HttpRequest& request) {
  const std::string& method = request.method;
  const bool sends_body =
      !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "HEAD") {
    curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !sends_body) {
    curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method != "POST") {
    curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (sends_body && method != "HEAD") {
    curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    curl().easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }
}

std::expected<StreamEnd, HttpError> run_transfer(const HttpRequest& request, std::stop_token stop,
                                                 const HeadCallback& on_head,
                                                 const ChunkCallback& on_chunk,
                                                 std::uint64_t max_body_bytes) {
  if (auto checked = check_request(request); !checked) return std::unexpected(checked.error());

  Transfer transfer;
  transfer.max_body_bytes = max_body_bytes;
  transfer.stop = stop;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;
  if (stop.stop_requested()) return transfer_error(request, transfer, HttpErrorKind::Cancelled, "");

  if (!ensure_curl_initialised()) {
    return transfer_error(request, transfer, HttpErrorKind::Transport,
                          std::string(kCurlUnavailable));
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl().easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl().multi_init());
  if (!easy || !multi) {
    return transfer_error(request, transfer, HttpErrorKind::Transport,
                          "libcurl handle could not be created");
  }
  curl_slist* raw_list = nullptr;
  auto list_built = build_header_list(request, &raw_list);
  std::unique_ptr<curl_slist, SlistDeleter> header_list(raw_list);
  if (!list_built) return std::unexpected(list_built.error());

  CallbackContext context{&transfer, easy.get()};
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  curl().easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, header_list.get());
  set_method_and_body(e, request);
  if (request.keepalive_idle) {
    const long seconds = std::max<long>(1, static_cast<long>(request.keepalive_idle->count()));
    curl().easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl().easy_setopt(e, CURLOPT_TCP_KEEPIDLE, seconds);
    curl().easy_setopt(e, CURLOPT_TCP_KEEPINTVL, seconds);
  }
  if (request.connect_timeout) {
    curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                       std::max<long>(1, static_cast<long>(request.connect_timeout->count())));
  }
  if (request.total_timeout) {
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS,
                       std::max<long>(1, static_cast<long>(request.total_timeout->count())));
  }
  // Refuses a declared Content-Length over the limit before any of the body is read.
  curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(
                         max_body_bytes, std::numeric_limits<curl_off_t>::max())));
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_data);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &context);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body_data);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &context);
  curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl().easy_setopt(e, CURLOPT_XFERINFODATA, &context);

  if (curl().multi_add_handle(multi.get(), e) != CURLM_OK) {
    return transfer_error(request, transfer, HttpErrorKind::Transport,
                          "libcurl transfer could not start");
  }
  CURLcode result = CURLE_OK;
  bool finished = false;
  bool too_slow = false;
  LowSpeedWatch low_speed(request.low_speed);
  {
    // Wakes the poll below when the stop token fires, so a cancel does not wait for network
    // activity.
    std::stop_callback wake(stop, [m = multi.get()] { curl().multi_wakeup(m); });
    while (!finished) {
      int running = 0;
      CURLMcode code = curl().multi_perform(multi.get(), &running);
      if (code != CURLM_OK) {
        curl().multi_remove_handle(multi.get(), e);
        return transfer_error(request, transfer, HttpErrorKind::Transport,
                              curl().multi_strerror(code));
      }
      int queued = 0;
      while (CURLMsg* message = curl().multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
          result = message->data.result;
          finished = true;
        }
      }
      if (finished) break;
      if (stop.stop_requested()) break;
      if (!low_speed.fast_enough(transfer.response_bytes)) {
        too_slow = true;
        break;
      }
      code = curl().multi_poll(multi.get(), nullptr, 0, low_speed.poll_interval_ms(), nullptr);
      if (code != CURLM_OK) {
        curl().multi_remove_handle(multi.get(), e);
        return transfer_error(request, transfer, HttpErrorKind::Transport,
                              curl().multi_strerror(code));
      }
    }
  }
  curl().multi_remove_handle(multi.get(), e);

  if (transfer.callback_error) std::rethrow_exception(transfer.callback_error);
  if (too_slow)
    return transfer_error(request, transfer, HttpErrorKind::Timeout, low_speed.detail());
  if (!finished || (result != CURLE_OK && stop.stop_requested())) {
    return transfer_error(request, transfer, HttpErrorKind::Cancelled, "");
  }
  if (result == CURLE_WRITE_ERROR && transfer.consumer_stopped) result = CURLE_OK;
  if (transfer.body_too_large || result == CURLE_FILESIZE_EXCEEDED) {
    // A body over the limit is a broken body, whether its Content-Length said so or its bytes did.
    transfer.head_complete = true;
    auto error = transfer_error(request, transfer, HttpErrorKind::Transport,
                                fmt::format("response body larger than {} bytes", max_body_bytes));
    error.error().body_too_large = true;
    return error;
  }
  if (transfer.head_too_large || is_refused_head(result, transfer.head_complete)) {
    // Nothing of the body was read: the head broke off, not the body.
    return transfer_error(request, transfer, HttpErrorKind::Transport, std::string(kHeadTooLarge));
  }
  if (result != CURLE_OK) {
    std::string detail =
        error_buffer[0] != '\0' ? std::string(error_buffer) : curl().easy_strerror(result);
    long request_bytes = 0;
    curl().easy_getinfo(e, CURLINFO_REQUEST_SIZE, &request_bytes);
    return transfer_error(request, transfer,
                          classify_curl_result(result, transfer.head_complete, request_bytes > 0),
                          std::move(detail));
  }
  transfer.deliver_head(e);  // a response without body bytes
  StreamEnd end;
  end.status = transfer.status;
  end.headers = std::move(transfer.headers);
  end.body_bytes = transfer.body_bytes;
  end.stopped_by_consumer = transfer.consumer_stopped;
  return end;
}

// The most of a body that is ever copied into a larger buffer while both are alive.
constexpr std::uint64_t kMaxCopiedBodyBytes = 1 << 20;

// Room for `more` bytes in a body that the transfer keeps within `limit`. A small body's capacity
// doubles; one that outgrows kMaxCopiedBodyBytes takes the limit at once, so a large body is never
// copied whole into a fresh buffer beside its old one (the reserved pages past its end are mapped
// only as bytes arrive). A fresh string is reserved because std::string::reserve may itself round
// a growing capacity up to twice the old one.
void make_room(std::string& body, size_t more, std::uint64_t limit) {
  if (more <= body.capacity() - body.size()) return;
  const std::uint64_t needed = std::uint64_t{body.size()} + more;
  const std::uint64_t doubled = std::uint64_t{body.capacity()} * 2;
  const std::uint64_t grown_to = doubled > kMaxCopiedBodyBytes ? limit : std::min(doubled, limit);
  std::string grown;
  grown.reserve(static_cast<size_t>(std::max(needed, grown_to)));
  grown.append(body);
  body.swap(grown);
}

}  // namespace

std::expected<StreamEnd, HttpError> http_stream(const HttpRequest& request, std::stop_token stop,
                                                const HeadCallback& on_head,
                                                const ChunkCallback& on_chunk,
                                                std::uint64_t max_body_bytes) {
  return run_transfer(request, stop, on_head, on_chunk, max_body_bytes);
}

std::expected<HttpResponse, HttpError> http_send(const HttpRequest& request, std::stop_token stop,
                                                 std::uint64_t max_body_bytes) {
  HttpResponse response;
  auto end = run_transfer(
      request, stop,
      [&](long status, const HttpHeaders& headers) {
        response.status = status;
        response.headers = headers;
        // A declared length within the limit is taken at its word, so the body grows once.
        if (auto length = find_header(headers, "Content-Length")) {
          std::uint64_t declared = 0;
          auto [end_of_number, error] =
              std::from_chars(length->data(), length->data() + length->size(), declared);
          if (error == std::errc() && end_of_number == length->data() + length->size() &&
              declared <= max_body_bytes) {
            response.body.reserve(static_cast<size_t>(declared));
          }
        }
      },
      [&](std::string_view chunk) {
        make_room(response.body, chunk.size(), max_body_bytes);
        response.body.append(chunk);
        return true;
      },
      max_body_bytes);
  if (!end) return std::unexpected(end.error());
  return response;
}

}  // namespace vy::net
