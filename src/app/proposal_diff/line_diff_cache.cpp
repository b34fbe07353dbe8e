// The (old, new) -> line diff cache.

#include "app/proposal_diff/line_diff_cache.h"
#include "core/support/never_destroyed.h"

#include <functional>
#include <utility>

namespace vy::app {
namespace {

std::size_t pair_hash(std::string_view old_text, std::string_view new_text) {
  const std::size_t a = std::hash<std::string_view>{}(old_text);
  const std::size_t b = std::hash<std::string_view>{}(new_text);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::size_t bytes_of(std::string_view old_text, std::string_view new_text,
                     const LineDiffResult& result) {
  std::size_t bytes = old_text.size() + new_text.size() + result.lines.size() * sizeof(DiffLine) +
                      result.hunks.size() * sizeof(DiffHunk);
  for (const DiffLine& line : result.lines) bytes += line.text.capacity();
  return bytes;
}

}  // namespace

std::shared_ptr<const LineDiffResult> LineDiffCache::take_to_front(std::list<Entry>& list,
                                                                   std::size_t key_hash,
                                                                   std::string_view old_text,
                                                                   std::string_view new_text) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->key_hash == key_hash && it->old_text == old_text && it->new_text == new_text) {
      list.splice(list.begin(), list, it);
      return list.front().result;
    }
  }
  return nullptr;
}

std::shared_ptr<const LineDiffResult> LineDiffCache::diff(std::string_view old_text,
                                                          std::string_view new_text) {
  {
    // A view asks for the same pair every frame: the most recent entry is compared first, which
    // reads the texts once instead of hashing them and then comparing.
    auto entries = entries_.lock();
    const auto& list = entries->by_recency;
    if (!list.empty() && list.front().old_text == old_text && list.front().new_text == new_text)
      return list.front().result;
  }
  const std::size_t key_hash = pair_hash(old_text, new_text);
  {
    auto entries = entries_.lock();
    if (auto found = take_to_front(entries->by_recency, key_hash, old_text, new_text)) return found;
  }

  auto result = std::make_shared<LineDiffResult>();
  result->lines = line_diff(old_text, new_text);
  result->hunks = build_hunks(result->lines);
  const std::size_t bytes = bytes_of(old_text, new_text, *result);
  if (bytes > limits_.max_bytes || limits_.max_entries == 0) return result;

  auto entries = entries_.lock();
  auto& list = entries->by_recency;
  // Another thread may have stored the same pair meanwhile; keep one entry per pair.
  if (auto found = take_to_front(list, key_hash, old_text, new_text)) return found;
  list.push_front(Entry{key_hash, std::string(old_text), std::string(new_text), result, bytes});
  entries->bytes += bytes;
  while (list.size() > limits_.max_entries || entries->bytes > limits_.max_bytes) {
    entries->bytes -= list.back().bytes;
    list.pop_back();
  }
  return result;
}

std::size_t LineDiffCache::entry_count() const {
  return entries_.lock()->by_recency.size();
}

LineDiffCache& shared_line_diff_cache() {
  static NeverDestroyed<LineDiffCache> cache;
  return *cache;
}

}  // namespace vy::app
