#pragma once
// Shared by the HTTP client's tests: loopback requests that never go through a proxy configured for
// the machine, and a GET request for a URL.

#include <stdlib.h>

#include <string>
#include <utility>

#include "core/net/http_message.h"

namespace vy::net::testing {

inline const bool kNoProxy = [] {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    unsetenv(name);
  }
  return true;
}();

inline HttpRequest get(std::string url) {
  (void)kNoProxy;  // the variables are gone before the first request
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

}  // namespace vy::net::testing
