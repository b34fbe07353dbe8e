// A vector that keeps its first N items inside itself: element trees hold thousands of short lists
// (a box's one or two children) that are made and dropped every frame, and these need no
// allocation. Items inside the object move with it; pointers to them do not survive a move.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vy::ui {

// Items live in the object's own bytes until more than N are needed, then all of them move to one
// heap block. data_ points at whichever storage is in use, so reads and appends need no branch on
// it, and is_inline() tells whether there is a block to free. Growth goes through grow(); moves go
// through take(), which needs an empty inline target, so move assignment calls release() first.
template <class T, std::size_t N>
class SmallVector {
  // Growth doubles the capacity, which would stay at 0 if it started there.
  static_assert(N > 0);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() = default;
  SmallVector(std::initializer_list<T> items) { *this = items; }
  SmallVector& operator=(std::initializer_list<T> items) {
    clear();
    reserve(items.size());
    for (const T& v : items) push_back(v);
    return *this;
  }
  SmallVector(SmallVector&& o) noexcept { take(std::move(o)); }
  SmallVector(const SmallVector& o) requires std::is_copy_constructible_v<T> {
    reserve(o.size_);
    for (const T& v : o) push_back(v);
  }
  SmallVector& operator=(SmallVector&& o) noexcept {
    if (this != &o) {
      release();
      take(std::move(o));
    }
    return *this;
  }
  SmallVector& operator=(const SmallVector& o) requires std::is_copy_constructible_v<T> {
    if (this != &o) {
      // Destroys the old items but keeps the storage, so a heap block that is large enough is
      // reused.
      clear();
      reserve(o.size_);
      for (const T& v : o) push_back(v);
    }
    return *this;
  }
  ~SmallVector() { release(); }

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // Taken by value, so pushing an item of this same vector works: the copy exists before growth
  // moves the storage.
  void push_back(T v) { emplace_back(std::move(v)); }
  template <class... A>
  T& emplace_back(A&&... args) {
    // With N = 2 the third item finds size 2 and capacity 2, and moves everything to a block of 4.
    if (size_ == capacity_) grow(capacity_ * 2);
    T* at = ::new (static_cast<void*>(data_ + size_)) T(std::forward<A>(args)...);
    ++size_;
    return *at;
  }
  void clear() {
    std::destroy_n(data_, size_);
    size_ = 0;
  }
  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }

 private:
  T* inline_data() { return std::launder(reinterpret_cast<T*>(inline_)); }
  bool is_inline() const { return data_ == reinterpret_cast<const T*>(inline_); }

  // n must be at least size_. Pointers, references and iterators to the items end here.
  void grow(std::size_t n) {
    T* bigger = std::allocator<T>().allocate(n);
    std::uninitialized_move_n(data_, size_, bigger);
    std::destroy_n(data_, size_);
    // Must run before data_ and capacity_ change: deallocate needs the old block with the count it
    // was allocated with.
    if (!is_inline()) std::allocator<T>().deallocate(data_, capacity_);
    data_ = bigger;
    capacity_ = n;
  }
  void release() {
    clear();
    if (!is_inline()) std::allocator<T>().deallocate(data_, capacity_);
    // Back to the empty inline state, which take() relies on and which makes a second release()
    // harmless.
    data_ = inline_data();
    capacity_ = N;
  }
  // Into an empty vector with inline storage.
  void take(SmallVector&& o) {
    // Inline items cannot be handed over by pointer, so each is moved across; a heap block just
    // changes owner.
    if (o.is_inline()) {
      std::uninitialized_move_n(o.data_, o.size_, data_);
      size_ = o.size_;
      o.clear();
      return;
    }
    data_ = o.data_;
    size_ = o.size_;
    capacity_ = o.capacity_;
    // Without this both vectors would free the same block.
    o.data_ = o.inline_data();
    o.size_ = 0;
    o.capacity_ = N;
  }

  // Raw bytes, so no T is constructed until it is added and T needs no default constructor.
  alignas(T) std::byte inline_[N * sizeof(T)];
  T* data_ = inline_data();
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace vy::ui
