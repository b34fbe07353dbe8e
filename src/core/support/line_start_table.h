#pragma once
// The line starts of a text kept in step with its edits. An edit replaces the starts it touched
// and moves every later one by its change in length; that move is held back as one pending shift
// and settled only over the starts between one edit and the next, so typing in a long text costs
// the distance between edits, not the number of lines. LineStarts reads a table, or a plain list
// of starts, without copying either.

#include <cstddef>
#include <span>
#include <vector>

namespace vy {

// A read-only view of sorted offsets whose entries from `shift_from` on are stored without a
// shift (added modulo 2^64, so a negative shift wraps). Valid while what it views is unchanged.
class LineStarts {
 public:
  LineStarts() = default;
  LineStarts(std::span<const std::size_t> starts)  // NOLINT(google-explicit-constructor)
      : data_(starts.data()), size_(starts.size()), shift_from_(starts.size()) {}
  LineStarts(const std::vector<std::size_t>& starts)  // NOLINT(google-explicit-constructor)
      : LineStarts(std::span<const std::size_t>(starts)) {}
  LineStarts(const std::size_t* data, std::size_t size, std::size_t shift_from, std::size_t shift)
      : data_(data), size_(size), shift_from_(shift_from), shift_(shift) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t operator[](std::size_t i) const {
    return i < shift_from_ ? data_[i] : data_[i] + shift_;
  }
  std::size_t back() const { return (*this)[size_ - 1]; }
  // The first `count` entries.
  LineStarts first(std::size_t count) const {
    return {data_, count < size_ ? count : size_, shift_from_, shift_};
  }
  // The index of the first entry greater than `offset` (size() when none is).
  std::size_t upper_bound(std::size_t offset) const;
  // The index of the first entry not less than `offset` (size() when none is).
  std::size_t lower_bound(std::size_t offset) const;

  std::vector<std::size_t> to_vector() const;
  friend bool operator==(const LineStarts& a, const LineStarts& b);

 private:
  const std::size_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t shift_from_ = 0;
  std::size_t shift_ = 0;
};

class LineStartTable {
 public:
  LineStartTable() = default;
  explicit LineStartTable(std::vector<std::size_t> starts)
      : stored_(std::move(starts)), shift_from_(stored_.size()) {}

  LineStarts view() const { return {stored_.data(), stored_.size(), shift_from_, shift_}; }
  std::size_t size() const { return stored_.size(); }
  std::size_t operator[](std::size_t i) const { return view()[i]; }
  std::size_t upper_bound(std::size_t offset) const { return view().upper_bound(offset); }
  std::size_t lower_bound(std::size_t offset) const { return view().lower_bound(offset); }

  // Entries [first, last) become `replacement` (sorted, between the entries around them); every
  // later entry moves by `delta`, the edit's change in length added modulo 2^64.
  void replace(std::size_t first, std::size_t last, std::span<const std::size_t> replacement,
               std::size_t delta);

 private:
  std::vector<std::size_t> stored_;
  std::size_t shift_from_ = 0;  // entries from here on lack `shift_`
  std::size_t shift_ = 0;
};

}  // namespace vy
