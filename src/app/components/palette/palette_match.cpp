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

// The needle made ready for the entries of one section: what its shared tail answers is worked
// out once, so an entry's score only reads the entry's own text.
struct Prepared {
  Prepared(const PaletteNeedle& needle, std::string_view shared_tail)
      : q(needle.lowered),
        chars(split_characters(needle.lowered)),
        tail(shared_tail),
        tail_find(shared_tail.find(needle.lowered)),
        subsequence_score(static_cast<std::int32_t>(5 * needle.characters)) {
    // completes[k]: the characters from k on occur in order in the tail.
    completes.assign(chars.size() + 1, false);
    for (std::size_t k = 0; k <= chars.size(); ++k) {
      std::size_t from = 0, i = k;
      for (; i < chars.size(); ++i) {
        const std::size_t at = tail.find(chars[i], from);
        if (at == std::string_view::npos) break;
        from = at + chars[i].size();
      }
      completes[k] = i == chars.size();
    }
  }

  std::string_view q;
  std::vector<std::string_view> chars;
  std::string_view tail;
  std::size_t tail_find;
  std::vector<bool> completes;
  std::int32_t subsequence_score;
};

// The score of head + tail, without joining them.
std::optional<std::int32_t> score(const Prepared& n, std::string_view head) {
  const std::string_view q = n.q;
  if (q.empty()) return 0;
  const std::string_view tail = n.tail;
  const std::size_t length = head.size() + tail.size();
  // Equal or a prefix: q's start against the head, the rest of q against the tail.
  if (length >= q.size()) {
    const bool starts = q.size() <= head.size() ? std::memcmp(head.data(), q.data(), q.size()) == 0
                                                : head == q.substr(0, head.size()) &&
                                                      tail.starts_with(q.substr(head.size()));
    if (starts) {
      if (length == q.size()) return 300;
      return 220 - static_cast<std::int32_t>(std::min<std::size_t>(length, 80));
    }
  }
  // A substring is a subsequence too: one scan of the head settles a miss, the common case.
  std::size_t from = 0, k = 0, first = std::string_view::npos;
  for (; k < n.chars.size(); ++k) {
    const std::size_t at = head.find(n.chars[k], from);
    if (at == std::string_view::npos) break;
    if (k == 0) first = at;
    from = at + n.chars[k].size();
  }
  if (!n.completes[k]) return std::nullopt;
  auto substring = [](std::size_t at) {
    return 160 - static_cast<std::int32_t>(std::min<std::size_t>(at, 120));
  };
  if (first != std::string_view::npos) {
    // Inside the head (no occurrence starts before q's first character does).
    if (const std::size_t at = head.find(q, first); at != std::string_view::npos) {
      return substring(at);
    }
    // Across the end of the head.
    if (!tail.empty()) {
      std::size_t start = head.size() >= q.size() ? head.size() - q.size() + 1 : 0;
      for (std::size_t at = std::max(start, first); at < head.size(); ++at) {
        const std::size_t in_head = head.size() - at;
        if (head.substr(at) == q.substr(0, in_head) && tail.starts_with(q.substr(in_head))) {
          return substring(at);
        }
      }
    }
  }
  if (n.tail_find != std::string_view::npos) return substring(head.size() + n.tail_find);
  return n.subsequence_score;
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
                                                std::string_view lowered, std::string_view tail) {
  return score(Prepared(needle, tail), lowered);
}

std::vector<std::pair<std::int32_t, const PaletteEntry*>> score_palette_items(
    std::span<const PaletteEntry> entries, const PaletteNeedle& needle, std::string_view tail) {
  const Prepared prepared(needle, tail);
  std::vector<std::pair<std::int32_t, const PaletteEntry*>> out;
  for (const PaletteEntry& entry : entries) {
    if (auto s = score(prepared, entry.lowered)) out.emplace_back(*s, &entry);
  }
  return out;
}

std::vector<PaletteItem> rank_palette_entries(const std::vector<PaletteSectionView>& sections,
                                              const PaletteNeedle& needle, std::size_t limit) {
  if (limit == 0) return {};
  // A heap of the best `limit` so far, the worst of them on top.
  std::vector<Ranked> best;
  best.reserve(limit + 1);
  std::size_t position = 0;
  for (const PaletteSectionView& section : sections) {
    const Prepared prepared(needle, section.tail);
    for (const PaletteEntry& entry : section.entries) {
      const std::size_t at = position++;
      const std::optional<std::int32_t> s = score(prepared, entry.lowered);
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
