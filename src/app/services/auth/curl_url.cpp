#include "app/services/auth/curl_url.h"

namespace vy::app {

CurlUrl::CurlUrl() : url_(curl_url()) {}

Status CurlUrl::set(std::string_view text, unsigned int flags) {
  if (!url_) return fail("out of memory");
  const std::string owned(text);
  const CURLUcode code = curl_url_set(url_.get(), CURLUPART_URL, owned.c_str(), flags);
  if (code == CURLUE_OK) return ok();
  const char* description = curl_url_strerror(code);
  return fail(description != nullptr ? description : "unknown URL error");
}

std::string CurlUrl::get(CURLUPart part) const {
  char* raw = nullptr;
  if (!url_ || curl_url_get(url_.get(), part, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
  std::string text(raw);
  curl_free(raw);
  return text;
}

}  // namespace vy::app
