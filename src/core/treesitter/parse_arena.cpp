#include "core/treesitter/parse_arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <tree_sitter/api.h>

#if defined(__SANITIZE_ADDRESS__)
#define VY_PARSE_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VY_PARSE_ARENA_ASAN 1
#endif
#endif
#ifndef VY_PARSE_ARENA_ASAN
#define VY_PARSE_ARENA_ASAN 0
#endif
#if VY_PARSE_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace vy::ts {

namespace {

constexpr size_t kAlignment = 16;
// A block's requested size (so that growing it can copy it) and its size class (where freeing it
// puts it).
constexpr size_t kHeader = 16;
constexpr size_t kFirstChunk = size_t{256} << 10;
// What a thread keeps mapped between parses: most files' trees fit, and the few large ones map
// (and fault in) the rest afresh instead of every idle parsing thread holding its largest parse.
// Each parsing thread's kept pages are resident for the whole build, so they are kept few.
constexpr size_t kKeptBytes = size_t{1} << 20;
// What the threads' spare chunks hold at most, all threads together.
constexpr size_t kSpareBytes = size_t{6} << 20;

// Size classes: 16-byte steps up to 512 bytes (the subtrees and stack nodes), then four per power
// of two, so that a tree-sitter array doubling from eight elements of any size lands on a class and
// a class wastes at most a quarter of its block.
constexpr size_t kSmallLimit = 512;
constexpr size_t kSmallClasses = kSmallLimit / kAlignment;
constexpr size_t kSmallLimitLog2 = 9;

size_t round_up(size_t size, size_t to) {
  return (size + to - 1) / to * to;
}

constexpr size_t size_class_of(size_t size) {
  if (size <= kSmallLimit) return size == 0 ? 0 : (size - 1) / kAlignment;
  const size_t log2 = static_cast<size_t>(std::bit_width(size - 1)) - 1;  // 2^log2 < size
  const size_t quarter = size_t{1} << (log2 - 2);
  const size_t steps = ((size - (size_t{1} << log2)) + quarter - 1) / quarter;  // 1..4
  return kSmallClasses + (log2 - kSmallLimitLog2) * 4 + (steps - 1);
}

constexpr size_t class_capacity(size_t size_class) {
  if (size_class < kSmallClasses) return (size_class + 1) * kAlignment;
  const size_t above = size_class - kSmallClasses;
  const size_t log2 = kSmallLimitLog2 + above / 4;
  return (size_t{1} << log2) + (above % 4 + 1) * (size_t{1} << (log2 - 2));
}

constexpr size_t kLargestBlock = SIZE_MAX / 4;
constexpr size_t kSizeClasses = size_class_of(kLargestBlock) + 1;
static_assert(class_capacity(size_class_of(kSmallLimit + 1)) == kSmallLimit + kSmallLimit / 4);
static_assert(class_capacity(kSizeClasses - 1) >= kLargestBlock);

// The head of each size class's list of free blocks; a free block holds the next one's address.
using FreeLists = std::array<void*, kSizeClasses>;

[[noreturn]] void out_of_memory(size_t size) {
  std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes", size);
  std::abort();
}

// Under the address sanitizer, memory the arena does not hand out is poisoned, so that a use of a
// freed block or of a tree whose arena closed is reported as malloc's would be.
#if VY_PARSE_ARENA_ASAN
void poison(const void* at, size_t size) {
  ASAN_POISON_MEMORY_REGION(at, size);
}
void unpoison(const void* at, size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(at, size);
}
#else
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
#endif

struct Chunk {
  char* base = nullptr;
  size_t size = 0;
};

void unmap(const Chunk& chunk) {
  // The pages may be mapped again for anything else: they go back unpoisoned.
  unpoison(chunk.base, chunk.size);
  ::munmap(chunk.base, chunk.size);
}

// The chunks past what each thread keeps, when a parse let go of them, for the next large parse of
// any thread: the pages stay faulted in, and since the parse jobs bound the text they parse at
// once, what large parses hold together stays within a few trees' worth, which bounds this too.
class SpareChunks {
 public:
  // The smallest spare chunk of at least `size` bytes, else the largest of at least `need`; none
  // (a null base) when there is no such chunk.
  Chunk take(size_t size, size_t need) {
    std::lock_guard lock(mutex_);
    auto fit = chunks_.end();       // the smallest of at least `size`
    auto fallback = chunks_.end();  // the largest of at least `need`
    for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
      if (it->size >= size) {
        if (fit == chunks_.end() || it->size < fit->size) fit = it;
      } else if (it->size >= need) {
        if (fallback == chunks_.end() || it->size > fallback->size) fallback = it;
      }
    }
    auto chosen = fit != chunks_.end() ? fit : fallback;
    if (chosen == chunks_.end()) return {};
    Chunk chunk = *chosen;
    chunks_.erase(chosen);
    bytes_ -= chunk.size;
    return chunk;
  }

