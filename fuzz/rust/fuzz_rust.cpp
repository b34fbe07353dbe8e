// Any byte string must parse to a result or an error, never a crash; a parse that would not end is
// cancelled at the indexer's budget, as the indexer cancels it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/parsing/parse_budget.h"
#include "core/parsing/rust.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = vy::parse_rust(text, "src/fuzz.rs", vy::ParseBudget{}.deadline_for(size));
  (void)parsed;
  for (auto& [local, imported] : vy::use_declaration_aliases(text)) (void)local, (void)imported;
  return 0;
}
