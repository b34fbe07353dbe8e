// Recycled element blocks. Blocks are grouped by size (64-byte steps up to 2 KiB); each thread
// keeps a bounded list of free blocks per size, and what goes beyond the bound, or is larger, or
// over-aligned, goes to the global allocator. A block freed on another thread joins that thread's
// list: blocks are plain global allocations, so any thread may hand them on. Under the address
// sanitizer every block goes to the global allocator, so a use after free is still reported.
#include <new>

#include "ui/element.h"

#if defined(__SANITIZE_ADDRESS__)
#define VY_ELEMENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VY_ELEMENT_POOL 0
#endif
#endif
#ifndef VY_ELEMENT_POOL
#define VY_ELEMENT_POOL 1
#endif

namespace vy::ui {
namespace {

#if VY_ELEMENT_POOL
constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 32;          // up to 2 KiB
constexpr std::size_t kKeptBytes = 4u << 20;  // per size class and thread

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  FreeBlock* free[kClasses] = {};
  std::size_t count[kClasses] = {};
  bool alive = true;  // elements dropped after the thread's pool went use the global allocator
  ~Pool() {
    alive = false;
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = free[c]) {
        free[c] = b->next;
        ::operator delete(b);
      }
      count[c] = 0;
    }
  }
};

thread_local Pool pool;

std::size_t size_class(std::size_t size) {
  return (size + kStep - 1) / kStep - 1;
}
#endif

}  // namespace

void* Element::operator new(std::size_t size) {
#if VY_ELEMENT_POOL
  const std::size_t c = size_class(size);
  if (c < kClasses) {
    if (FreeBlock* b = pool.free[c]) {
      pool.free[c] = b->next;
      --pool.count[c];
      return b;
    }
    return ::operator new((c + 1) * kStep);
  }
#endif
  return ::operator new(size);
}

void Element::operator delete(void* p, std::size_t size) {
  if (!p) return;
#if VY_ELEMENT_POOL
  const std::size_t c = size_class(size);
  if (c < kClasses) {
    if (pool.alive && pool.count[c] < kKeptBytes / ((c + 1) * kStep)) {
      pool.free[c] = new (p) FreeBlock{pool.free[c]};
      ++pool.count[c];
    } else {
      ::operator delete(p);
    }
    return;
  }
#endif
  ::operator delete(p, size);
}

void* Element::operator new(std::size_t size, std::align_val_t align) {
  return ::operator new(size, align);
}

void Element::operator delete(void* p, std::size_t size, std::align_val_t align) {
  ::operator delete(p, size, align);
}

}  // namespace vy::ui