  // Poisoned already: a chunk is spared only once its arena rewound past it.
  void give(const Chunk& chunk) {
    {
      std::lock_guard lock(mutex_);
      if (bytes_ + chunk.size <= kSpareBytes) {
        chunks_.push_back(chunk);
        bytes_ += chunk.size;
        return;
      }
    }
    unmap(chunk);
  }

  size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::vector<Chunk> chunks_;
  size_t bytes_ = 0;
};

SpareChunks& spare_chunks() {
  static SpareChunks* const spare = new SpareChunks;  // never destroyed: threads may outlive main
  return *spare;
}

// The thread's chunks: blocks are bumped off the current one; what lies past the current position
// is free, and so are the blocks on the free lists, one list per size class. Closing an arena
// moves the position back to where it stood when the arena opened and gives the free lists back
// as they were then.
class ThreadArena {
 public:
  struct Position {
    size_t chunk = 0;
    size_t offset = 0;
    size_t allocated = 0;
  };

  ThreadArena() = default;
  ThreadArena(const ThreadArena&) = delete;
  ThreadArena& operator=(const ThreadArena&) = delete;
  ~ThreadArena() { unmap_from(0); }

  void* allocate(size_t size) {
    if (size > kLargestBlock) out_of_memory(size);
    const size_t size_class = size_class_of(size);
    char* block;
    if (void* reused = free_[size_class]) {
      block = static_cast<char*>(reused);
      unpoison(block, sizeof(void*));
      std::memcpy(&free_[size_class], block, sizeof(void*));
    } else {
      const size_t need = kHeader + class_capacity(size_class);
      if (chunks_.empty() || used_ + need > chunks_[current_].size) next_chunk(need);
      block = chunks_[current_].base + used_ + kHeader;
      used_ += need;
      allocated_ += need;
      last_ = block;
    }
    unpoison(block - kHeader, kHeader);
    const size_t header[2] = {size, size_class};
    std::memcpy(block - kHeader, header, sizeof header);
    unpoison(block, size);
    poison(block + size, class_capacity(size_class) - size);
    return block;
  }

  void* reallocate(void* pointer, size_t size) {
    char* block = static_cast<char*>(pointer);
    size_t header[2];
    std::memcpy(header, block - kHeader, sizeof header);
    const size_t old_size = header[0];
    size_t capacity = class_capacity(header[1]);
    if (block == last_ && size <= kLargestBlock) {
      // The newest bumped block grows (or shrinks) in place while its chunk has room.
      const size_t start = static_cast<size_t>(block - kHeader - chunks_[current_].base);
      const size_t size_class = size_class_of(size);
      const size_t need = kHeader + class_capacity(size_class);
      if (start + need <= chunks_[current_].size) {
        allocated_ = allocated_ - (used_ - start) + need;
        used_ = start + need;
        header[1] = size_class;
        capacity = class_capacity(size_class);
      }
    }
    if (size <= capacity) {
      header[0] = size;
      std::memcpy(block - kHeader, header, sizeof header);
      unpoison(block, size);
      poison(block + size, capacity - size);
      return block;
    }
    void* moved = allocate(size);
    std::memcpy(moved, block, old_size);
    release(block);
    return moved;
  }

  // A block of an open arena goes back to its free list; the newest bumped one back to the chunk.
  void release(void* pointer) {
    char* block = static_cast<char*>(pointer);
    size_t size_class;
    std::memcpy(&size_class, block - kHeader + sizeof(size_t), sizeof size_class);
    const size_t capacity = class_capacity(size_class);
    if (block == last_) {
      used_ -= kHeader + capacity;
      allocated_ -= kHeader + capacity;
      last_ = nullptr;
      poison(block - kHeader, kHeader + capacity);
      return;
    }
    unpoison(block, sizeof(void*));
    std::memcpy(block, &free_[size_class], sizeof(void*));
    free_[size_class] = block;
    poison(block - kHeader, kHeader + capacity);
  }

  bool owns(const void* pointer) const {
    const auto at = reinterpret_cast<uintptr_t>(pointer);
    for (const Chunk& chunk : chunks_) {
      const auto base = reinterpret_cast<uintptr_t>(chunk.base);
      if (at >= base && at < base + chunk.size) return true;
    }
    return false;
  }

  Position position() const { return {current_, used_, allocated_}; }
  size_t allocated() const { return allocated_; }

  // An arena that opens starts with empty free lists (what it frees of an outer arena's blocks it
  // may reuse until it closes) and no block to grow in place.
  FreeLists open() {
    FreeLists outer = free_;
    free_.fill(nullptr);
    last_ = nullptr;
    return outer;
  }

  void rewind(const Position& position, const FreeLists& free_lists) {
    current_ = position.chunk;
    used_ = position.offset;
    allocated_ = position.allocated;
    last_ = nullptr;
    free_ = free_lists;
    if (current_ < chunks_.size()) {
      poison(chunks_[current_].base + used_, chunks_[current_].size - used_);
      for (size_t next = current_ + 1; next < chunks_.size(); ++next)
        poison(chunks_[next].base, chunks_[next].size);
    }
  }

