#include "core/support/gap_text.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <utility>

namespace vy {

namespace {

// The spare room a text of `size` bytes is given: none for a short one, a share of a long one. A
// long text gets it as it comes in, so its first keystroke does not copy it whole to grow.
std::size_t spare_room(std::size_t size) {
  constexpr std::size_t kLong = 16 * 1024;
  return size < kLong ? 0 : std::max(kLong, size / 16);
}

}  // namespace

GapText::GapText(std::string text) : bytes_(std::move(text)), size_(bytes_.size()) {
  if (bytes_.capacity() < size_ + spare_room(size_)) bytes_.reserve(size_ + spare_room(size_));
}

GapText::GapText(std::string_view text) : size_(text.size()) {
  bytes_.reserve(size_ + spare_room(size_));
  bytes_.assign(text);
}

GapText::GapText(const GapText& other) : size_(other.size_) {
  // From the pieces: a copy of a text with a gap open leaves the other without a copy of its own.
  bytes_.reserve(size_ + spare_room(size_));
  for (const std::string_view piece : other.pieces()) bytes_.append(piece);
}

GapText::GapText(GapText&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      gap_(std::exchange(other.gap_, 0)),
      gap_size_(std::exchange(other.gap_size_, 0)),
      size_(std::exchange(other.size_, 0)),
      moved_(std::exchange(other.moved_, 0)),
      copy_(std::move(other.copy_)),
      copy_made_(other.copy_made_.exchange(false)) {
  other.bytes_.clear();
  other.copy_.clear();
}

GapText& GapText::operator=(const GapText& other) {
  if (this != &other) *this = GapText(other);
  return *this;
}

GapText& GapText::operator=(GapText&& other) noexcept {
  if (this == &other) return *this;
  bytes_ = std::move(other.bytes_);
  gap_ = std::exchange(other.gap_, 0);
  gap_size_ = std::exchange(other.gap_size_, 0);
  size_ = std::exchange(other.size_, 0);
  moved_ = std::exchange(other.moved_, 0);
  copy_ = std::move(other.copy_);
  copy_made_.store(other.copy_made_.exchange(false));
  other.bytes_.clear();
  other.copy_.clear();
  return *this;
}

std::string_view GapText::view(std::size_t pos, std::size_t count, std::string& scratch) const {
  pos = std::min(pos, size_);
  count = std::min(count, size_ - pos);
  const std::size_t end = pos + count;
  if (gap_size_ == 0 || end <= gap_) return {bytes_.data() + pos, count};
  if (pos >= gap_) return {bytes_.data() + pos + gap_size_, count};
  scratch.assign(bytes_.data() + pos, gap_ - pos);
  scratch.append(bytes_.data() + gap_ + gap_size_, end - gap_);
  return scratch;
}

std::array<std::string_view, 2> GapText::pieces() const {
  if (gap_size_ == 0) return {std::string_view(bytes_), std::string_view()};
  return {std::string_view(bytes_.data(), gap_),
          std::string_view(bytes_.data() + gap_ + gap_size_, size_ - gap_)};
}

std::string GapText::substr(std::size_t pos, std::size_t count) const {
  std::string scratch;
  const std::string_view part = view(pos, count, scratch);
  if (part.data() == scratch.data()) return scratch;
  return std::string(part);
}

std::size_t GapText::find(char c, std::size_t from) const {
  std::size_t at = 0;
  for (const std::string_view piece : pieces()) {
    if (from < at + piece.size()) {
      const std::size_t found = piece.find(c, from > at ? from - at : 0);
      if (found != std::string_view::npos) return at + found;
    }
    at += piece.size();
  }
  return std::string::npos;
}

const std::string& GapText::str() const {
  if (gap_size_ == 0) return bytes_;
  if (!copy_made_.load(std::memory_order_acquire)) {
    std::lock_guard lock(copying_);
    if (!copy_made_.load(std::memory_order_relaxed)) {
      copy_.reserve(size_);
      copy_.assign(bytes_, 0, gap_);
      copy_.append(bytes_, gap_ + gap_size_);
      copy_made_.store(true, std::memory_order_release);
    }
  }
  return copy_;
}

void GapText::drop_copy() {
  if (!copy_made_.load(std::memory_order_relaxed)) return;
  copy_ = std::string();
  copy_made_.store(false, std::memory_order_relaxed);
}

void GapText::move_gap_to(std::size_t pos) {
  char* data = bytes_.data();
  if (pos < gap_) {
    std::memmove(data + pos + gap_size_, data + pos, gap_ - pos);
    moved_ += gap_ - pos;
  } else if (pos > gap_) {
    std::memmove(data + gap_, data + gap_ + gap_size_, pos - gap_);
    moved_ += pos - gap_;
  }
  gap_ = pos;
}

void GapText::reserve_for(std::size_t bytes) {
  // Storage grows by a share of what it holds, so the copy a growth makes is paid for by the many
  // edits before the next one, however long the text.
  if (bytes <= bytes_.capacity()) return;
  moved_ += bytes_.size();
  bytes_.reserve(std::max(bytes, bytes_.capacity() / 2 * 3));
}

void GapText::replace(std::size_t pos, std::size_t count, std::string_view text) {
  // A text read from this one (a view of its bytes or of its copy) would move or go away below.
  const auto within = [&](const std::string& storage) {
    return !text.empty() && std::less_equal<>()(storage.data(), text.data()) &&
           std::less<>()(text.data(), storage.data() + storage.size());
  };
  if (within(bytes_) || within(copy_)) {
    const std::string own(text);
    replace(pos, count, own);
    return;
  }
  drop_copy();
  pos = std::min(pos, size_);
  count = std::min(count, size_ - pos);
  if (gap_size_ == 0 && size_ - pos - count < kGapFrom) {
    // Few bytes follow the edit: they move, and the storage's spare room past the end takes the
    // growth.
    reserve_for(size_ - count + text.size());
    moved_ += size_ - pos - count;
    bytes_.replace(pos, count, text);
    size_ = bytes_.size();
    return;
  }
  if (gap_size_ == 0) {
    gap_ = pos;
  } else {
    move_gap_to(pos);
  }
  // The replaced bytes join the gap; the text goes at its start.
  gap_size_ += count;
  if (gap_size_ < text.size()) {
    // A new or refilled gap is a share of the text, so the bytes after it move once per many
    // edits, not once per few kilobytes typed.
    const std::size_t grow = text.size() - gap_size_ + std::max(kGapBytes, spare_room(size_));
    reserve_for(bytes_.size() + grow);
    moved_ += bytes_.size() - gap_;
    bytes_.insert(gap_, grow, '\0');
    gap_size_ += grow;
  }
  if (!text.empty()) std::memcpy(bytes_.data() + gap_, text.data(), text.size());
  gap_ += text.size();
  gap_size_ -= text.size();
  size_ = size_ - count + text.size();
  // A gap at the very end becomes the spare room of a text in one piece: shortening the string
  // keeps its storage, so nothing is copied.
  if (gap_ == size_) {
    bytes_.resize(size_);
    gap_size_ = 0;
  }
}

namespace {

// Whether two texts given as pieces in order hold the same bytes (their sizes are equal).
bool same_bytes(const std::array<std::string_view, 2>& a,
                const std::array<std::string_view, 2>& b) {
  std::size_t i = 0, j = 0, at_a = 0, at_b = 0;
  while (i < 2 && j < 2) {
    if (at_a == a[i].size()) {
      ++i;
      at_a = 0;
      continue;
    }
    if (at_b == b[j].size()) {
      ++j;
      at_b = 0;
      continue;
    }
    const std::size_t n = std::min(a[i].size() - at_a, b[j].size() - at_b);
    if (std::memcmp(a[i].data() + at_a, b[j].data() + at_b, n) != 0) return false;
    at_a += n;
    at_b += n;
  }
  return true;
}

}  // namespace

bool operator==(const GapText& a, const GapText& b) {
  return a.size() == b.size() && same_bytes(a.pieces(), b.pieces());
}

bool operator==(const GapText& a, std::string_view b) {
  return a.size() == b.size() && same_bytes(a.pieces(), {b, std::string_view()});
}

std::ostream& operator<<(std::ostream& out, const GapText& text) {
  for (const std::string_view piece : text.pieces()) out << piece;
  return out;
}

}  // namespace vy
