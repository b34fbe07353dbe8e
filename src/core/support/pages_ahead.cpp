#include "core/support/pages_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace vy {

std::size_t page_size() noexcept {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

bool map_pages_ahead(const void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = begin / page_size() * page_size();
  return ::madvise(reinterpret_cast<void*>(first), begin + size - first, MADV_POPULATE_WRITE) == 0;
}

void touch_pages_ahead(void* data, std::size_t size) noexcept {
  if (data == nullptr) return;
  (void)map_pages_ahead(data, size);
  auto* bytes = static_cast<unsigned char*>(data);
  for (std::size_t at = 0; at < size; at += page_size()) {
    std::atomic_ref<unsigned char>(bytes[at]).fetch_or(0, std::memory_order_relaxed);
  }
}

void* take_heap_block(std::size_t size) {
#if defined(__GLIBC__)
  // glibc maps a block above its threshold apart, and on freeing such a block raises the threshold
  // to that block's size (and the free heap it keeps to twice that), as it would after any large
  // block freed: after a block a little larger than this one, this one comes from the heap. (The
  // volatile keeps a compiler from dropping an allocation that is freed unused.)
  void* volatile larger = std::malloc(size + size / 8);
  std::free(larger);
#endif
  return std::malloc(size);
}

void warm_and_free_heap_block(void* block, std::size_t size) noexcept {
  touch_pages_ahead(block, size);
  std::free(block);
}

}  // namespace vy
