#include "app/state/kv_format.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "core/support/json_reader.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// How each byte is written inside a JSON string: 0 as itself, 1 as a two-character escape, 2 as
// \u00XX, 3 as the lead byte of a multi-byte sequence (checked for validity).
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = 2;
  for (int c : {'"', '\\', '\n', '\r', '\t', '\b', '\f'}) classes[c] = 1;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = 3;
  return classes;
}();

char short_escape(unsigned char c) {
  switch (c) {
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    default:
      return static_cast<char>(c);  // '"' and '\\'
  }
}

// Writes the quoted, escaped string at `out` and returns the end. `out` must have room for
// 6 * text.size() + 2 bytes (every byte escaped as \u00XX, or U+FFFD for a lone invalid byte).
char* write_json_string(char* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  *out++ = '"';
  size_t i = 0;
  while (i < size) {
    // Eight plain bytes at a time while there are any: no byte below 0x20, no quote, no backslash,
    // no high bit.
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      constexpr uint64_t kOnes = 0x0101010101010101ULL;
      constexpr uint64_t kHighs = 0x8080808080808080ULL;
      uint64_t below_space = (word - kOnes * 0x20) & ~word;
      uint64_t quote = word ^ (kOnes * '"');
      uint64_t backslash = word ^ (kOnes * '\\');
      uint64_t special =
          (below_space | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | word) &
          kHighs;
      if (special != 0) break;
      std::memcpy(out, &word, 8);
      out += 8;
      i += 8;
    }
    while (i < size && kByteClass[bytes[i]] == 0) *out++ = static_cast<char>(bytes[i++]);
    if (i == size) break;
    unsigned char c = bytes[i];
    switch (kByteClass[c]) {
      case 1:
        *out++ = '\\';
        *out++ = short_escape(c);
        ++i;
        break;
      case 2:
        std::memcpy(out, "\\u00", 4);
        out[4] = kHex[c >> 4];
        out[5] = kHex[c & 0xF];
        out += 6;
        ++i;
        break;
      default: {
        const DecodedChar decoded = decode_utf8_at(text, i);
        if (decoded.valid) {
          std::memcpy(out, bytes + i, decoded.length);
          out += decoded.length;
        } else {
          // One U+FFFD for each maximal invalid subpart, as lossy decoding does.
          std::memcpy(out, "\xEF\xBF\xBD", 3);
          out += 3;
        }
        i += decoded.length;
      }
    }
  }
  *out++ = '"';
  return out;
}

}  // namespace

Status read_json(const json::Node& node, PersistedKv& out, const json::Reader& reader) {
  std::map<std::string, std::string> entries;
  if (Status read = json::Record("PersistedKv").field("entries", entries).read(node, reader); !read)
    return read;
  out.entries.clear();
  out.entries.reserve(entries.size());
  for (auto& [key, value] : entries) out.entries.emplace(key, std::move(value));
  return ok();
}

Result<PersistedKv> parse_persisted_kv(std::string_view text) {
  return json::read_text<PersistedKv>(text);
}

std::string serialize_persisted_kv(const std::unordered_map<std::string, std::string>& entries) {
  if (entries.empty()) return "{\n  \"entries\": {}\n}";
  constexpr std::string_view kHead = "{\n  \"entries\": {";
  constexpr std::string_view kSeparator = ",\n    ";
  constexpr std::string_view kTail = "\n  }\n}";
  size_t capacity = kHead.size() + kTail.size();
  for (const auto& [key, value] : entries) {
    capacity += kSeparator.size() + 6 * (key.size() + value.size()) + 6;
  }
  std::string out;
  // Written through a pointer into room for the worst case, then cut to the length used.
  out.resize_and_overwrite(capacity, [&](char* buffer, size_t) {
    char* at = buffer;
    auto put = [&at](std::string_view text) {
      std::memcpy(at, text.data(), text.size());
      at += text.size();
    };
    put(kHead);
    bool first = true;
    for (const auto& [key, value] : entries) {
      put(first ? kSeparator.substr(1) : kSeparator);
      first = false;
      at = write_json_string(at, key);
      put(": ");
      at = write_json_string(at, value);
    }
    put(kTail);
    return static_cast<size_t>(at - buffer);
  });
  return out;
}

}  // namespace vy::app
