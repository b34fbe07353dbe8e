/*
 * Turns URL text into a ParsedUrl with libcurl's URL parser and holds both kinds of URL to one
 * transport rule. Server and package URLs each go through parse_absolute and then check_transport,
 * whose label only names the URL in error texts. update_check_url takes a base that was parsed
 * earlier and does not repeat the transport check.
 */
#include "app/services/update/update_urls.h"

#include "app/services/auth/curl_url.h"
#include "app/state/app_state.h"
#include "core/net/credential_transport.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// Parses an absolute URL of any scheme (so the scheme can be refused by name).
Result<ParsedUrl> parse_absolute(std::string_view text) {
  CurlUrl url;
  if (auto parsed = url.set(text, CURLU_NON_SUPPORT_SCHEME); !parsed) {
    return std::unexpected(parsed.error());
  }
  // The scheme is lower-cased because check_transport compares it exactly.
  return ParsedUrl{url.get(CURLUPART_URL), ascii_lowercase(url.get(CURLUPART_SCHEME)),
                   url.get(CURLUPART_HOST)};
}

Status check_transport(const ParsedUrl& url, std::string_view what) {
  if (url.scheme != "http" && url.scheme != "https") {
    return fail("unsupported " + std::string(what) + " scheme: " + url.scheme);
  }
  // The host matters only for http: localhost passes, another machine's name is refused, and https
  // skips this test.
  if (url.scheme == "http" && !net::is_loopback_host(url.host)) {
    return fail("refusing plain http to " + url.host + ": the " + std::string(what) +
                " must use https");
  }
  return ok();
}

}  // namespace

Result<ParsedUrl> update_server_base_url(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  // Tested after the slashes are gone, so a lone "/" counts as empty too.
  if (trimmed.empty()) return fail("update server url is required");
  // A bare "localhost" becomes https; plain http has to be typed out even for this machine.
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
  CurlUrl url;
  // Must come first: the second set resolves its path against the URL the handle already holds.
  if (auto parsed = url.set(base.text); !parsed) return std::unexpected(parsed.error());
  // An absolute-path reference keeps only the scheme and the authority of the base.
  if (auto resolved = url.set("/api/updates/desktop/windows/x86_64/" + std::string(version_text));
      !resolved) {
    return std::unexpected(resolved.error());
  }
  return url.get(CURLUPART_URL);
}

}  // namespace vy::app
