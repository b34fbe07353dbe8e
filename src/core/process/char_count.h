#pragma once
// Counting the characters (Unicode scalar values) of valid UTF-8 quickly: bytes minus continuation
// bytes (10xxxxxx), eight bytes at a time. Capture buffers count every line they keep.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vy {

inline size_t count_utf8_chars(std::string_view text) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const char* p = text.data();
  size_t n = text.size();
  size_t continuation = 0;
  // Runs of ASCII, the common case, are skipped 32 bytes per branch.
  while (n >= 32) {
    uint64_t words[4];
    std::memcpy(words, p, 32);
    if (((words[0] | words[1] | words[2] | words[3]) & kHigh) != 0) break;
    p += 32;
    n -= 32;
  }
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & kHigh) {
      // Bit 7 set and bit 6 clear; shifting left by one lines bit 6 up with bit 7 of the same byte.
      continuation += static_cast<size_t>(std::popcount(word & kHigh & ~(word << 1)));
    }
    p += 8;
    n -= 8;
  }
  for (; n > 0; ++p, --n) continuation += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
  return text.size() - continuation;
}

// Byte offset just past the first `chars` characters of valid UTF-8 (text.size() when it has no
// more).
inline size_t utf8_prefix_bytes(std::string_view text, size_t chars) {
  size_t pos = 0;
  while (chars > 0 && pos < text.size()) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    --chars;
  }
  return pos;
}

}  // namespace vy
