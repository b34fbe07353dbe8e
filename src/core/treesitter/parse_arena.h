#pragma once
// Tree-sitter's allocations of one parse, made in an arena of the parsing thread. A parse makes
// hundreds of small blocks per kilobyte of text (a tree takes about twenty times its text) and
// lets go of nearly all of them together, so bumping a pointer and dropping the lot at once costs a
// fraction of malloc and free, and the thread's next parse reuses the same pages instead of
// faulting in fresh ones. What the parse frees on the way (stack versions, grown arrays, subtrees
// of discarded alternatives) goes on free lists by size class and is handed out again, so the
// arena holds about what the parse holds live, not everything it ever asked for.
//
// While a ParseArena is open on a thread, every tree-sitter allocation made on that thread comes
// from it and freeing such a block makes it free for the arena's next allocations; closing the
// arena drops them all. Under the address sanitizer, freed blocks and what closing drops are
// poisoned, so a use after either is reported. Arenas nest, the inner one closing first. So the
// parsers, trees and cursors made while an arena is open are not used once it closes, nor handed
// to another thread; and objects made outside it (or in an outer arena) are not used while it is
// open, since what they allocated then would go with it. Dropping such an object inside is fine:
// blocks from outside go back to malloc. Queries outlive every parse, so Query::compile allocates
// outside any open arena.

#include <cstddef>

namespace vy::ts {

class ParseArena {
 public:
  ParseArena();
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // Bytes this arena took from the thread's chunks since it opened, block headers included (blocks
  // reused from its free lists are not counted again).
  size_t allocated_bytes() const;

 private:
  size_t depth_ = 0;          // open arenas of the thread below this one
  void* was_open_ = nullptr;  // where allocations went before it opened
  size_t chunk_ = 0;          // where the thread's arena stood when this one opened
  size_t offset_ = 0;
  size_t allocated_before_ = 0;
};

// Allocations that must outlive the open arena go to malloc while this lives.
class OutsideParseArena {
 public:
  OutsideParseArena();
  ~OutsideParseArena();
  OutsideParseArena(const OutsideParseArena&) = delete;
  OutsideParseArena& operator=(const OutsideParseArena&) = delete;

 private:
  void* suspended_ = nullptr;
};

// True while a ParseArena is open on this thread.
bool parse_arena_is_open();

// Bytes the thread keeps mapped for its next parses (tests).
size_t parse_arena_mapped_bytes();

// Bytes of the chunks that parses let go of past what their threads keep, kept mapped for the next
// large parse of any thread (tests).
size_t parse_arena_spare_bytes();

}  // namespace vy::ts
