#include "core/process/capped_output.h"

#include <algorithm>
#include <utility>

#include "core/process/char_count.h"

namespace vy {

void CappedOutput::append_line(std::string_view line) {
  buffer_.append(line);
  buffer_.push_back('\n');
  const size_t chars = count_utf8_chars(line);
  if (chars != line.size()) multibyte_end_ = buffer_.size();
  chars_ += chars + 1;
  if (chars_ <= max_chars_) return;
  // Drop whole characters from the front. Each round skips at most `excess` bytes, which hold at
  // most that many characters, and then the continuation bytes of the last character it started.
  size_t excess = chars_ - max_chars_;
  const size_t size = buffer_.size();
  if (start_ >= multibyte_end_) {
    start_ += excess;  // only single-byte characters from here on
    excess = 0;
  }
  while (excess > 0 && start_ < size) {
    size_t end = std::min(start_ + excess, size);
    excess -= count_utf8_chars(std::string_view(buffer_).substr(start_, end - start_));
    start_ = end;
    while (start_ < size && (static_cast<unsigned char>(buffer_[start_]) & 0xC0) == 0x80) ++start_;
  }
  chars_ = max_chars_;
  // Compact only once the dropped prefix outweighs the kept text, so each byte moves O(1) times.
  if (start_ > 4096 && start_ > buffer_.size() - start_) {
    buffer_.erase(0, start_);
    multibyte_end_ = multibyte_end_ > start_ ? multibyte_end_ - start_ : 0;
    start_ = 0;
  }
}

std::string CappedOutput::take() {
  std::string out = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  chars_ = 0;
  multibyte_end_ = 0;
  return out;
}

}  // namespace vy
