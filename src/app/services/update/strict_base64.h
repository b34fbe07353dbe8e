#pragma once
// Base64 decoding with the standard alphabet of RFC 4648 ("+" and "/") in its canonical form only:
// the length a multiple of 4, "=" padding exactly where the data ends short of a group, zero bits
// after the last full byte, and nothing outside the alphabet (white space and line breaks
// included). A signature has one spelling; anything else is refused.

#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::app {

// The decoded bytes, or the fault: "invalid symbol S at offset N", "invalid length N (not a
// multiple of 4)", "invalid padding at offset N", "invalid last symbol S at offset N (bits after
// the last byte are not zero)".
Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace vy::app
