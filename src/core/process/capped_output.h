#pragma once
// A capture buffer that keeps only the newest `max_chars` characters (Unicode scalar values) of the
// lines appended to it, each followed by "\n". The front may fall in the middle of a line. Trimming
// is amortised, so appending costs the same whether the buffer is full or not.

#include <cstddef>
#include <string>
#include <string_view>

namespace vy {

class CappedOutput {
 public:
  explicit CappedOutput(size_t max_chars) : max_chars_(max_chars) {}

  // Appends the line (valid UTF-8) and a line feed, then drops characters from the front beyond the
  // cap.
  void append_line(std::string_view line);

  std::string_view text() const { return std::string_view(buffer_).substr(start_); }
  std::string take();
  size_t char_count() const { return chars_; }

 private:
  size_t max_chars_;
  std::string buffer_;
  size_t start_ = 0;  // bytes before start_ are already dropped
  size_t chars_ = 0;  // characters in text()
  // Bytes up to here may hold multi-byte characters; past it a character is a byte, and trimming
  // is arithmetic.
  size_t multibyte_end_ = 0;
};

}  // namespace vy
