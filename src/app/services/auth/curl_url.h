#pragma once
// A URL held by libcurl's URL API, for the parsing and relative resolution the account and update
// services need.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/net/curl_library.h"
#include "core/support/result.h"

namespace vy::app {

class CurlUrl {
 public:
  CurlUrl();

  // Sets the URL; on a URL already set, a relative reference is resolved against it. The error is
  // libcurl's description of the fault.
  Status set(std::string_view text, unsigned int flags = 0);
  // The part's text, "" when it has none.
  std::string get(CURLUPart part) const;

 private:
  struct Deleter {
    // Only ever handed what a loaded libcurl made.
    void operator()(CURLU* url) const { net::loaded_curl()->url_cleanup(url); }
  };
  std::unique_ptr<CURLU, Deleter> url_;
};

}  // namespace vy::app