  // Once no arena is open: the first chunks stay mapped up to kKeptBytes, the others are spared.
  void trim() {
    size_t kept = 0;
    size_t keep = 0;
    while (keep < chunks_.size() && kept + chunks_[keep].size <= kKeptBytes) {
      kept += chunks_[keep].size;
      ++keep;
    }
    rewind({}, FreeLists{});
    spare_from(keep);
  }

  size_t mapped() const {
    size_t bytes = 0;
    for (const Chunk& chunk : chunks_) bytes += chunk.size;
    return bytes;
  }

 private:
  // The next mapped chunk when it is large enough; otherwise the chunks past the current one (all
  // free) make way for a larger one.
  void next_chunk(size_t need) {
    const size_t next = chunks_.empty() ? 0 : current_ + 1;
    if (next < chunks_.size() && chunks_[next].size >= need) {
      current_ = next;
      used_ = 0;
      return;
    }
    spare_from(next);
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size =
        std::max(chunks_.empty() ? kFirstChunk : chunks_.back().size * 2, round_up(need, page));
    Chunk chunk = spare_chunks().take(size, need);
    if (chunk.base == nullptr) {
      void* base =
          ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (base == MAP_FAILED) out_of_memory(need);
      poison(base, size);
      chunk = {static_cast<char*>(base), size};
    }
    chunks_.push_back(chunk);
    current_ = chunks_.size() - 1;
    used_ = 0;
  }

  // The chunks from `first` on go to the spare chunks of all threads.
  void spare_from(size_t first) {
    while (chunks_.size() > first) {
      spare_chunks().give(chunks_.back());
      chunks_.pop_back();
    }
  }

  void unmap_from(size_t first) {
    while (chunks_.size() > first) {
      unmap(chunks_.back());
      chunks_.pop_back();
    }
  }

  std::vector<Chunk> chunks_;
  size_t current_ = 0;
  size_t used_ = 0;
  size_t allocated_ = 0;
  char* last_ = nullptr;  // the newest bumped block, which may grow in place
  FreeLists free_{};
};

thread_local ThreadArena t_arena;
thread_local std::vector<FreeLists> t_outer_free;  // the free lists of each arena an inner one hid
thread_local ThreadArena* t_open = nullptr;        // the arena allocations go to, if any
thread_local size_t t_depth = 0;                   // open ParseArenas

void* arena_malloc(size_t size) {
  if (ThreadArena* arena = t_open) return arena->allocate(size);
  return std::malloc(size);
}

void* arena_calloc(size_t count, size_t size) {
  ThreadArena* arena = t_open;
  if (arena == nullptr) return std::calloc(count, size);
  if (size != 0 && count > SIZE_MAX / size) out_of_memory(SIZE_MAX);
  void* block = arena->allocate(count * size);
  std::memset(block, 0, count * size);
  return block;
}

void* arena_realloc(void* pointer, size_t size) {
  ThreadArena* arena = t_open;
  if (arena == nullptr) return std::realloc(pointer, size);
  if (pointer == nullptr) return arena->allocate(size);
  if (arena->owns(pointer)) return arena->reallocate(pointer, size);
  return std::realloc(pointer, size);  // a block from outside stays outside
}

void arena_free(void* pointer) {
  if (pointer == nullptr) return;
  ThreadArena* arena = t_open;
  if (arena != nullptr && arena->owns(pointer)) {
    arena->release(pointer);
    return;
  }
  std::free(pointer);
}

// Installed before main, so that no allocation made through the default allocator can reach these
// functions' frees from another thread while they are being installed. Without an open arena they
// pass everything to malloc.
[[maybe_unused]] const bool kInstalled = [] {
  ts_set_allocator(arena_malloc, arena_calloc, arena_realloc, arena_free);
  return true;
}();

}  // namespace

ParseArena::ParseArena() : depth_(t_depth++), was_open_(t_open) {
  const ThreadArena::Position at = t_arena.position();
  chunk_ = at.chunk;
  offset_ = at.offset;
  allocated_before_ = at.allocated;
  t_outer_free.push_back(t_arena.open());
  t_open = &t_arena;
}

ParseArena::~ParseArena() {
  if (t_depth != depth_ + 1) {
    std::fprintf(stderr, "tree-sitter parse arenas closed out of order\n");
    std::abort();
  }
  t_arena.rewind({chunk_, offset_, allocated_before_}, t_outer_free.back());
  t_outer_free.pop_back();
  t_depth = depth_;
  t_open = static_cast<ThreadArena*>(was_open_);
  if (t_depth == 0) t_arena.trim();
}

size_t ParseArena::allocated_bytes() const {
  return t_arena.allocated() - allocated_before_;
}

OutsideParseArena::OutsideParseArena() : suspended_(t_open) {
  t_open = nullptr;
}

OutsideParseArena::~OutsideParseArena() {
  t_open = static_cast<ThreadArena*>(suspended_);
}

bool parse_arena_is_open() {
  return t_open != nullptr;
}

size_t parse_arena_mapped_bytes() {
  return t_arena.mapped();
}

size_t parse_arena_spare_bytes() {
  return spare_chunks().bytes();
}

}  // namespace vy::ts
