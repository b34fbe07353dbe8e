#pragma once
// The texts the Local changes panel diffs in place of a document's whole saved and current texts:
// each line as far as a row shows it. A line longer than that keeps its first
// kRowShownBytes + 1 bytes (what a row's cut reads) followed by a mark that stands for its whole
// content: the same mark for equal lines, another for lines that differ. Their line diff has the
// rows of the whole texts' diff, in the same order, kinds and numbers, and each row shows the
// same text, while a line of megabytes costs a few kilobytes instead of two copies of itself.
//
//   RowTexts texts(saved.size(), text.size(), common_head, common_tail);
//   texts.add(TextSide::Saved, piece);      // each side's bytes in order, in pieces of any size
//   texts.add(TextSide::Current, piece);
//   if (texts.mark_long_lines(same_bytes) == RowTexts::Marked::Done) diff(texts.saved(),
//   texts.text());
//
// Long lines of the same length are told apart by comparing their bytes where they are
// (`SameBytes`), except for the pairs known equal: a line wholly inside the bytes both texts share
// from the start, or from the end, is the line at the same place in the other text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy::app {

// A row shows at most this many bytes of its line, then "…".
inline constexpr std::size_t kRowShownBytes = 2000;

enum class TextSide : std::uint8_t { Saved = 0, Current = 1 };

// Whether the `length` bytes at offset `a` of side `a_side` equal those at `b` of `b_side`; nullopt
// when they can no longer be read (the texts moved on, or the work was stopped).
using SameBytes = std::function<std::optional<bool>(TextSide a_side, std::size_t a, TextSide b_side,
                                                    std::size_t b, std::size_t length)>;

class RowTexts {
 public:
  // The sides' sizes, and how many bytes they are known to share from the start (`head`) and
  // from the end (`tail`); 0 when nothing is known.
  RowTexts(std::size_t saved_size, std::size_t text_size, std::size_t head, std::size_t tail);

  // The next bytes of `side`, in order; a side is read whole once `read(side)` is its size.
  void add(TextSide side, std::string_view bytes);
  std::size_t read(TextSide side) const { return scans_[index(side)].at; }

  enum class Marked : std::uint8_t {
    Done,       // saved() and text() are ready to be diffed
    Moved,      // `same` could not read the texts: they moved on
    TooCostly,  // telling the long lines apart would compare more bytes than both texts hold
  };
  // Gives every long line its mark, once both sides are read whole.
  Marked mark_long_lines(const SameBytes& same);

  std::string& saved() { return scans_[0].out; }
  std::string& text() { return scans_[1].out; }

 private:
  struct LongLine {
    TextSide side;
    std::size_t start;    // offset of its first byte in its text
    std::size_t length;   // its bytes without the line break
    std::size_t mark_at;  // offset of its mark in the side's out
    bool in_head;         // wholly (with its LF) inside the shared start
    bool in_tail;         // wholly (with the LF before it) inside the shared end
    std::uint32_t mark = 0;
  };
  struct Scan {
    std::size_t size = 0;
    std::string out;
    std::size_t at = 0;          // bytes read
    std::size_t line_start = 0;  // offset of the current line
    std::size_t line_out = 0;    // out's size when the current line started
    std::size_t raw = 0;         // bytes of the current line before its LF, read so far
    char last = 0;               // the last of them
  };

  static std::size_t index(TextSide side) { return static_cast<std::size_t>(side); }
  void end_line(TextSide side, bool ended_by_lf);
  // The line `known` is equal to `line` by place, when it is its counterpart in the other text.
  bool known_equal(const LongLine& line, const LongLine& known) const;

  Scan scans_[2];
  std::size_t head_;
  std::size_t tail_;
  std::vector<LongLine> long_lines_;
};

// The text a row shows, taken from `text`: a long line (minified code) only as far as any panel
// shows, cut at a character and ended with "…", so a key in a line of megabytes shapes and lays
// out a few thousand characters instead of the whole line.
std::string row_shown_text(std::string& text);

// The row texts of two whole texts held in memory (their long lines compared in place).
std::pair<std::string, std::string> row_texts_of(std::string_view saved, std::string_view text,
                                                 std::size_t head, std::size_t tail);

}  // namespace vy::app
