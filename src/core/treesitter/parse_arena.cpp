#include "core/treesitter/parse_arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tree_sitter/api.h>

namespace vy::ts {

namespace {

constexpr size_t kAlignment = 16;
constexpr size_t kHeader = 16;  // a block's requested size, so that growing it can copy it
constexpr size_t kFirstChunk = size_t{256} << 10;
// What a thread keeps mapped between parses: most files' trees fit, and the few large ones map
// (and fault in) the rest afresh instead of every idle parsing thread holding its largest parse.
constexpr size_t kKeptBytes = size_t{2} << 20;

size_t round_up(size_t size, size_t to) {
  return (size + to - 1) / to * to;
}

[[noreturn]] void out_of_memory(size_t size) {
  std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes", size);
  std::abort();
}

// The thread's chunks: blocks are bumped off the current one; what lies past the current position
// is free. Closing an arena moves the position back to where it stood when the arena opened.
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
  ~ThreadArena() {
    for (const Chunk& chunk : chunks_) ::munmap(chunk.base, chunk.size);
  }

  void* allocate(size_t size) {
    if (size > SIZE_MAX / 2) out_of_memory(size);
    const size_t need = kHeader + round_up(size, kAlignment);
    if (chunks_.empty() || used_ + need > chunks_[current_].size) next_chunk(need);
    char* block = chunks_[current_].base + used_;
    std::memcpy(block, &size, sizeof size);
    used_ += need;
    allocated_ += need;
    last_ = block + kHeader;
    return last_;
  }

  void* reallocate(void* pointer, size_t size) {
    char* block = static_cast<char*>(pointer);
    size_t old_size = 0;
    std::memcpy(&old_size, block - kHeader, sizeof old_size);
    if (block == last_ && size <= SIZE_MAX / 2) {
      // The newest block grows (or shrinks) in place while its chunk has room.
      const size_t start = static_cast<size_t>(block - kHeader - chunks_[current_].base);
      const size_t need = kHeader + round_up(size, kAlignment);
      if (start + need <= chunks_[current_].size) {
        allocated_ = allocated_ - (used_ - start) + need;
        used_ = start + need;
        std::memcpy(block - kHeader, &size, sizeof size);
        return block;
      }
    }
    void* moved = allocate(size);
    std::memcpy(moved, block, std::min(old_size, size));
    return moved;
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

  void rewind(const Position& position) {
    current_ = position.chunk;
    used_ = position.offset;
    allocated_ = position.allocated;
    last_ = nullptr;
  }

  // Once no arena is open: the first chunks stay mapped up to kKeptBytes, the others go.
  void trim() {
    size_t kept = 0;
    size_t keep = 0;
    while (keep < chunks_.size() && kept + chunks_[keep].size <= kKeptBytes) {
      kept += chunks_[keep].size;
      ++keep;
    }
    unmap_from(keep);
    rewind({});
  }

  size_t mapped() const {
    size_t bytes = 0;
    for (const Chunk& chunk : chunks_) bytes += chunk.size;
    return bytes;
  }

 private:
  struct Chunk {
    char* base = nullptr;
    size_t size = 0;
  };

  // The next mapped chunk when it is large enough; otherwise the chunks past the current one (all
  // free) make way for a larger one.
  void next_chunk(size_t need) {
    const size_t next = chunks_.empty() ? 0 : current_ + 1;
    if (next < chunks_.size() && chunks_[next].size >= need) {
      current_ = next;
      used_ = 0;
      return;
    }
    unmap_from(next);
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size =
        std::max(chunks_.empty() ? kFirstChunk : chunks_.back().size * 2, round_up(need, page));
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) out_of_memory(need);
    chunks_.push_back({static_cast<char*>(base), size});
    current_ = chunks_.size() - 1;
    used_ = 0;
  }

  void unmap_from(size_t first) {
    while (chunks_.size() > first) {
      ::munmap(chunks_.back().base, chunks_.back().size);
      chunks_.pop_back();
    }
  }

  std::vector<Chunk> chunks_;
  size_t current_ = 0;
  size_t used_ = 0;
  size_t allocated_ = 0;
  char* last_ = nullptr;  // the newest block, which may grow in place
};

thread_local ThreadArena t_arena;
thread_local ThreadArena* t_open = nullptr;  // the arena allocations go to, if any
thread_local size_t t_depth = 0;             // open ParseArenas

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
  ThreadArena* arena = t_open;
  if (arena != nullptr && arena->owns(pointer)) return;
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
  t_open = &t_arena;
}

ParseArena::~ParseArena() {
  if (t_depth != depth_ + 1) {
    std::fprintf(stderr, "tree-sitter parse arenas closed out of order\n");
    std::abort();
  }
  t_arena.rewind({chunk_, offset_, allocated_before_});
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

}  // namespace vy::ts
