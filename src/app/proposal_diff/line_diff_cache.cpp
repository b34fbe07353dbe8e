// The (old, new) -> line diff cache.

#include "app/proposal_diff/line_diff_cache.h"
#include "core/support/never_destroyed.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace vy::app {
namespace {

// The mix depends on the order of the two texts: a plain XOR would give a swapped pair the same
// hash and any pair of equal texts 0. The hash only narrows a search; take_to_front still compares
// the bytes.
std::size_t pair_hash(std::string_view old_text, std::string_view new_text) {
  const std::size_t a = std::hash<std::string_view>{}(old_text);
  const std::size_t b = std::hash<std::string_view>{}(new_text);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// Bounds the list of remembered hashes, which is searched from the front and is not counted in the
// cache's byte total.
constexpr std::size_t kHashedPairs = 4;

// An estimate for the byte limit: both texts count in full, even when the entry merely shares them
// with another owner.
std::size_t bytes_of(std::string_view old_text, std::string_view new_text,
                     const LineDiffResult& result) {
  std::size_t bytes = old_text.size() + new_text.size() + result.lines.size() * sizeof(DiffLine) +
                      result.hunks.size() * sizeof(DiffHunk);
  // Capacity, not size, since that is what a string holds on to.
  for (const DiffLine& line : result.lines) bytes += line.text.capacity();
  return bytes;
}

}  // namespace

// The caller holds the lock. Comparing hashes first means the texts are read only for a likely
// match, and comparing bytes afterwards makes a hash collision harmless.
std::shared_ptr<const LineDiffResult> LineDiffCache::take_to_front(std::list<Entry>& list,
                                                                   std::size_t key_hash,
                                                                   std::string_view old_text,
                                                                   std::string_view new_text) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->key_hash == key_hash && same_bytes(it->old_text, old_text) &&
        same_bytes(it->new_text, new_text)) {
      // Splicing relinks the node without copying the entry, so the front is now the one found and
      // the back stays the least recently used.
      list.splice(list.begin(), list, it);
      return list.front().result;
    }
  }
  return nullptr;
}

std::shared_ptr<const LineDiffResult> LineDiffCache::find(std::string_view old_text,
                                                          std::string_view new_text) {
  std::optional<std::size_t> key_hash;
  return find(old_text, new_text, key_hash);
}

// Sets key_hash only when the most recent entry does not match, so after a miss the caller can
// hand it on and the texts are not hashed twice.
std::shared_ptr<const LineDiffResult> LineDiffCache::find(std::string_view old_text,
                                                          std::string_view new_text,
                                                          std::optional<std::size_t>& key_hash) {
  {
    // A view asks for the same pair every frame: the most recent entry is compared first, which
    // reads the texts once instead of hashing them and then comparing.
    auto entries = entries_.lock();
    const auto& list = entries->by_recency;
    if (!list.empty() && same_bytes(list.front().old_text, old_text) &&
        same_bytes(list.front().new_text, new_text))
      return list.front().result;
  }
  // Hashed between the two locks. The list may have changed by then, so the search below covers
  // all of it again, front included.
  key_hash = pair_hash(old_text, new_text);
  auto entries = entries_.lock();
  return take_to_front(entries->by_recency, *key_hash, old_text, new_text);
}

// Compares slices by identity and reads no text. A hit moves to the front, so the pair dropped
// first is the one unused for longest. The caller holds the lock.
std::optional<std::size_t> LineDiffCache::memoized_hash(Entries& entries,
                                                        const SharedText& old_text,
                                                        const SharedText& new_text) {
  auto& hashed = entries.hashed;
  for (auto it = hashed.begin(); it != hashed.end(); ++it) {
    if (it->old_text.same_slice(old_text) && it->new_text.same_slice(new_text)) {
      hashed.splice(hashed.begin(), hashed, it);
      return it->key_hash;
    }
  }
  return std::nullopt;
}

// A miss here does not mean the diff is absent: an entry may hold the same bytes in other slices,
// which find_shared then looks for by hash.
std::shared_ptr<const LineDiffResult> LineDiffCache::find_identical(const SharedText& old_text,
                                                                    const SharedText& new_text) {
  auto entries = entries_.lock();
  auto& list = entries->by_recency;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->old_text.same_slice(old_text) && it->new_text.same_slice(new_text)) {
      list.splice(list.begin(), list, it);
      return list.front().result;
    }
  }
  return nullptr;
}

std::shared_ptr<const LineDiffResult> LineDiffCache::find_shared(const SharedText& old_text,
                                                                 const SharedText& new_text) {
  std::optional<std::size_t> key_hash;
  return find_shared(old_text, new_text, key_hash);
}

