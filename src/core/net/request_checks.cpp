/*
 * Decides whether a request may go out, using libcurl's own URL parser. check_request tests the
 * method, then the URL, then the headers, and returns at the first failure, so one reason is
 * reported even if several apply. Nearly every failure goes through refuse(), which attaches the
 * request's URL.
 */
#include "core/net/request_checks.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "core/net/curl_library.h"

namespace vy::net {
namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case to lower: 'A' (0x41) becomes 0x61, while '@' (0x40) becomes
  // 0x60 and stays outside the range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

std::unexpected<HttpError> refuse(const HttpRequest& request, std::string reason) {
  HttpError error;
  error.kind = HttpErrorKind::InvalidRequest;
  error.detail = std::move(reason);
  error.url = request.url;
  return std::unexpected(std::move(error));
}

// Both are only ever handed what a loaded libcurl returned.
struct UrlDeleter {
  void operator()(CURLU* url) const { loaded_curl()->url_cleanup(url); }
};

struct CurlStringDeleter {
  void operator()(char* text) const { loaded_curl()->free(text); }
};

}  // namespace

bool header_value_has_control_characters(std::string_view value) {
  // The unsigned type matters: as a signed char, a byte of 128 or more would be negative and count
  // as below 32.
  for (unsigned char c : value) {
    if ((c < 32 && c != '\t') || c == 127) return true;
  }
  return false;
}

std::expected<void, HttpError> check_request(const HttpRequest& request) {
  if (!is_token(request.method)) return refuse(request, "invalid HTTP method");

  const CurlFunctions* curl = loaded_curl();
  if (curl == nullptr) {
    HttpError error;
    // Transport rather than InvalidRequest, since the request itself is not at fault when libcurl
    // cannot be loaded.
    error.kind = HttpErrorKind::Transport;
    error.detail = std::string(kCurlUnavailable);
    error.url = request.url;
    return std::unexpected(std::move(error));
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl->url());
  if (!url) return refuse(request, "out of memory");
  // The length 3 keeps the leading NUL in the search set. A NUL in the URL must be caught before
  // c_str() is used below, or libcurl would check only the part in front of it.
  if (request.url.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
    return refuse(request, "invalid URL");
  }
  // CURLU_NON_SUPPORT_SCHEME lets an unknown scheme parse, so it is refused by our own rule below.
  if (CURLUcode code =
          curl->url_set(url.get(), CURLUPART_URL, request.url.c_str(), CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK) {
    return refuse(request, std::string("invalid URL: ") + curl->url_strerror(code));
  }
  char* raw_scheme = nullptr;
  if (curl->url_get(url.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK) {
    return refuse(request, "invalid URL: no scheme");
  }
  // Owns libcurl's string from here on, so each later return frees it.
  std::unique_ptr<char, CurlStringDeleter> scheme(raw_scheme);
  std::string scheme_text(scheme.get());
  for (char& c : scheme_text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (scheme_text != "http" && scheme_text != "https") {
    return refuse(request, "URL scheme is not allowed");
  }
  char* raw_host = nullptr;
  if (curl->url_get(url.get(), CURLUPART_HOST, &raw_host, 0) != CURLUE_OK) {
    return refuse(request, "invalid URL: no host");
  }
  // Only the host's presence matters, so its text is released at once.
  curl->free(raw_host);

  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return refuse(request, "invalid HTTP header name");
    if (header_value_has_control_characters(value))
      return refuse(request, "failed to parse header value");
  }
  return {};
}

}  // namespace vy::net
