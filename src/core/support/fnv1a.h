#pragma once
// FNV-1a, 64 bits.

#include <cstdint>
#include <string_view>

namespace vy {

// The hash stored records keep of bytes; pass an earlier result as `hash` to go on over more bytes.
inline std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace vy
