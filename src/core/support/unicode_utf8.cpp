// UTF-8 validation, lossy decoding (also in chunks), encoding and counting.
#include <cstdint>
#include <cstring>

#include "core/support/unicode.h"

namespace vy {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// No byte of the eight at `p` has its high bit set.
bool all_ascii8(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

// True when the invalid sequence at `offset` is a valid prefix cut off by the end of `text`.
bool is_truncated_prefix(std::string_view text, size_t offset, const DecodedChar& decoded) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  return !decoded.valid && offset + decoded.length == text.size() && in_range(lead, 0xC2, 0xF4);
}

}  // namespace

DecodedChar decode_utf8_at(std::string_view text, size_t offset) {
  if (offset >= text.size()) return {kReplacement, 0, false};
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) return {lead, 1, true};

  size_t needed = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t code = 0;
  if (in_range(lead, 0xC2, 0xDF)) {
    needed = 1;
    code = lead & 0x1F;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    needed = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (in_range(lead, 0xF0, 0xF4)) {
    needed = 3;
    code = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }

  // The maximal subpart: the lead and every following byte that still fits a well-formed sequence.
  size_t length = 1;
  for (size_t i = 0; i < needed; ++i) {
    if (offset + length >= text.size()) return {kReplacement, length, false};
    const auto byte = static_cast<unsigned char>(text[offset + length]);
    const unsigned char low = i == 0 ? second_low : 0x80;
    const unsigned char high = i == 0 ? second_high : 0xBF;
    if (!in_range(byte, low, high)) return {kReplacement, length, false};
    code = (code << 6) | (byte & 0x3F);
    ++length;
  }
  return {code, length, true};
}

namespace {

// No byte of the fewer than eight at `p` has its high bit set; two overlapping loads from four
// bytes on, as a small chunk of a stream is looked at whole.
bool all_ascii_short(const char* p, size_t size) {
  if (size >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + size - sizeof tail, sizeof tail);
    return ((head | tail) & 0x80808080U) == 0;
  }
  unsigned char bits = 0;
  for (size_t i = 0; i < size; ++i) bits |= static_cast<unsigned char>(p[i]);
  return bits < 0x80;
}

// The length of the longest well-formed prefix of `bytes`.
size_t valid_utf8_prefix(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Source text is mostly ASCII: thirty-two such bytes at a time, then eight, or a short rest
    // at once, then one, before decoding.
    const size_t left = bytes.size() - i;
    if (left >= 4 * sizeof(uint64_t)) {
      uint64_t words[4];
      std::memcpy(words, bytes.data() + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0) {
        i += sizeof words;
        continue;
      }
    }
    if (left >= sizeof(uint64_t)) {
      if (all_ascii8(bytes.data() + i)) {
        i += sizeof(uint64_t);
        continue;
      }
    } else if (all_ascii_short(bytes.data() + i, left)) {
      return bytes.size();
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedChar decoded = decode_utf8_at(bytes, i);
    if (!decoded.valid) return i;
    i += decoded.length;
  }
  return bytes.size();
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8_prefix(bytes) == bytes.size();
}

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const DecodedChar decoded = decode_utf8_at(bytes, i);
    if (decoded.valid) {
      out.append(bytes.substr(i, decoded.length));
    } else {
      append_utf8(out, kReplacement);
    }
    i += decoded.length;
  }
  return out;
}

size_t count_scalar_values(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) i += decode_utf8_at(text, i).length;
  return count;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    out.push_back(decoded.code);
    i += decoded.length;
  }
  return out;
}

std::string_view Utf8ChunkDecoder::decode(std::string_view chunk) {
  // Streams run through here chunk by chunk, most chunks valid and the rest mostly cutting one
  // character at an end: those are handed back in place. Other text has its valid runs copied
  // whole, not character by character.
  std::string_view data = chunk;
  if (!pending_.empty()) {
    out_.assign(pending_);
    pending_.clear();
    out_.append(chunk);
    data = out_;
  }
  const size_t valid = valid_utf8_prefix(data);
  if (valid == data.size()) return data;
  if (is_truncated_prefix(data, valid, decode_utf8_at(data, valid))) {
    pending_.assign(data.substr(valid));
    return data.substr(0, valid);
  }
  std::string out;
  out.reserve(data.size());
  size_t run = 0;  // start of the valid bytes not copied yet
  for (size_t i = valid; i < data.size();) {
    if (static_cast<unsigned char>(data[i]) < 0x80) {
      ++i;
      // Eight ASCII bytes at a time.
      while (i + 8 <= data.size() && all_ascii8(data.data() + i)) i += 8;
      continue;
    }
    const DecodedChar decoded = decode_utf8_at(data, i);
    if (decoded.valid) {
      i += decoded.length;
      continue;
    }
    out.append(data.substr(run, i - run));
    if (is_truncated_prefix(data, i, decoded)) {
      pending_.assign(data.substr(i));
      run = data.size();
      break;
    }
    append_utf8(out, kReplacement);
    i += decoded.length;
    run = i;
  }
  out.append(data.substr(run));
  out_ = std::move(out);
  return out_;
}

std::string Utf8ChunkDecoder::finish() {
  std::string out;
  if (!pending_.empty()) append_utf8(out, kReplacement);
  pending_.clear();
  return out;
}

}  // namespace vy
