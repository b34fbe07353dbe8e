// Any byte string must parse to a result or an error, never a crash; a parse that would not end is
// cancelled at the indexer's budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/parsing/html.h"
#include "core/parsing/internal/markup_scan.h"
#include "core/parsing/parse_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed =
      vy::parse_html(text, text.substr(0, text.find('\n')), vy::ParseBudget{}.deadline_for(size));
  (void)parsed;
  (void)vy::parse_tag_attributes(text);
  (void)vy::collect_handler_calls(text);
  return 0;
}
