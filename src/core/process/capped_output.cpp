#include "core/process/capped_output.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vy {

namespace {

// Characters = bytes minus continuation bytes (10xxxxxx), counted eight bytes at a time.
size_t count_chars(std::string_view text) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const char* p = text.data();
  size_t n = text.size();
  size_t continuation = 0;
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

}  // namespace

void CappedOutput::append_line(std::string_view line) {
  buffer_.append(line);
  buffer_.push_back('\n');
  chars_ += count_chars(line) + 1;
  if (chars_ <= max_chars_) return;
  // Drop whole characters from the front. Each round skips at most `excess` bytes, which hold at
  // most that many characters, and then the continuation bytes of the last character it started.
  size_t excess = chars_ - max_chars_;
  const size_t size = buffer_.size();
  while (excess > 0 && start_ < size) {
    size_t end = std::min(start_ + excess, size);
    excess -= count_chars(std::string_view(buffer_).substr(start_, end - start_));
    start_ = end;
    while (start_ < size && (static_cast<unsigned char>(buffer_[start_]) & 0xC0) == 0x80) ++start_;
  }
  chars_ = max_chars_;
  // Compact only once the dropped prefix outweighs the kept text, so each byte moves O(1) times.
  if (start_ > 4096 && start_ > buffer_.size() - start_) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

std::string CappedOutput::take() {
  std::string out = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  chars_ = 0;
  return out;
}

}  // namespace vy
