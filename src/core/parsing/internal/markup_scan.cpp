/*
 * Picks references, attributes, called names and words out of raw markup text with forward scans
 * over its bytes. No function keeps state or reports an error: broken input gives a shorter or
 * empty result. Attribute and call scans know ASCII white space only, while the word splitter
 * decodes UTF-8, and its pieces are views into the caller's text.
 */
#include "core/parsing/internal/markup_scan.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy {

namespace {
// The white space of markup syntax (vertical tab is not part of it).
bool is_ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

void sort_unique(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}
}  // namespace

std::optional<std::string> normalize_local_reference(std::string_view value) {
  value = trim_white_space(value);
  if (value.empty()) return std::nullopt;
  // Tested after trimming, so leading blanks cannot hide a remote prefix.
  for (std::string_view remote : {"http://", "https://", "data:", "//", "#"}) {
    if (value.starts_with(remote)) return std::nullopt;
  }
  // With no "?" or "#", find gives npos and substr keeps the whole value. "a.css?v=1#top" becomes
  // "a.css", and "?v=1" leaves nothing and gives none.
  value = value.substr(0, value.find('?'));
  value = trim_white_space(value.substr(0, value.find('#')));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::map<std::string, std::string> parse_tag_attributes(std::string_view text) {
  std::map<std::string, std::string> attributes;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && !is_ascii_white_space(text[i])) ++i;  // the tag name
  auto skip_white_space = [&] {
    while (i < n && is_ascii_white_space(text[i])) ++i;
  };
  while (true) {
    skip_white_space();
    if (i >= n) break;
    size_t name_start = i;
    while (i < n && !is_ascii_white_space(text[i]) && text[i] != '/' && text[i] != '=') ++i;
    if (i == name_start) {
      ++i;  // a stray "/" or "="
      continue;
    }
    std::string name = ascii_lowercase(trim_white_space(text.substr(name_start, i - name_start)));
    skip_white_space();
    std::string value;
    if (i < n && text[i] == '=') {
      ++i;
      skip_white_space();
      if (i < n && (text[i] == '"' || text[i] == '\'')) {
        char quote = text[i];
        size_t close = text.find(quote, i + 1);
        // An unclosed quote takes the rest of the text; setting `close` to the end keeps both the
        // length and the next position in range.
        if (close == std::string_view::npos) close = n;
        value = std::string(text.substr(i + 1, close - i - 1));
        i = close == n ? n : close + 1;
      } else {
        // An unquoted value runs to the next white space, so a "/" inside it is kept: href=/a/b
        // gives "/a/b".
        size_t value_start = i;
        while (i < n && !is_ascii_white_space(text[i])) ++i;
        value = std::string(text.substr(value_start, i - value_start));
      }
    }
    // An attribute without "=" is stored with an empty value; a name that trimming leaves empty is
    // dropped.
    if (!name.empty()) attributes[std::move(name)] = std::move(value);
  }
  return attributes;
}

std::vector<std::string> collect_handler_calls(std::string_view value) {
  std::vector<std::string> calls;
  size_t i = 0;
  const size_t n = value.size();
  while (true) {
    while (i < n && !is_ascii_letter(value[i]) && value[i] != '_') ++i;
    if (i >= n) break;
    size_t start = i;
    while (i < n && (is_ascii_letter(value[i]) || is_ascii_digit(value[i]) || value[i] == '_')) ++i;
    // Looks ahead with a second index, so the next search resumes right after the name. In
    // "form.submit ()" the name "form" is followed by "." and is passed over, while "submit" is
    // taken.
    size_t after = i;
    while (after < n && is_ascii_white_space(value[after])) ++after;
    if (after < n && value[after] == '(') calls.emplace_back(value.substr(start, i - start));
  }
  sort_unique(calls);
  return calls;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t i = 0;
  // npos means that the scan is between pieces.
  size_t piece_start = std::string_view::npos;
  while (i < text.size()) {
    DecodedChar decoded = decode_utf8_at(text, i);
    size_t length = decoded.length == 0 ? 1 : decoded.length;
    bool white = decoded.valid && is_white_space(decoded.code);
    if (white && piece_start != std::string_view::npos) {
      pieces.push_back(text.substr(piece_start, i - piece_start));
      piece_start = std::string_view::npos;
    } else if (!white && piece_start == std::string_view::npos) {
      piece_start = i;
    }
    i += length;
  }
  if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start));
  return pieces;
}

}  // namespace vy
