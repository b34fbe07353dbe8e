#pragma once
// HTTP client over libcurl, one transfer per call, blocking the calling thread (run it on a
// worker).
//
// - http_send(request, stop) gives an HttpResponse (status, headers, whole body) or an HttpError.
// - http_stream(request, stop, on_head, on_chunk) gives a StreamEnd or an HttpError; the body
//   goes to on_chunk piece by piece as it arrives (pieces follow the network, not any framing
//   of the body).
//
// Every request is checked first (core/net/request_checks.h): only absolute http/https URLs, header
// values without control characters; a refused request sends nothing and fails with InvalidRequest.
// Transfers: redirects are never followed (a 3xx comes back as it is), only http and https are
// spoken, no "Expect" header is sent (a caller's is dropped, so libcurl never waits for
// 100-continue), TLS peers and host names are verified, TCP keep-alive as the request asks. A
// response of any status is a success of the call: the status is the caller's business.
//
// Cancelling: when `stop` is triggered the transfer is aborted at once (the wait inside libcurl is
// woken) and the call fails with Cancelled. Time limits come from the request (connect, total and
// low speed); running out of any fails with Timeout. A reply that cannot be read (a malformed
// status line, a header line without a colon) fails with Decode, libcurl's text as the detail. A
// head too large to keep (a header line libcurl refuses, over 100 KB, or a head over 256 KiB) fails
// with Transport before the body, detail "response head too large". Other failures are classified
// as described in core/net/http_error.h.
//
// Every body has a cap, whole or streamed: a body over `max_body_bytes` (declared by its
// Content-Length, which fails before any of the body is read, or counted as it arrives) fails the
// call with Transport, `body_too_large` set and detail "response body larger than N bytes".
//
// Thread-safe: calls may run concurrently on any threads; libcurl is initialised once on first use.

#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string_view>

#include "core/net/http_error.h"
#include "core/net/http_message.h"

namespace vy::net {

struct StreamEnd {
  long status = 0;
  HttpHeaders headers;
  std::uint64_t body_bytes = 0;
  // on_chunk returned false: the rest of the body was not read and the connection was dropped.
  bool stopped_by_consumer = false;
};

// Called once with the final response head, before the first chunk (also for an empty body).
using HeadCallback = std::function<void(long status, const HttpHeaders& headers)>;
// Called for each piece of the body in order; return false to stop reading.
using ChunkCallback = std::function<bool(std::string_view chunk)>;

// The most of a response body a call reads unless its caller allows more.
inline constexpr std::uint64_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;

// The body's buffer never grows past `max_body_bytes` and the body is never held twice: a declared
// length is reserved at once; otherwise the buffer doubles up to 1 MiB, then reserves the cap
// (address space only: its pages are mapped as the body fills them).
std::expected<HttpResponse, HttpError> http_send(
    const HttpRequest& request, std::stop_token stop = {},
    std::uint64_t max_body_bytes = kDefaultMaxBodyBytes);

std::expected<StreamEnd, HttpError> http_stream(
    const HttpRequest& request, std::stop_token stop, const HeadCallback& on_head,
    const ChunkCallback& on_chunk, std::uint64_t max_body_bytes = kDefaultMaxBodyBytes);

}  // namespace vy::net
