#include "core/process/line_reader.h"

#include <cstdint>
#include <cstring>

#include "core/process/char_count.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

// Output is nearly always ASCII; checking eight bytes at a time keeps the common case off the
// decoder.
bool is_ascii(std::string_view bytes) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const char* p = bytes.data();
  size_t n = bytes.size();
  // 32 bytes per branch: the compiler turns the four loads and ORs into vector code.
  while (n >= 32) {
    uint64_t words[4];
    std::memcpy(words, p, 32);
    if ((words[0] | words[1] | words[2] | words[3]) & kHigh) return false;
    p += 32;
    n -= 32;
  }
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & kHigh) return false;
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

// Length of a well-formed but unfinished multi-byte sequence at the end of `bytes` (0 to 3): those
// bytes wait for the next chunk, so a character split between reads decodes whole.
size_t unfinished_tail(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[n - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    if (byte < 0xC2 || byte > 0xF4) return 0;
    const DecodedChar decoded = decode_utf8_at(bytes, n - back);
    return !decoded.valid && decoded.length == back ? back : 0;
  }
  return 0;
}

}  // namespace

void LineReader::emit(std::string_view raw, bool ascii, const Sink& sink) {
  if (ascii || is_ascii(raw) || is_valid_utf8(raw)) {
    sink(raw);
    return;
  }
  decoded_ = decode_utf8_lossy(raw);
  sink(decoded_);
}

void LineReader::keep_newest(size_t chars) {
  if (pending_chars_ <= chars) return;
  const size_t drop = pending_chars_ - chars;
  pending_.erase(0, utf8_prefix_bytes(pending_, drop));
  pending_chars_ = chars;
  dropped_chars_ += drop;
}

void LineReader::append_partial(std::string_view raw) {
  std::string_view data = raw;
  if (!carry_.empty()) {
    scratch_.assign(carry_);
    scratch_.append(raw);
    data = scratch_;
  }
  const size_t hold = unfinished_tail(data);
  const std::string_view body = data.substr(0, data.size() - hold);
  const size_t before = pending_.size();
  // Decoding piece by piece gives the same text as decoding the whole line: every piece ends before
  // a byte that no earlier sequence can take in.
  if (is_ascii(body) || is_valid_utf8(body)) {
    pending_.append(body);
  } else {
    pending_.append(decode_utf8_lossy(body));
  }
  pending_chars_ += count_utf8_chars(std::string_view(pending_).substr(before));
  carry_.assign(data.substr(data.size() - hold));
  // One character more than the cap: a CR at the end may still turn out to be part of the line end.
  // Trimming only past twice that keeps the cost per byte constant.
  const size_t keep = max_chars_ < SIZE_MAX ? max_chars_ + 1 : SIZE_MAX;
  if (pending_chars_ / 2 > keep) keep_newest(keep);
}

void LineReader::end_line(bool strip_cr, const Sink& sink) {
  if (!carry_.empty()) {
    append_utf8(pending_, U'\uFFFD');  // the sequence was cut off by the line end
    ++pending_chars_;
    carry_.clear();
  } else if (strip_cr && !pending_.empty() && pending_.back() == '\r') {
    pending_.pop_back();
    --pending_chars_;
  }
  keep_newest(max_chars_);
  sink(pending_);
  pending_.clear();
  pending_chars_ = 0;
}

void LineReader::feed(std::string_view bytes, const Sink& sink) {
  // One check of the whole chunk spares one per line in the common case.
  const bool chunk_ascii = is_ascii(bytes);
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      append_partial(bytes);
      return;
    }
    size_t end = static_cast<const char*>(found) - bytes.data();
    std::string_view piece = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    // A whole line within one chunk goes out without a copy; it has no more characters than bytes.
    if (pending_.empty() && carry_.empty() && piece.size() <= max_chars_) {
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      emit(piece, chunk_ascii, sink);
      continue;
    }
    append_partial(piece);
    end_line(true, sink);
  }
}

void LineReader::finish(const Sink& sink) {
  if (pending_.empty() && carry_.empty()) return;
  // Without a line feed there is no line end to strip: a lone trailing CR stays part of the text.
  end_line(false, sink);
}

}  // namespace vy
