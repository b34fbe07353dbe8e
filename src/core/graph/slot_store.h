#pragma once
// Slots in fixed chunks: appending never moves the slots already there (a growing vector would
// move every node with its strings, and touch twice the memory, on each doubling).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vy {

template <class T>
class SlotStore {
 public:
  SlotStore() = default;
  SlotStore(const SlotStore&) = delete;
  SlotStore& operator=(const SlotStore&) = delete;
  SlotStore(SlotStore&&) noexcept = default;
  SlotStore& operator=(SlotStore&&) noexcept = default;

  size_t size() const { return size_; }
  T& operator[](size_t index) { return chunks_[index >> kShift][index & kMask]; }
  const T& operator[](size_t index) const { return chunks_[index >> kShift][index & kMask]; }

  T& emplace_back() {
    if ((size_ >> kShift) == chunks_.size()) chunks_.push_back(std::make_unique<T[]>(kChunk));
    return (*this)[size_++];
  }

 private:
  static constexpr size_t kShift = 12;
  static constexpr size_t kChunk = size_t{1} << kShift;
  static constexpr size_t kMask = kChunk - 1;
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};

}  // namespace vy
