#pragma once
// The URLs of the update service: the configured update server and the package URL of a manifest.
// Both must be https unless their host is this machine (a loopback address or localhost): a
// package and the answer that names it are only trusted from where TLS proves who sent them.

#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::app {

// An absolute URL, as text, with its scheme and host.
struct ParsedUrl {
  std::string text;
  std::string scheme;  // lower-case
  std::string host;
};

// The server URL rule: trimmed, trailing "/" removed ("update server url is required" when nothing
// is left), "https://" put in front unless it starts with "http://" or "https://" in any letter
// case, then parsed; an http URL must name a loopback host.
Result<ParsedUrl> update_server_base_url(std::string_view text);

// A manifest's package URL: trimmed, parsed as an absolute URL on its own (never resolved against
// the server), http or https only, and http only to a loopback host.
Result<ParsedUrl> package_download_url(std::string_view text);

// The update check's URL: the base URL's scheme, host and port with the absolute path
// /api/updates/desktop/windows/x86_64/{version}; the base URL's path, query and fragment are
// dropped.
Result<std::string> update_check_url(const ParsedUrl& base, std::string_view version_text);

}  // namespace vy::app
