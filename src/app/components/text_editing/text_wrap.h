#pragma once
// The text input's wrapping: a line breaks after its last white space, keeping that white space at
// its end (also a space that itself overflows); a word is broken between grapheme clusters only
// when its line holds no white space; a cluster wider than the width takes a line by itself. Line
// feed, carriage return and tab count as white space and never force a break.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vy::app {

// An element narrower than this wraps at this width, its lines running past its right edge.
inline constexpr float kMinimumWrapWidth = 48;

// Widths of pieces of the text being wrapped, in logical pixels.
class WrapMeasure {
 public:
  virtual ~WrapMeasure() = default;
  // The width of text[start, end) shaped by itself as one line: what decides a break.
  virtual float width(std::size_t start, std::size_t end) = 0;
  // An estimate of width(start, end) from a shaping that covers more than the piece (the piece's
  // x positions in it), when the measure has one. width() is then asked only where the estimate
  // comes within estimate_tolerance() of the wrap width; the tolerance must bound how far an
  // estimate can be from width() (kerning and ligatures across the piece's ends). Pieces are asked
  // for line by line, each line's from its start with growing ends.
  virtual std::optional<float> estimated_width(std::size_t /*start*/, std::size_t /*end*/) {
    return std::nullopt;
  }
  virtual float estimate_tolerance() const { return 0; }
};

// The starts of the display lines, byte offsets into the text; [0] for the empty text.
std::vector<std::size_t> wrap_line_starts(std::string_view text, float element_width,
                                          WrapMeasure& measure);

// The lines from `from` on, which must be a line's start (0, or a start wrap_line_starts gave),
// clusters worked out only as far as the lines reach. `known(start)` is asked of every later
// line start found: once it says the lines from there on are known already, the wrap stops and
// `known_from` holds that start. Used to wrap again only the lines an edit changed.
struct ResumedWrap {
  std::vector<std::size_t> starts;  // from `from` on ([from] for an empty rest)
  std::optional<std::size_t> known_from;
};
ResumedWrap wrap_line_starts_from(std::string_view text, float element_width, WrapMeasure& measure,
                                  std::size_t from,
                                  const std::function<bool(std::size_t)>& known = {});

}  // namespace vy::app
