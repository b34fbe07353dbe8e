#pragma once
// Unicode text helpers over UTF-8 std::string: White_Space, validation and lossy decoding (also
// incremental), scalar-value and grapheme-cluster navigation, case mapping, and UTF-16 conversions
// and offsets for the input-method and language-server layers, which count UTF-16 code units.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c);

// Strip leading and/or trailing White_Space characters; the input must stay alive (views into it).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
// Pieces between runs of White_Space; no empty pieces (views into the input).
std::vector<std::string_view> split_white_space(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing every maximal invalid subpart with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Lossy UTF-8 decoding of a byte stream delivered in chunks: a multi-byte sequence split across
// chunks is kept until the rest arrives, so it decodes whole.
class Utf8ChunkDecoder {
 public:
  // Returns the text decoded so far from this chunk (plus any carried-over prefix).
  std::string push(std::string_view chunk) { return std::string(push_view(chunk)); }
  // The same text as a view that holds until the next call and while `chunk` lives: a valid
  // chunk with nothing carried over is handed back as it is, so a stream cut into small chunks
  // pays no copy for them.
  std::string_view push_view(std::string_view chunk) {
    // A short ASCII chunk with nothing carried over, the bulk of a finely cut stream, is looked
    // at here, without a call.
    if (pending_.empty() && chunk.size() <= 16) {
      unsigned char bits = 0;
      for (const char c : chunk) bits |= static_cast<unsigned char>(c);
      if (bits < 0x80) return chunk;
    }
    return decode(chunk);
  }
  // Flushes a dangling incomplete sequence as U+FFFD and resets the decoder.
  std::string finish();

 private:
  std::string_view decode(std::string_view chunk);

  std::string pending_;
  std::string out_;  // the text of the last push when it is not a piece of its chunk
};

struct DecodedChar {
  char32_t code = 0;  // U+FFFD when invalid
  size_t length =
      0;  // bytes consumed (the maximal subpart when invalid; 0 only at the end of the text)
  bool valid = false;
};

// Decodes the scalar value starting at byte `offset`.
DecodedChar decode_utf8_at(std::string_view text, size_t offset);

// Appends the UTF-8 form of `c`; surrogates and values above U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// Number of scalar values (each invalid subpart counts as one).
size_t count_scalar_values(std::string_view text);
// The scalar values of the text; each invalid subpart becomes U+FFFD.
std::vector<char32_t> code_points(std::string_view text);

// Extended grapheme cluster boundaries as byte offsets, including 0 and text.size().
std::vector<size_t> grapheme_boundaries(std::string_view text);
// The first boundary after `offset` (text.size() at or past the end).
size_t next_grapheme_boundary(std::string_view text, size_t offset);
// The last boundary before `offset` (0 at or before the start).
size_t previous_grapheme_boundary(std::string_view text, size_t offset);

std::string ascii_lowercase(std::string_view text);
std::string ascii_uppercase(std::string_view text);
// Full Unicode lower-casing (final sigma included); invalid bytes become U+FFFD.
std::string to_lowercase(std::string_view text);

// UTF-8 <-> UTF-16; invalid input becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// Number of UTF-16 code units the text takes.
size_t utf16_length(std::string_view text);
// Byte offset of the UTF-16 offset `utf16_offset`; an offset inside a surrogate pair rounds down to
// the start of that character, one past the end clamps to text.size().
size_t utf16_offset_to_utf8(std::string_view text, size_t utf16_offset);
// UTF-16 offset of the byte offset `utf8_offset`; an offset inside a character rounds down to its
// start, one past the end clamps to the whole length.
size_t utf8_offset_to_utf16(std::string_view text, size_t utf8_offset);

}  // namespace vy
