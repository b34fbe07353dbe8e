/*
 * Turns a failed exchange into text and into a vy::Error. message() picks the outer wording from
 * the kind, and full_text() and to_error() both build on it: one appends the detail inline, the
 * other nests it as the cause.
 */
#include "core/net/http_error.h"

namespace vy::net {

std::string_view http_error_kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Timeout:
      return "timeout";
    case HttpErrorKind::Connect:
      return "connect";
    case HttpErrorKind::Send:
      return "send";
    case HttpErrorKind::Transport:
      return "transport";
    case HttpErrorKind::Decode:
      return "decode";
    case HttpErrorKind::Cancelled:
      return "cancelled";
    case HttpErrorKind::InvalidRequest:
      return "invalid request";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "unknown";
}

std::string HttpError::message() const {
  std::string text;
  switch (kind) {
    case HttpErrorKind::Decode:
      text = "error decoding response body";
      break;
    case HttpErrorKind::InvalidRequest:
      text = "builder error";
      break;
    case HttpErrorKind::Cancelled:
      text = "request cancelled";
      break;
    default:
      // Timeout, Connect, Send and Transport share this wording, so only during_body tells them
      // apart here.
      text = during_body ? "request or response body error" : "error sending request";
      break;
  }
  if (!url.empty()) text += " for url (" + url + ")";
  return text;
}

std::string HttpError::full_text() const {
  std::string text = message();
  if (!detail.empty()) text += ": " + detail;
  return text;
}

vy::Error HttpError::to_error() const {
  if (detail.empty()) return vy::Error(message());
  return vy::Error(message(), vy::Error(detail));
}

}  // namespace vy::net
