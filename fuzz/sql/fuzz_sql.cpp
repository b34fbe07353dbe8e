// Any byte string must parse to a result, never a crash or a hang; the same for SQL found in code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/parsing/sql.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vy::parse_sql(text, std::nullopt).has_value()) std::abort();
  const auto names = vy::extract_sql_table_names(text);
  if (!std::is_sorted(names.begin(), names.end()) ||
      std::adjacent_find(names.begin(), names.end()) != names.end()) {
    std::abort();
  }
  for (const auto& name : names) {
    if (name.empty()) std::abort();
  }
  return 0;
}
