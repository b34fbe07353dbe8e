#pragma once
// JSON text into nlohmann::ordered_json for hot paths (a stream's event payloads). The shapes such
// payloads have (objects, arrays, strings, integers of up to 18 digits, literals, nesting up to 64
// levels) are read in one pass that builds each object and array at its final size; any other text
// (fractions, exponents, longer integers, a repeated key, deeper nesting, and every fault) goes to
// nlohmann's own parser. So the result is always exactly what
// nlohmann::ordered_json::parse(text, nullptr, false) gives: the same value, member order and
// number kinds, or the discarded value for text that is not JSON (a leading byte-order mark is
// skipped, as nlohmann does).

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vy::json {

nlohmann::ordered_json parse_ordered_json_or_discarded(std::string_view text);

// The one-pass read alone: true with the value when the text is one value of the shapes above,
// false (and `out` unspecified) for any other text.
bool read_common_json_shapes(std::string_view text, nlohmann::ordered_json& out);

}  // namespace vy::json
