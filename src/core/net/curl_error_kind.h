#pragma once
// Maps a libcurl result to our error kinds. `head_received` tells whether the final response head
// had arrived: after it, anything but a time-out or a cancel is a broken body (Transport).

#include <curl/curl.h>

#include "core/net/http_error.h"

namespace vy::net {

HttpErrorKind classify_curl_result(CURLcode code, bool head_received);

}  // namespace vy::net
