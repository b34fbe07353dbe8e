/*
 * Loads libcurl's functions on first use and shares the one outcome with every caller.
 */
#include "core/net/curl_library.h"
#include "core/support/never_destroyed.h"

#include <spdlog/spdlog.h>

namespace vy::net {

const Result<CurlFunctions>& curl_functions() {
  // Initialising a local static is thread-safe and happens once, so a failed load is logged once
  // and not retried.
  static const NeverDestroyed<Result<CurlFunctions>> loaded([] {
    auto functions = load_library_functions<CurlFunctions>(
        VY_LIBCURL_SONAME,
        [](LibraryBinder& bind, CurlFunctions& f) { VY_BIND_LIBRARY_FUNCTIONS(VY_CURL_FUNCTIONS) });
    if (!functions) spdlog::warn("libcurl could not be loaded: {}", functions.error().message());
    return functions;
  }());
  return *loaded;
}

const CurlFunctions* loaded_curl() {
  const auto& functions = curl_functions();
  return functions ? &*functions : nullptr;
}

}  // namespace vy::net
