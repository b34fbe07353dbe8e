#include "app/components/palette/palette_match.h"

#include <algorithm>
#include <cstring>

#include "core/support/unicode.h"

namespace vy::app {

namespace {

// A match ranked: its score, its position over all sections, and the entry.
struct Ranked {
  std::int32_t score;
  std::size_t position;
  const PaletteEntry* entry;
};

// Strictly better: higher score, then the smaller title, then the earlier entry.
bool better(const Ranked& a, const Ranked& b) {
  if (a.score != b.score) return a.score > b.score;
  const int titles = a.entry->item.title.compare(b.entry->item.title);
  if (titles != 0) return titles < 0;
  return a.position < b.position;
}

// Whether every character of the needle occurs in order, each found at or after the byte that
// follows the previous match.
bool is_subsequence(const std::vector<std::string_view>& characters, std::string_view haystack) {
  std::size_t from = 0;
  for (std::string_view c : characters) {
    const std::size_t at = haystack.find(c, from);
    if (at == std::string_view::npos) return false;
    from = at + c.size();
  }
  return true;
}

// The needle's characters as byte ranges of its text.
std::vector<std::string_view> split_characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = std::max<std::size_t>(1, decode_utf8_at(text, at).length);
    out.push_back(text.substr(at, size));
    at += size;
  }
  return out;
}

std::optional<std::int32_t> score(const PaletteNeedle& needle,
                                  const std::vector<std::string_view>& characters,
                                  std::string_view h) {
  const std::string_view q = needle.lowered;
  if (q.empty()) return 0;
  if (h.size() < q.size()) {
    if (!is_subsequence(characters, h)) return std::nullopt;
    return static_cast<std::int32_t>(5 * needle.characters);
  }
  if (h.size() == q.size() && h == q) return 300;
  if (std::memcmp(h.data(), q.data(), q.size()) == 0) {
    return 220 - static_cast<std::int32_t>(std::min<std::size_t>(h.size(), 80));
  }
  // A substring is a subsequence too: one scan settles a miss, the common case.
  if (!is_subsequence(characters, h)) return std::nullopt;
  const std::size_t at = h.find(q);
  if (at != std::string_view::npos) {
    return 160 - static_cast<std::int32_t>(std::min<std::size_t>(at, 120));
  }
  return static_cast<std::int32_t>(5 * needle.characters);
}

}  // namespace

PaletteQuery parse_palette_query(std::string_view query) {
  const std::string_view trimmed = trim_white_space(query);
  if (!trimmed.empty()) {
    PaletteMode mode = PaletteMode::All;
    switch (trimmed.front()) {
      case '>':
        mode = PaletteMode::Commands;
        break;
      case '/':
        mode = PaletteMode::Files;
        break;
      case '#':
        mode = PaletteMode::Recent;
        break;
      default:
        break;
    }
    if (mode != PaletteMode::All) {
      return PaletteQuery{mode, std::string(trim_white_space(trimmed.substr(1)))};
    }
  }
  return PaletteQuery{PaletteMode::All, std::string(trimmed)};
}

PaletteNeedle palette_needle(std::string_view search) {
  std::string lowered = to_lowercase(trim_white_space(search));
  const std::size_t characters = count_scalar_values(lowered);
  return PaletteNeedle{std::move(lowered), characters};
}

std::optional<std::int32_t> palette_match_score(const PaletteNeedle& needle,
                                                std::string_view lowered) {
  return score(needle, split_characters(needle.lowered), lowered);
}

std::vector<std::pair<std::int32_t, const PaletteEntry*>> score_palette_items(
    std::span<const PaletteEntry> entries, const PaletteNeedle& needle) {
  const std::vector<std::string_view> characters = split_characters(needle.lowered);
  std::vector<std::pair<std::int32_t, const PaletteEntry*>> out;
  for (const PaletteEntry& entry : entries) {
    if (auto s = score(needle, characters, entry.lowered)) out.emplace_back(*s, &entry);
  }
  return out;
}

std::vector<PaletteItem> rank_palette_entries(
    const std::vector<std::span<const PaletteEntry>>& sections, const PaletteNeedle& needle,
    std::size_t limit) {
  if (limit == 0) return {};
  const std::vector<std::string_view> characters = split_characters(needle.lowered);
  // A heap of the best `limit` so far, the worst of them on top.
  std::vector<Ranked> best;
  best.reserve(limit + 1);
  std::size_t position = 0;
  for (std::span<const PaletteEntry> section : sections) {
    for (const PaletteEntry& entry : section) {
      const std::size_t at = position++;
      const std::optional<std::int32_t> s = score(needle, characters, entry.lowered);
      if (!s) continue;
      const Ranked candidate{*s, at, &entry};
      if (best.size() == limit) {
        if (!better(candidate, best.front())) continue;
        std::pop_heap(best.begin(), best.end(), better);
        best.back() = candidate;
      } else {
        best.push_back(candidate);
      }
      std::push_heap(best.begin(), best.end(), better);
    }
  }
  std::sort_heap(best.begin(), best.end(), better);
  std::vector<PaletteItem> out;
  out.reserve(best.size());
  for (const Ranked& r : best) out.push_back(r.entry->item);
  return out;
}

}  // namespace vy::app
