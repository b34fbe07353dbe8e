#pragma once
// Splits a byte stream into lines: a line ends at LF, and a CR right before the LF is removed too.
// Each line is decoded lossily as UTF-8 (invalid bytes become U+FFFD). A last line without a line
// end is delivered by finish().

#include <functional>
#include <string>
#include <string_view>

namespace vy {

class LineReader {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Feeds the next chunk of bytes; calls sink for every completed line.
  void feed(std::string_view bytes, const Sink& sink);
  // End of stream: delivers the pending partial line, if any.
  void finish(const Sink& sink);

 private:
  void emit(std::string_view raw, const Sink& sink);

  std::string pending_;
  std::string decoded_;
};

}  // namespace vy
