/*
 * Allocates, fills and frees the counted blocks whose references the header's inline copies and
 * moves pass along.
 */
#include "core/support/shared_text.h"

#include <cstring>
#include <new>

namespace vy {

SharedText::SharedText(std::string_view text) {
  if (text.empty()) return;
  *this = allocate(text.size());
  std::memcpy(const_cast<char*>(data_), text.data(), text.size());
}

SharedText SharedText::allocate(std::size_t size) {
  SharedText out;
  if (size == 0) return out;
  void* memory = ::operator new(sizeof(Block) + size);
  out.block_ = new (memory) Block;
  out.data_ = reinterpret_cast<const char*>(out.block_ + 1);
  out.size_ = size;
  return out;
}

void SharedText::release() noexcept {
  if (block_ == nullptr) return;
  // fetch_sub returns the count before the decrement, so 1 means the last holder; acquire-release
  // orders other holders' accesses before the delete.
  if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    ::operator delete(block_);
  }
  block_ = nullptr;
}

}  // namespace vy
