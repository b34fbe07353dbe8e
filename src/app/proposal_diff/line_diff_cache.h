#pragma once
// Line diffs kept per (old text, new text) pair, so views and the review operations that ask for
// the same pair again (every frame, every hunk count) do not recompute it. Safe to share between
// threads; bounded by entry count and by bytes, the least recently used pair dropped first.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/proposal_diff/line_diff.h"
#include "core/runtime/lock.h"

namespace vy::app {

struct LineDiffResult {
  std::vector<DiffLine> lines;  // line_diff of the pair
  std::vector<DiffHunk> hunks;  // build_hunks of those lines
};

class LineDiffCache {
 public:
  struct Limits {
    std::size_t max_entries = 32;
    std::size_t max_bytes = std::size_t{64} << 20;  // texts and diff lines of all entries
  };

  LineDiffCache() : LineDiffCache(Limits{}) {}
  explicit LineDiffCache(Limits limits) : limits_(limits) {}

  // The diff of the pair, computed on the first request (outside the lock, so other pairs are not
  // held up). A pair larger than the byte bound is computed every time and not kept.
  std::shared_ptr<const LineDiffResult> diff(std::string_view old_text, std::string_view new_text);

  std::size_t entry_count() const;

 private:
  struct Entry {
    std::size_t key_hash = 0;
    std::string old_text;
    std::string new_text;
    std::shared_ptr<const LineDiffResult> result;
    std::size_t bytes = 0;
  };
  struct Entries {
    std::list<Entry> by_recency;  // most recently used first
    std::size_t bytes = 0;
  };

  // The pair's result, its entry moved to the front; null when the pair is not kept.
  static std::shared_ptr<const LineDiffResult> take_to_front(std::list<Entry>& list,
                                                             std::size_t key_hash,
                                                             std::string_view old_text,
                                                             std::string_view new_text);

  Limits limits_;
  Mutex<Entries> entries_;
};

// The cache shared by every reader of proposal and local-change diffs.
LineDiffCache& shared_line_diff_cache();

}  // namespace vy::app
