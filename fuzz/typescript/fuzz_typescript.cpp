// Any byte string must parse to a result or an error in every dialect, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/parsing/typescript/module_summary.h"
#include "core/parsing/typescript/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vy::typescript::parse_javascript(text, "app/api/fuzz/route.js");
  (void)vy::typescript::parse_typescript(text, "app/api/fuzz/route.ts", false);
  (void)vy::typescript::parse_typescript(text, "src/fuzz.tsx", true);
  (void)vy::typescript::parse_typescript_imports(text, false);
  (void)vy::typescript::parse_typescript_imports(text, true);
  return 0;
}