std::shared_ptr<const LineDiffResult> LineDiffCache::find_shared(
    const SharedText& old_text, const SharedText& new_text, std::optional<std::size_t>& key_hash) {
  if (auto found = find_identical(old_text, new_text)) return found;
  // Other texts of the same bytes: by the hash, taken once per pair and outside the lock, so no
  // reader of another pair (a frame) waits while megabytes are hashed. The entry found then holds
  // these texts, and the next lookup finds it by identity.
  key_hash = memoized_hash(*entries_.lock(), old_text, new_text);
  // The lock taken in the statement above was a temporary and ended with it, so hashing here
  // blocks nobody and the next line can lock again.
  if (!key_hash) key_hash = pair_hash(old_text, new_text);
  auto entries = entries_.lock();
  // Looked up again because another thread may have added the pair while the lock was free. The
  // hash is kept even if no diff is found, so asking again for a missing pair costs no second
  // hashing.
  if (!memoized_hash(*entries, old_text, new_text)) {
    entries->hashed.push_front(Hashed{old_text, new_text, *key_hash});
    if (entries->hashed.size() > kHashedPairs) entries->hashed.pop_back();
  }
  auto& list = entries->by_recency;
  auto found = take_to_front(list, *key_hash, old_text, new_text);
  if (found) {
    // take_to_front left the match at the front. Its bytes equal the new texts', so its key_hash
    // and byte count stay right.
    list.front().old_text = old_text;
    list.front().new_text = new_text;
    // Readers that found these texts missing look again.
    generation_.fetch_add(1);
  }
  return found;
}

std::shared_ptr<const LineDiffResult> LineDiffCache::diff(std::string_view old_text,
                                                          std::string_view new_text) {
  std::optional<std::size_t> key_hash;
  if (auto found = find(old_text, new_text, key_hash)) return found;
  // The empty SharedTexts tell compute_and_keep that it must make its own copies of the views.
  return compute_and_keep(old_text, new_text, SharedText(), SharedText(), key_hash);
}

std::shared_ptr<const LineDiffResult> LineDiffCache::diff_shared(const SharedText& old_text,
                                                                 const SharedText& new_text) {
  std::optional<std::size_t> key_hash;
  if (auto found = find_shared(old_text, new_text, key_hash)) return found;
  return compute_and_keep(old_text, new_text, old_text, new_text, key_hash);
}

// The diff is computed without the lock, so two threads may work on the same pair; the later one
// drops its result and returns the stored one.
std::shared_ptr<const LineDiffResult> LineDiffCache::compute_and_keep(
    std::string_view old_text, std::string_view new_text, SharedText owned_old,
    SharedText owned_new, std::optional<std::size_t> known_hash) {
  auto result = std::make_shared<LineDiffResult>();
  result->lines = line_diff(old_text, new_text);
  result->hunks = build_hunks(result->lines);
  // A replaced line counts twice, once as Added and once as Removed.
  result->changed_lines = static_cast<std::size_t>(
      std::count_if(result->lines.begin(), result->lines.end(),
                    [](const DiffLine& line) { return line.kind != DiffLineKind::Unchanged; }));
  const std::size_t bytes = bytes_of(old_text, new_text, *result);
  // A result too large on its own is returned but not stored; otherwise the eviction loop would
  // empty the whole list, this entry included.
  if (bytes > limits_.max_bytes || limits_.max_entries == 0) return result;

  const std::size_t key_hash = known_hash ? *known_hash : pair_hash(old_text, new_text);
  // A text owned already is shared (empty ones need no block either way).
  if (owned_old.size() != old_text.size()) owned_old = SharedText(old_text);
  if (owned_new.size() != new_text.size()) owned_new = SharedText(new_text);
  Entry entry{key_hash, std::move(owned_old), std::move(owned_new), result, bytes};
  {
    auto entries = entries_.lock();
    auto& list = entries->by_recency;
    // Another thread may have stored the same pair meanwhile; keep one entry per pair.
    if (auto found = take_to_front(list, key_hash, entry.old_text, entry.new_text)) return found;
    list.push_front(std::move(entry));
    entries->bytes += bytes;
    // Evicts from the back. The new entry fits alone, so the loop ends before reaching it: with a
    // limit of 100 bytes, a new 50 in front of 30 and 60 makes 140, and dropping the 60 leaves 80.
    // Readers still holding an evicted result keep it alive through their shared_ptr.
    while (list.size() > limits_.max_entries || entries->bytes > limits_.max_bytes) {
      entries->bytes -= list.back().bytes;
      list.pop_back();
    }
  }
  // Raised after the entry is in the list, so a reader that sees the new number and looks again
  // can find it.
  generation_.fetch_add(1);
  return result;
}

// The predicate runs with the lock held, so a slow one holds up every other lookup.
void LineDiffCache::keep_only(
    const std::function<bool(std::string_view old_text, std::string_view new_text)>& wanted) {
  auto entries = entries_.lock();
  // The predicate also adjusts the byte total, which relies on erase_if calling it once per entry.
  std::erase_if(entries->by_recency, [&](const Entry& entry) {
    if (wanted(entry.old_text, entry.new_text)) return false;
    entries->bytes -= entry.bytes;
    return true;
  });
  std::erase_if(entries->hashed,
                [&](const Hashed& pair) { return !wanted(pair.old_text, pair.new_text); });
}

std::size_t LineDiffCache::entry_count() const {
  return entries_.lock()->by_recency.size();
}

// Keeps a reference and a pointer to the cache, which must outlive the lookup.
DiffLookup::DiffLookup(LineDiffCache& cache)
    : find_([&cache](const SharedText& old_text, const SharedText& new_text) {
        return cache.diff_shared(old_text, new_text);
      }),
      cache_(&cache) {}

// Built on the first call; initialisation of a local static is thread-safe.
LineDiffCache& shared_line_diff_cache() {
  static NeverDestroyed<LineDiffCache> cache;
  return *cache;
}

}  // namespace vy::app
