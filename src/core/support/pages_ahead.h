#pragma once
// Memory mapped ahead of its first use. In a virtual machine the first write to a page of fresh
// memory can cost tens of microseconds: the guest's page fault, then the machine's own. A thread
// that waits for nothing can take that cost ahead of one that must not wait.

#include <cstddef>

namespace vy {

// Has the kernel map the pages that hold `size` bytes at `data`, writable, in one call rather than
// a fault each (seen: half the cost of faulting them in one by one). Mapping a page leaves its
// bytes as they are, so this may run while other threads use the memory. False where the kernel
// does not (an older one, or memory not all mapped): the first write maps each page then, as it
// would have anyway. The machine's own fault still comes at each page's first use.
bool map_pages_ahead(const void* data, std::size_t size) noexcept;

// map_pages_ahead, then a write to each page that leaves its bytes as they are (an or of zero),
// which takes the machine's own fault too. Nothing else may write to the memory meanwhile.
void touch_pages_ahead(void* data, std::size_t size) noexcept;

// The size of a page of memory.
std::size_t page_size() noexcept;

// A block of `size` bytes of the calling thread's heap, to be handed to another thread for
// warm_and_free_heap_block: the calling thread's allocations after that reuse its memory, already
// mapped, instead of heap fresh from the kernel. It is taken from the heap even where the
// allocator would map a block of its size apart (and unmap it when freed): the allocator is left
// as it would be after a somewhat larger block was allocated and freed. Null when out of memory.
void* take_heap_block(std::size_t size);

// Touches the block's pages (touch_pages_ahead), then frees it.
void warm_and_free_heap_block(void* block, std::size_t size) noexcept;

}  // namespace vy
