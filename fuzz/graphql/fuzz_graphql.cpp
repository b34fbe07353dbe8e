// Any byte string must parse to a result, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/parsing/graphql.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The line scanners never fail.
  if (!vy::parse_graphql(text, std::nullopt).has_value()) std::abort();
  return 0;
}
