// The strict JSON reader against nlohmann's parser: on every input both accept, both give the same
// value (repeated keys: first position, last value; numbers compared by value), and the reader's
// text mode agrees with its value mode. Inputs only one of them accepts are fine: the strict reader
// refuses what serde_json refuses (nesting over 128, numbers out of range, a byte-order mark).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"

namespace {

[[noreturn]] void mismatch(const char* what, const nlohmann::ordered_json& ours,
                           const nlohmann::ordered_json& theirs) {
  std::fprintf(stderr, "%s\n  strict reader: %s\n  other:         %s\n", what, ours.dump().c_str(),
               theirs.dump().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value_mode = vy::json::read_value_text<nlohmann::ordered_json>(text);
  auto text_mode = vy::json::read_text<nlohmann::ordered_json>(text);
  if (value_mode.has_value() != text_mode.has_value()) {
    std::fprintf(stderr, "value mode %s, text mode %s\n", value_mode ? "accepts" : "refuses",
                 text_mode ? "accepts" : "refuses");
    std::abort();
  }
  if (value_mode && *value_mode != *text_mode) {
    mismatch("text mode differs", *text_mode, *value_mode);
  }
  const auto theirs = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value_mode || theirs.is_discarded()) return 0;
  if (*value_mode != theirs) mismatch("values differ", *value_mode, theirs);
  return 0;
}
