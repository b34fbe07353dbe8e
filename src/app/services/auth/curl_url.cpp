/*
 * Wraps libcurl's URL handle, reaching libcurl through its run-time function table.
 */
#include "app/services/auth/curl_url.h"

namespace vy::app {

namespace {

// Without libcurl no handle is made, and every call fails as when libcurl cannot make one.
CURLU* new_url() {
  const net::CurlFunctions* curl = net::loaded_curl();
  return curl != nullptr ? curl->url() : nullptr;
}

}  // namespace

CurlUrl::CurlUrl() : url_(new_url()) {}

Status CurlUrl::set(std::string_view text, unsigned int flags) {
  if (!url_) return fail("out of memory");
  const net::CurlFunctions& curl = *net::loaded_curl();
  // libcurl needs a terminated string, which a string_view does not promise.
  const std::string owned(text);
  const CURLUcode code = curl.url_set(url_.get(), CURLUPART_URL, owned.c_str(), flags);
  if (code == CURLUE_OK) return ok();
  const char* description = curl.url_strerror(code);
  return fail(description != nullptr ? description : "unknown URL error");
}

std::string CurlUrl::get(CURLUPart part) const {
  if (!url_) return {};
  const net::CurlFunctions& curl = *net::loaded_curl();
  char* raw = nullptr;
  // With flags 0 the part comes back as stored: percent escapes stay encoded and no default port
  // is filled in.
  if (curl.url_get(url_.get(), part, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
  std::string text(raw);
  // libcurl allocated the text, so libcurl's own free must release it, after the copy.
  curl.free(raw);
  return text;
}

}  // namespace vy::app
