// operator new and delete over malloc, counting the usable size of every block.

#include "counted_allocations.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

void* counted_new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
  // request asks for one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // The usable size can exceed the requested one. It is what counted_delete can read back from the
  // pointer alone, so the two sides cancel out.
  const long long held = g_held += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
  return p;
}

void counted_delete(void* p) {
  if (p == nullptr) return;
  // The size has to be read while the block is still allocated.
  g_held -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

namespace vy::bench {

long long allocated_bytes() {
  return g_held.load();
}

void reset_allocation_peak() {
  g_peak = g_held.load();
}

long long allocation_peak() {
  return g_peak.load();
}

}  // namespace vy::bench

void* operator new(std::size_t size) {
  return counted_new(size);
}
void* operator new[](std::size_t size) {
  return counted_new(size);
}
void operator delete(void* p) noexcept {
  counted_delete(p);
}
void operator delete[](void* p) noexcept {
  counted_delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  counted_delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_delete(p);
}
