#include "app/services/update/update_urls.h"

#include <curl/curl.h>

#include <memory>

#include "app/services/auth/plain_http_guard.h"
#include "app/state/app_state.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string url_error_text(CURLUcode code) {
  const char* text = curl_url_strerror(code);
  return text != nullptr ? text : "unknown URL error";
}

std::string url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
  std::string text(raw);
  curl_free(raw);
  return text;
}

// Parses an absolute URL of any scheme (so the scheme can be refused by name).
Result<ParsedUrl> parse_absolute(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return fail("out of memory");
  const std::string owned(text);
  if (CURLUcode code =
          curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK) {
    return fail(url_error_text(code));
  }
  ParsedUrl parsed;
  parsed.text = url_part(url.get(), CURLUPART_URL);
  parsed.scheme = ascii_lowercase(url_part(url.get(), CURLUPART_SCHEME));
  parsed.host = url_part(url.get(), CURLUPART_HOST);
  return parsed;
}

Status check_transport(const ParsedUrl& url, std::string_view what) {
  if (url.scheme != "http" && url.scheme != "https") {
    return fail("unsupported " + std::string(what) + " scheme: " + url.scheme);
  }
  if (url.scheme == "http" && !is_loopback_host(url.host)) {
    return fail("refusing plain http to " + url.host + ": the " + std::string(what) +
                " must use https");
  }
  return ok();
}

}  // namespace

Result<ParsedUrl> update_server_base_url(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  if (trimmed.empty()) return fail("update server url is required");
  const std::string candidate =
      has_http_scheme_prefix(trimmed) ? std::string(trimmed) : "https://" + std::string(trimmed);
  auto parsed = parse_absolute(candidate);
  if (!parsed) return parsed;
  if (auto allowed = check_transport(*parsed, "update server url"); !allowed) {
    return std::unexpected(allowed.error());
  }
  return parsed;
}

Result<ParsedUrl> package_download_url(std::string_view text) {
  auto parsed = parse_absolute(trim_white_space(text));
  if (!parsed) return parsed;
  if (auto allowed = check_transport(*parsed, "desktop update url"); !allowed) {
    return std::unexpected(allowed.error());
  }
  return parsed;
}

Result<std::string> update_check_url(const ParsedUrl& base, std::string_view version_text) {
  UrlHandle url(curl_url());
  if (!url) return fail("out of memory");
  if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, base.text.c_str(), 0);
      code != CURLUE_OK) {
    return fail(url_error_text(code));
  }
  const std::string path = "/api/updates/desktop/windows/x86_64/" + std::string(version_text);
  // An absolute-path reference keeps only the scheme and the authority of the base.
  if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, path.c_str(), 0); code != CURLUE_OK) {
    return fail(url_error_text(code));
  }
  return url_part(url.get(), CURLUPART_URL);
}

}  // namespace vy::app
