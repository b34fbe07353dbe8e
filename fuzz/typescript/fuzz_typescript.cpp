// Any byte string must parse to a result or an error in every dialect, never a crash; a parse that
// would not end is cancelled at the indexer's budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/parsing/parse_budget.h"
#include "core/parsing/typescript/module_summary.h"
#include "core/parsing/typescript/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto deadline = [size] { return vy::ParseBudget{}.deadline_for(size); };
  (void)vy::typescript::parse_javascript(text, "app/api/fuzz/route.js", deadline());
  (void)vy::typescript::parse_typescript(text, "app/api/fuzz/route.ts", false, deadline());
  (void)vy::typescript::parse_typescript(text, "src/fuzz.tsx", true, deadline());
  (void)vy::typescript::parse_typescript(text, "types/fuzz.d.ts", false, deadline());
  (void)vy::typescript::parse_typescript_imports(text, false, deadline());
  (void)vy::typescript::parse_typescript_imports(text, true, deadline());
  return 0;
}
