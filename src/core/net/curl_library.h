#pragma once
// libcurl, opened by the first request or URL parse rather than at start (see
// core/support/shared_library.h): the functions the HTTP client and the URL checks call.

#include <curl/curl.h>

#include <string_view>

#include "core/support/result.h"
#include "core/support/shared_library.h"

namespace vy::net {

#define VY_CURL_FUNCTIONS(X)                       \
  X(global_init, curl_global_init)                 \
  X(easy_init, curl_easy_init)                     \
  X(easy_cleanup, curl_easy_cleanup)               \
  X(easy_setopt, curl_easy_setopt)                 \
  X(easy_getinfo, curl_easy_getinfo)               \
  X(easy_strerror, curl_easy_strerror)             \
  X(multi_init, curl_multi_init)                   \
  X(multi_cleanup, curl_multi_cleanup)             \
  X(multi_add_handle, curl_multi_add_handle)       \
  X(multi_remove_handle, curl_multi_remove_handle) \
  X(multi_perform, curl_multi_perform)             \
  X(multi_poll, curl_multi_poll)                   \
  X(multi_wakeup, curl_multi_wakeup)               \
  X(multi_info_read, curl_multi_info_read)         \
  X(multi_strerror, curl_multi_strerror)           \
  X(slist_append, curl_slist_append)               \
  X(slist_free_all, curl_slist_free_all)           \
  X(url, curl_url)                                 \
  X(url_cleanup, curl_url_cleanup)                 \
  X(url_set, curl_url_set)                         \
  X(url_get, curl_url_get)                         \
  X(url_strerror, curl_url_strerror)               \
  X(free, curl_free)

struct CurlFunctions {
  VY_DECLARE_LIBRARY_FUNCTIONS(VY_CURL_FUNCTIONS)
};

// The transfer error's detail when libcurl cannot be loaded or set up.
inline constexpr std::string_view kCurlUnavailable = "libcurl could not be initialised";

// libcurl's functions, loaded once by the first caller on any thread; the loader's error when
// libcurl or one of the functions is missing.
const Result<CurlFunctions>& curl_functions();

// curl_functions() when loaded, else nullptr: for callers whose failure value is that of a failed
// libcurl call.
const CurlFunctions* loaded_curl();

}  // namespace vy::net
