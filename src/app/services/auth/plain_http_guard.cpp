/*
 * Decides whether a URL may carry credentials, by parsing it with CurlUrl and testing the scheme
 * and host.
 */
#include "app/services/auth/plain_http_guard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "app/services/auth/curl_url.h"
#include "core/support/unicode.h"

namespace vy::app {

bool is_loopback_host(std::string_view host) {
  if (ascii_lowercase(host) == "localhost") return true;
  // libcurl reports an IPv6 host as "[::1]", which inet_pton accepts only without brackets.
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
  CurlUrl parsed;
  // The flag lets schemes unknown to libcurl parse too.
  if (!parsed.set(url, CURLU_NON_SUPPORT_SCHEME)) return ok();
  if (ascii_lowercase(parsed.get(CURLUPART_SCHEME)) != "http") return ok();
  const std::string host = parsed.get(CURLUPART_HOST);
  if (host.empty() || is_loopback_host(host)) return ok();
  return fail("refusing to send credentials over plain http to " + host);
}

}  // namespace vy::app
