/*
 * Decides whether a URL may carry credentials, reading it with libcurl's own URL parser. Only
 * plain http to a named host that is not loopback is refused; other schemes, and URLs the parser
 * rejects, pass as ok.
 */
#include "core/net/credential_transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "core/net/curl_library.h"
#include "core/support/unicode.h"

namespace vy::net {
namespace {

struct UrlDeleter {
  // A handle exists only after loaded_curl() returned non-null, and that result never changes, so
  // the pointer needs no check here.
  void operator()(CURLU* url) const { loaded_curl()->url_cleanup(url); }
};

std::string url_part(const CurlFunctions& curl, CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl.url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
  std::string text(raw);
  curl.free(raw);
  return text;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (ascii_lowercase(host) == "localhost") return true;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr), std::begin(loopback.s6_addr));
  }
  return false;
}

Status check_credential_transport(std::string_view url) {
  // Without libcurl no request goes out at all, as when its URL handle cannot be made.
  const CurlFunctions* curl = loaded_curl();
  if (curl == nullptr) return ok();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl->url());
  if (!parsed) return ok();
  const std::string text(url);
  // The flag lets schemes unknown to libcurl parse, so they reach the scheme test below.
  if (curl->url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return ok();
  }
  if (ascii_lowercase(url_part(*curl, parsed.get(), CURLUPART_SCHEME)) != "http") return ok();
  const std::string host = url_part(*curl, parsed.get(), CURLUPART_HOST);
  if (host.empty() || is_loopback_host(host)) return ok();
  return fail("refusing to send credentials over plain http to " + host);
}

}  // namespace vy::net
