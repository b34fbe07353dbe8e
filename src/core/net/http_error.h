#pragma once
// The error of an HTTP exchange. The kind tells callers how the exchange failed so they can
// classify it (retry on a time-out or refused connection, report a transport fault, ...); `detail`
// keeps libcurl's own text (or ours for a request refused before sending) so messages can quote the
// underlying cause.
//
// `message()` is the outer text a user sees, in the wording our providers and update checks quote:
//   "error sending request for url (U)"           nothing or only part of a response head arrived
//   "request or response body error for url (U)"  the body failed after the response head arrived
//   "error decoding response body"                 the body is not what the caller expected (JSON)
//   "builder error for url (U)"                    the request was refused before anything was sent
//   "request cancelled for url (U)"                the caller's stop token fired
// Time-outs and connect failures take the wording of the phase they happened in; `kind` separates
// them.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::net {

enum class HttpErrorKind {
  Timeout,    // a connect or total time limit ran out
  Connect,    // no connection: refused, unreachable, name not resolved, TLS handshake failed
  Send,       // the connection failed while the request was sent or before a response head arrived
  Transport,  // any other transfer fault, including a body broken off after the head arrived
  Decode,     // the body arrived but could not be decoded as the caller asked
  Cancelled,  // the stop token was triggered
  InvalidRequest,  // refused before sending: bad URL or scheme, bad method, header with control
                   // characters
};

std::string_view http_error_kind_name(HttpErrorKind kind);

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Transport;
  // libcurl's text for the failure (CURLOPT_ERRORBUFFER, else curl_easy_strerror), or our own
  // reason.
  std::string detail;
  // The request URL; empty for errors not tied to one (a decode error of a body already in hand).
  std::string url;
  // The status of the response head, when one arrived before the failure.
  std::optional<long> status;
  // True when the failure happened while the body was read (the head had arrived).
  bool during_body = false;
  // True when the body passed the caller's limit on its size.
  bool body_too_large = false;

  bool is_timeout() const { return kind == HttpErrorKind::Timeout; }
  bool is_connect() const { return kind == HttpErrorKind::Connect; }

  // The outer text described above, without the detail.
  std::string message() const;
  // message() followed by ": " and the detail (when there is one).
  std::string full_text() const;
  // A vy::Error whose message is message() and whose cause carries the detail.
  vy::Error to_error() const;
};

}  // namespace vy::net
