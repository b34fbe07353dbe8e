#pragma once
// Line diffs kept per (old text, new text) pair, so views and the review operations that ask for
// the same pair again (every frame, every hunk count) do not recompute it. Safe to share between
// threads; bounded by entry count and by bytes, the least recently used pair dropped first.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/proposal_diff/line_diff.h"
#include "core/runtime/lock.h"
#include "core/support/shared_text.h"

namespace vy::app {

struct LineDiffResult {
  std::vector<DiffLine> lines;    // line_diff of the pair
  std::vector<DiffHunk> hunks;    // build_hunks of those lines
  std::size_t changed_lines = 0;  // lines added or removed, counted where the diff is made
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
  // The same for shared texts: a new entry shares them, and a later lookup of the same texts finds
  // it by identity, reading none of their bytes.
  std::shared_ptr<const LineDiffResult> diff_shared(const SharedText& old_text,
                                                    const SharedText& new_text);

  // The pair's diff when it is kept, else null; never computes.
  std::shared_ptr<const LineDiffResult> find(std::string_view old_text, std::string_view new_text);
  // The pair's diff when an entry holds these very texts, else null: reads none of their bytes
  // (what a frame may afford for texts of any size).
  std::shared_ptr<const LineDiffResult> find_identical(const SharedText& old_text,
                                                       const SharedText& new_text);
  // The same for shared texts: a kept entry holding these very texts is found without reading
  // them, one of other texts of the same bytes by their hash, and then holds these texts; a pair
  // looked up again while it is missing (its diff being computed) is not hashed again.
  std::shared_ptr<const LineDiffResult> find_shared(const SharedText& old_text,
                                                    const SharedText& new_text);

  // Drops the pairs `wanted` says no to.
  void keep_only(
      const std::function<bool(std::string_view old_text, std::string_view new_text)>& wanted);

  // Grows with every pair kept (or found by its bytes for other texts), so a reader that found
  // none knows when to look again.
  std::uint64_t generation() const { return generation_.load(); }

  std::size_t entry_count() const;

 private:
  struct Entry {
    std::size_t key_hash = 0;
    SharedText old_text;
    SharedText new_text;
    std::shared_ptr<const LineDiffResult> result;
    std::size_t bytes = 0;
  };
  // A pair of shared texts hashed once: held, so the identity stays theirs.
  struct Hashed {
    SharedText old_text;
    SharedText new_text;
    std::size_t key_hash = 0;
  };
  struct Entries {
    std::list<Entry> by_recency;  // most recently used first
    std::size_t bytes = 0;
    std::list<Hashed> hashed;  // the last few pairs looked up by identity, most recent first
  };

  // The pair's result, its entry moved to the front; null when the pair is not kept.
  static std::shared_ptr<const LineDiffResult> take_to_front(std::list<Entry>& list,
                                                             std::size_t key_hash,
                                                             std::string_view old_text,
                                                             std::string_view new_text);

  // The pair's hash when the memo of pairs hashed by identity holds it.
  static std::optional<std::size_t> memoized_hash(Entries& entries, const SharedText& old_text,
                                                  const SharedText& new_text);
  // find and find_shared, leaving in `key_hash` the pair's hash once it was taken (on every miss),
  // so that computing the missing pair does not hash its texts again.
  std::shared_ptr<const LineDiffResult> find(std::string_view old_text, std::string_view new_text,
                                             std::optional<std::size_t>& key_hash);
  std::shared_ptr<const LineDiffResult> find_shared(const SharedText& old_text,
                                                    const SharedText& new_text,
                                                    std::optional<std::size_t>& key_hash);
  // Computes the pair's diff and keeps it; `known_hash` is the pair's hash when taken already.
  std::shared_ptr<const LineDiffResult> compute_and_keep(
      std::string_view old_text, std::string_view new_text, SharedText owned_old,
      SharedText owned_new, std::optional<std::size_t> known_hash = std::nullopt);

  Limits limits_;
  Mutex<Entries> entries_;
  std::atomic<std::uint64_t> generation_{0};
};

// The cache shared by readers that keep no cache of their own.
LineDiffCache& shared_line_diff_cache();

// Where a reader takes a pair's diff from: a cache that computes a missing pair at once, or a
// lookup that gives null while the pair is being computed elsewhere (a reader that must not wait),
// with the cache's generation, which tells such a reader when to look again.
class DiffLookup {
 public:
  using Find = std::function<std::shared_ptr<const LineDiffResult>(const SharedText& old_text,
                                                                   const SharedText& new_text)>;
  DiffLookup(LineDiffCache& cache);  // NOLINT(google-explicit-constructor): computes on a miss
  DiffLookup(Find find, const LineDiffCache& cache) : find_(std::move(find)), cache_(&cache) {}

  std::shared_ptr<const LineDiffResult> operator()(const SharedText& old_text,
                                                   const SharedText& new_text) const {
    return find_(old_text, new_text);
  }
  std::uint64_t generation() const { return cache_->generation(); }

 private:
  Find find_;
  const LineDiffCache* cache_;
};

}  // namespace vy::app
