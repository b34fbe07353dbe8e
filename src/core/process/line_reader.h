#pragma once
// Splits a byte stream into lines: a line ends at LF, and a CR right before the LF is removed too.
// Each line is decoded lossily as UTF-8 (invalid bytes become U+FFFD). A last line without a line
// end is delivered by finish().
//
// Memory stays bounded whatever the stream: a line longer than `max_line_chars` characters is
// delivered as its newest `max_line_chars` characters (exactly what a capture of that many
// characters keeps of it), and the reader holds no more than about twice that of a partial line,
// plus one incomplete UTF-8 sequence. The characters cut off are counted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vy {

class LineReader {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // The output cap of a captured stream.
  static constexpr size_t kDefaultMaxLineChars = 120'000;

  explicit LineReader(size_t max_line_chars = kDefaultMaxLineChars) : max_chars_(max_line_chars) {}

  // Feeds the next chunk of bytes; calls sink for every completed line.
  void feed(std::string_view bytes, const Sink& sink);
  // End of stream: delivers the pending partial line, if any.
  void finish(const Sink& sink);

  // Characters cut from the front of over-long lines so far.
  std::uint64_t dropped_chars() const { return dropped_chars_; }

 private:
  // `ascii`: the caller already knows the bytes are ASCII.
  void emit(std::string_view raw, bool ascii, const Sink& sink);
  void append_partial(std::string_view raw);
  void end_line(bool strip_cr, const Sink& sink);
  void keep_newest(size_t chars);

  size_t max_chars_;
  // The partial line so far, already decoded (valid UTF-8), and its character count.
  std::string pending_;
  size_t pending_chars_ = 0;
  // Bytes at the end of the input that begin a multi-byte sequence still waiting for the rest.
  std::string carry_;
  std::string scratch_;
  std::string decoded_;
  std::uint64_t dropped_chars_ = 0;
};

}  // namespace vy
