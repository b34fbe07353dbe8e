#pragma once
// Maps a libcurl result to our error kinds. `head_received` tells whether the final response head
// had arrived: after it, anything but a time-out or a cancel is a broken body (Transport).
// `request_sent` tells whether the request went out: a reply libcurl could not read is then Decode,
// not a request libcurl refused (InvalidRequest) or a failed send.

#include <curl/curl.h>

#include "core/net/http_error.h"

namespace vy::net {

HttpErrorKind classify_curl_result(CURLcode code, bool head_received, bool request_sent);

}  // namespace vy::net
