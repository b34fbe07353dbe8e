#pragma once
// SharedText: an immutable text whose copies share one block (an atomic count and the characters,
// one allocation). Records that are copied wholesale and read on many threads (graph snapshots,
// the map layout, deltas) keep their texts in it, so a copy costs a count increment and the many
// records naming one file share one block of its path. Texts that live for the whole program
// (kind labels) are referred to without a block at all. Reads like a std::string_view.

#include <atomic>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vy {

class SharedText {
 public:
  SharedText() = default;
  // Copies the characters into a new block (none for an empty text).
  SharedText(std::string_view text);  // NOLINT(google-explicit-constructor): reads as a text
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}         // NOLINT
  // A text that outlives every copy (a literal, a static table entry): no block, no count.
  static SharedText of_static(std::string_view text) {
    SharedText out;
    out.data_ = text.data();
    out.size_ = text.size();
    return out;
  }
  // A new block of `size` characters that `fill(char*)` writes once, before any copy exists.
  template <class Fill>
  static SharedText filled(std::size_t size, Fill&& fill) {
    SharedText out = allocate(size);
    if (size > 0) fill(const_cast<char*>(out.data_));
    return out;
  }

  SharedText(const SharedText& other) noexcept
      : data_(other.data_), size_(other.size_), block_(other.block_) {
    if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept
      : data_(std::exchange(other.data_, "")),
        size_(std::exchange(other.size_, 0)),
        block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(const SharedText& other) noexcept {
    SharedText copy(other);
    swap(copy);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~SharedText() { release(); }

  void swap(SharedText& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(block_, other.block_);
  }

  // The characters [offset, offset + size) of this text, sharing its block.
  SharedText slice(std::size_t offset, std::size_t size) const {
    SharedText out(*this);
    out.data_ += offset;
    out.size_ = size;
    return out;
  }

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }  // NOLINT(google-explicit-constructor)
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }
  // These very characters (the same address and length), reading none of them. A text kept alive
  // by its holder is never freed, so an address it holds is its own.
  bool same_slice(const SharedText& other) const {
    return data_ == other.data_ && size_ == other.size_;
  }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) {
    return a.view() <=> b;
  }

 private:
  struct Block {
    std::atomic<std::size_t> refs{1};
    // The characters follow the block in the same allocation.
  };
  static SharedText allocate(std::size_t size);
  void release() noexcept;

  const char* data_ = "";
  std::size_t size_ = 0;
  Block* block_ = nullptr;
};

// The same bytes; at once when both views are of one text.
inline bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

inline std::string operator+(std::string a, const SharedText& b) {
  a += b.view();
  return a;
}
inline std::string operator+(const SharedText& a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out += a.view();
  out += b;
  return out;
}

}  // namespace vy
