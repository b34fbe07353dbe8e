/*
 * Steps through UTF-8 text one decoded character at a time, to list code points or cut at white
 * space, and reads whole files whose bytes must be valid UTF-8.
 */
#include "core/graph/unicode_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/support/unicode.h"

namespace vy::graph_text {

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  // Each step below uses up at least one byte per code point, so the byte count is an upper bound.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_utf8_at(text, pos);
    out.push_back(c.code);
    // A length of zero still moves on by one byte; otherwise the loop would never end.
    pos += c.length == 0 ? 1 : c.length;
  }
  return out;
}

// The views point into the caller's bytes, which must outlive them.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_utf8_at(text, pos);
    size_t next = pos + (c.length == 0 ? 1 : c.length);
    if (is_white_space(c.code)) {
      if (start != std::string_view::npos) pieces.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos = next;
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return fail(std::strerror(errno));
  std::string text;
  char buffer[8192];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  // errno is saved before fclose, which may overwrite it.
  int failed = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (failed != 0) return fail(std::strerror(failed));
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace vy::graph_text
