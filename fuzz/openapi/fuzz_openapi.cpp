// Any byte string must give a result or one of the three reader errors, never a crash or a hang.
// The first byte picks the reader (by the file name's extension); the rest is the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/parsing/openapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::optional<std::string_view> kPaths[] = {"openapi.json", "openapi.yaml",
                                                               std::nullopt};
  const auto path = kPaths[data[0] % 3];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto file = vy::parse_openapi(text, path);
  if (!file) {
    const auto& message = file.error().message();
    if (message != "invalid openapi json" && message != "invalid openapi yaml" &&
        message != "invalid openapi document") {
      std::abort();
    }
  }
  return 0;
}
