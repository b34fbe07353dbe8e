#include "core/support/pages_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace vy {
namespace {

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Fresh private memory of `pages` pages, none of them touched yet.
struct FreshMemory {
  explicit FreshMemory(std::size_t pages) : size(pages * kPage) {
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
  }
  ~FreshMemory() {
    if (data != nullptr) ::munmap(data, size);
  }
  FreshMemory(const FreshMemory&) = delete;
  FreshMemory& operator=(const FreshMemory&) = delete;

  std::size_t resident_pages() const {
    std::vector<unsigned char> resident(size / kPage);
    if (::mincore(data, size, resident.data()) != 0) return 0;
    std::size_t count = 0;
    for (unsigned char page : resident) count += page & 1;
    return count;
  }

  unsigned char* data = nullptr;
  std::size_t size;
};

// Whether the kernel has the call at all (asked of it directly, for one page).
bool kernel_maps_ahead() {
  FreshMemory probe(1);
  return probe.data != nullptr && ::madvise(probe.data, kPage, MADV_POPULATE_WRITE) == 0;
}

TEST(PagesAhead, MapsEveryPageOfTheRangeAndOnlyThose) {
  if (!kernel_maps_ahead()) GTEST_SKIP() << "this kernel cannot map pages ahead";
  FreshMemory memory(16);
  ASSERT_NE(memory.data, nullptr);
  ASSERT_EQ(memory.resident_pages(), 0u);
  // From the middle of page 3 to the middle of page 9: the pages holding those bytes are 3 to 9.
  EXPECT_TRUE(map_pages_ahead(memory.data + 3 * kPage + kPage / 2, 6 * kPage));
  std::vector<unsigned char> resident(16);
  ASSERT_EQ(::mincore(memory.data, memory.size, resident.data()), 0);
  for (std::size_t page = 0; page < resident.size(); ++page) {
    EXPECT_EQ(resident[page] & 1, page >= 3 && page <= 9 ? 1 : 0) << "page " << page;
  }
}

TEST(PagesAhead, LeavesTheBytesAsTheyWere) {
  // Memory in use, at an address inside a page, the way a painter's frame or a heap block is.
  std::vector<unsigned char> used(5 * kPage + 123);
  for (std::size_t i = 0; i < used.size(); ++i) used[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::vector<unsigned char> before = used;
  (void)map_pages_ahead(used.data() + 1, used.size() - 1);
  EXPECT_EQ(used, before);
  touch_pages_ahead(used.data() + 1, used.size() - 1);
  EXPECT_EQ(used, before);

  FreshMemory fresh(4);
  ASSERT_NE(fresh.data, nullptr);
  std::memset(fresh.data + kPage, 0x5a, kPage);  // one page written, the others never touched
  (void)map_pages_ahead(fresh.data, fresh.size);
  for (std::size_t i = 0; i < fresh.size; ++i) {
    ASSERT_EQ(fresh.data[i], i / kPage == 1 ? 0x5a : 0) << "byte " << i;
  }
}

TEST(PagesAhead, SaysNoForNothingAndForMemoryNotMapped) {
  FreshMemory memory(4);
  ASSERT_NE(memory.data, nullptr);
  unsigned char* gone = memory.data + 2 * kPage;
  ASSERT_EQ(::munmap(gone, 2 * kPage), 0);
  memory.size = 2 * kPage;  // the rest is ours to unmap

  EXPECT_FALSE(map_pages_ahead(nullptr, kPage));
  EXPECT_FALSE(map_pages_ahead(memory.data, 0));
  EXPECT_FALSE(map_pages_ahead(gone, kPage));
  // A range that runs past the mapped memory maps what it can and still says no.
  EXPECT_FALSE(map_pages_ahead(memory.data + kPage, 2 * kPage));
}

// Takes a block of this thread's heap, has another thread warm and free it, and counts how many of
// this thread's next allocations land in it.
std::size_t allocations_in_a_block_warmed_elsewhere() {
  // A megabyte: above the size glibc maps apart by default.
  const std::size_t size = std::size_t{1} << 20;
  auto* block = static_cast<unsigned char*>(take_heap_block(size));
  if (block == nullptr) return 0;
  std::memset(block, 1, size);  // all of it is the caller's until it is handed over
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  std::thread([block, size] { warm_and_free_heap_block(block, size); }).join();
  std::vector<void*> next;
  std::size_t inside = 0;
  for (int i = 0; i < 100; ++i) {
    next.push_back(std::malloc(3000));
    const auto at = reinterpret_cast<std::uintptr_t>(next.back());
    if (at >= begin && at < begin + size) ++inside;
  }
  for (void* p : next) std::free(p);
  return inside;
}

// In a process of its own, whose heap is as young as the program's at its start: in one that has
// run other tests, free memory left elsewhere in the heap is taken first.
TEST(PagesAhead, AHeapBlockWarmedOnAnotherThreadIsWhatThisThreadAllocatesNext) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator keeps no heap to reuse; its leak check sees that the block was freed.
  (void)allocations_in_a_block_warmed_elsewhere();
  GTEST_SKIP() << "the sanitizer's allocator reuses no freed block";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::size_t inside = allocations_in_a_block_warmed_elsewhere();
        std::fprintf(stderr, "%zu of 100 allocations in the block\n", inside);
        std::_Exit(inside >= 90 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace vy
