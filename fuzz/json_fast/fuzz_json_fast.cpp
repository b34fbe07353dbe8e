// The event payload reader against nlohmann's parser, which it must equal on every input: the same
// verdict (a value or the discarded value), and for a value the same kinds, member order, texts
// and numbers, exactly. The cursor that walks payloads without building them must take every text
// the reader takes in one pass, and only JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/json_cursor.h"
#include "core/support/json_fast_parse.h"

namespace {

using nlohmann::ordered_json;

bool same_exactly(const ordered_json& a, const ordered_json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.items().begin(), y = b.items().begin(); x != a.items().end(); ++x, ++y) {
      if (x.key() != y.key() || !same_exactly(x.value(), y.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_exactly(a[i], b[i])) return false;
    }
    return true;
  }
  return a.is_discarded() || a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ordered_json ours = vy::json::parse_ordered_json_or_discarded(text);
  const ordered_json theirs = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!same_exactly(ours, theirs)) {
    std::fprintf(stderr, "payload reader: %s\nnlohmann:       %s\n",
                 ours.is_discarded() ? "<discarded>" : ours.dump().c_str(),
                 theirs.is_discarded() ? "<discarded>" : theirs.dump().c_str());
    std::abort();
  }
  vy::json::Cursor cursor(text);
  cursor.skip();
  const bool walked = cursor.finish();
  ordered_json one_pass;
  if ((walked && theirs.is_discarded()) ||
      (!walked && vy::json::read_common_json_shapes(text, one_pass))) {
    std::fprintf(stderr, "cursor %s a text nlohmann %s\n", walked ? "took" : "declined",
                 theirs.is_discarded() ? "rejects" : "reads in one pass");
    std::abort();
  }
  return 0;
}
