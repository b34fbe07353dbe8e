/*
 * Decodes Base64 in two passes over the text. The first checks the characters, after which the
 * length and the padding are settled; the second turns groups of four symbols into bytes and
 * relies on those checks, so it looks symbols up without testing them again. Both share one lookup
 * table built at compile time.
 */
#include "app/services/update/strict_base64.h"

#include <array>
#include <cstdint>

namespace vy::app {
namespace {

constexpr std::int8_t kNotInAlphabet = -1;

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& value : table) value = kNotInAlphabet;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    // The cast keeps the index from going negative where char is signed; lookups need the same
    // cast.
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr std::array<std::int8_t, 256> kTable = make_table();

std::string symbol_text(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
  return "0x" + std::string(1, "0123456789abcdef"[byte >> 4]) +
         std::string(1, "0123456789abcdef"[byte & 0xF]);
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
  // Symbols first, so a stray character is named where it stands whatever the length.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    // Going back by the count finds the first "=": in "QQ=A" the fault is seen at 3 and reported
    // at 2.
    if (padding != 0) return fail("invalid padding at offset " + std::to_string(i - padding));
    if (kTable[static_cast<unsigned char>(c)] == kNotInAlphabet) {
      return fail("invalid symbol " + symbol_text(c) + " at offset " + std::to_string(i));
    }
  }
  if (text.size() % 4 != 0) {
    return fail("invalid length " + std::to_string(text.size()) + " (not a multiple of 4)");
  }
  if (padding > 2)
    return fail("invalid padding at offset " + std::to_string(text.size() - padding));

  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  // Each group now has at least two symbols, and only the last can have fewer than four. Empty
  // text skips the loop and gives no bytes.
  for (std::size_t group = 0; group < text.size(); group += 4) {
    std::uint32_t bits = 0;
    std::size_t symbols = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[group + i];
      if (c == '=') break;
      // "QUI=" has the values 16, 20 and 8, which add up to 0x414200: the bytes 0x41 and 0x42.
      bits |= static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(c)]) << (18 - 6 * i);
      ++symbols;
    }
    bytes.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (symbols >= 3) bytes.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (symbols == 4) bytes.push_back(static_cast<char>(bits & 0xFF));
    // Canonical form: the bits below the last full byte are zero.
    const std::uint32_t unused = symbols == 2 ? (bits & 0xFFFF) : symbols == 3 ? (bits & 0xFF) : 0;
    // "QR==" gives 0x411000; the leftover 0x1000 makes it fail, naming "R" at offset 1.
    if (unused != 0) {
      const std::size_t last = group + symbols - 1;
      return fail("invalid last symbol " + symbol_text(text[last]) + " at offset " +
                  std::to_string(last) + " (bits after the last byte are not zero)");
    }
  }
  return bytes;
}

}  // namespace vy::app
