#include "core/process/line_reader.h"

#include <cstdint>
#include <cstring>

#include "core/support/unicode.h"

namespace vy {

namespace {

// Output is nearly always ASCII; checking eight bytes at a time keeps the common case off the
// decoder.
bool is_ascii(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) return false;
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    if (static_cast<unsigned char>(*p) & 0x80) return false;
    ++p;
    --n;
  }
  return true;
}

}  // namespace

void LineReader::emit(std::string_view raw, const Sink& sink) {
  if (is_ascii(raw) || is_valid_utf8(raw)) {
    sink(raw);
    return;
  }
  decoded_ = decode_utf8_lossy(raw);
  sink(decoded_);
}

void LineReader::feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      pending_.append(bytes);
      return;
    }
    size_t end = static_cast<const char*>(found) - bytes.data();
    std::string_view piece = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    std::string_view line;
    if (pending_.empty()) {
      line = piece;
    } else {
      pending_.append(piece);
      line = pending_;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    emit(line, sink);
    pending_.clear();
  }
}

void LineReader::finish(const Sink& sink) {
  if (pending_.empty()) return;
  // Without a line feed there is no line end to strip: a lone trailing CR stays part of the text.
  std::string last;
  last.swap(pending_);
  emit(last, sink);
}

}  // namespace vy
