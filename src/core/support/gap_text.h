#pragma once
// GapText: a text edited where it was last edited without moving what follows. A long text keeps
// a gap of free bytes at its last edit, so a run of edits in one place (typing) moves only the
// bytes between one edit and the next instead of every byte after the edit; a short text, or an
// edit near the end, is edited in place as a std::string would be.
//
// Reads that look at a few bytes (at, view, substr) read around the gap. str() gives the whole
// text in one piece: at once while no gap is open, else from a copy made once per change of the
// text, so it is the read to avoid for a long text that is being edited. Several threads may read
// one GapText at once (str() included); an edit needs it to itself, as a std::string would.

#include <array>
#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace vy {

class GapText {
 public:
  GapText() = default;
  GapText(std::string text);       // NOLINT(google-explicit-constructor): reads as a text
  GapText(std::string_view text);  // NOLINT(google-explicit-constructor)
  GapText(const char* text) : GapText(std::string_view(text)) {}  // NOLINT
  GapText(const GapText& other);
  GapText(GapText&& other) noexcept;
  GapText& operator=(const GapText& other);
  GapText& operator=(GapText&& other) noexcept;
  ~GapText() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](std::size_t i) const { return i < gap_ ? bytes_[i] : bytes_[i + gap_size_]; }

  // Bytes [pos, pos + count) (clamped to the text): a view of the storage when they lie on one
  // side of the gap, else of `scratch`, which they are copied into. Valid until the next edit (or
  // the next use of `scratch`).
  std::string_view view(std::size_t pos, std::size_t count, std::string& scratch) const;
  // The text before the gap and the text after it: together, in order, the whole text.
  std::array<std::string_view, 2> pieces() const;
  std::string substr(std::size_t pos, std::size_t count = std::string::npos) const;
  // The offset of the first `c` at or after `from`, npos when there is none.
  std::size_t find(char c, std::size_t from = 0) const;

  // The whole text in one piece, valid until the next edit.
  const std::string& str() const;
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)

  // Bytes [pos, pos + count) (clamped) become `text`.
  void replace(std::size_t pos, std::size_t count, std::string_view text);

  // Whether the text lies in one piece now, so str() costs nothing, and whether str() has copied
  // it since its last edit (tests and benchmarks).
  bool contiguous() const { return gap_size_ == 0; }
  bool copied() const { return copy_made_.load(std::memory_order_acquire); }
  // How many bytes the edits have moved or copied within the storage so far (tests).
  std::size_t moved_bytes() const { return moved_; }

  friend bool operator==(const GapText& a, const GapText& b);
  friend bool operator==(const GapText& a, std::string_view b);
  friend bool operator==(const GapText& a, const std::string& b) {
    return a == std::string_view(b);
  }
  friend bool operator==(const GapText& a, const char* b) { return a == std::string_view(b); }

 private:
  // Gaps open only where more bytes than this would move; a new gap has this many free bytes.
  static constexpr std::size_t kGapFrom = 16 * 1024;
  static constexpr std::size_t kGapBytes = 16 * 1024;

  void move_gap_to(std::size_t pos);
  // Room for `bytes` bytes of storage, grown by a share of it when it lacks them.
  void reserve_for(std::size_t bytes);
  void drop_copy();

  // The text before the gap, gap_size_ free bytes, then the text after the gap.
  std::string bytes_;
  std::size_t gap_ = 0;  // where the gap starts, a text offset
  std::size_t gap_size_ = 0;
  std::size_t size_ = 0;
  std::size_t moved_ = 0;
  // The whole text in one piece while a gap is open, made by the first str() after an edit.
  mutable std::string copy_;
  mutable std::atomic<bool> copy_made_{false};
  mutable std::mutex copying_;
};

std::ostream& operator<<(std::ostream& out, const GapText& text);

}  // namespace vy
