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

// The first occurrence of the needle at or after `from`: memchr to the first byte, then memcmp.
std::size_t find_bytes(std::string_view h, std::string_view needle, std::size_t from) {
  const std::size_t n = needle.size();
  if (n == 0) return from <= h.size() ? from : std::string_view::npos;
  while (from + n <= h.size()) {
    const void* hit = std::memchr(h.data() + from, needle[0], h.size() - from - n + 1);
    if (hit == nullptr) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - h.data());
    if (std::memcmp(h.data() + at + 1, needle.data() + 1, n - 1) == 0) return at;
    from = at + 1;
  }
  return std::string_view::npos;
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
        needle_bytes(palette_byte_mask(needle.lowered)),
        tail_bytes(palette_byte_mask(shared_tail)),
        subsequence_score(static_cast<std::int32_t>(5 * needle.characters)) {
    // Where q can run from the end of a head into the tail: q[j..] starts the tail.
    for (std::size_t j = q.size(); j-- > 1;) {
      if (tail.starts_with(q.substr(j))) splits.push_back(j);
    }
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
  std::vector<std::size_t> splits;  // longest head part first: the earliest position first
  std::uint64_t needle_bytes;
  std::uint64_t tail_bytes;
  std::int32_t subsequence_score;
};

// The score of head + tail, without joining them. With `worst` (the weakest of a full result
// list) an entry that could only match as a subsequence and would not outrank it is not checked.
std::optional<std::int32_t> score(const Prepared& n, std::string_view head,
                                  std::uint64_t head_bytes, std::string_view title = {},
                                  const Ranked* worst = nullptr) {
  const std::string_view q = n.q;
  if (q.empty()) return 0;
  if ((n.needle_bytes & (head_bytes | n.tail_bytes)) != n.needle_bytes) return std::nullopt;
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
  auto substring = [](std::size_t at) {
    return 160 - static_cast<std::int32_t>(std::min<std::size_t>(at, 120));
  };
  // Inside the head, then across its end, then inside the tail.
  if (const std::size_t at = find_bytes(head, q, 0); at != std::string_view::npos) {
    return substring(at);
  }
  for (const std::size_t j : n.splits) {
    if (j <= head.size() && head.ends_with(q.substr(0, j))) return substring(head.size() - j);
  }
  if (n.tail_find != std::string_view::npos) return substring(head.size() + n.tail_find);
  if (worst != nullptr && (n.subsequence_score < worst->score ||
                           (n.subsequence_score == worst->score &&
                            title >= std::string_view(worst->entry->item.title)))) {
    return std::nullopt;
  }
  std::size_t from = 0, k = 0;
  for (; k < n.chars.size(); ++k) {
    const std::size_t at = find_bytes(head, n.chars[k], from);
    if (at == std::string_view::npos) break;
    from = at + n.chars[k].size();
  }
  if (!n.completes[k]) return std::nullopt;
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
  return score(Prepared(needle, tail), lowered, palette_byte_mask(lowered));
}

std::vector<std::pair<std::int32_t, const PaletteEntry*>> score_palette_items(
    std::span<const PaletteEntry> entries, const PaletteNeedle& needle, std::string_view tail) {
  const Prepared prepared(needle, tail);
  std::vector<std::pair<std::int32_t, const PaletteEntry*>> out;
  for (const PaletteEntry& entry : entries) {
    if (auto s = score(prepared, entry.lowered, entry.bytes)) out.emplace_back(*s, &entry);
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
      const Ranked* worst = best.size() == limit ? &best.front() : nullptr;
      const std::optional<std::int32_t> s =
          score(prepared, entry.lowered, entry.bytes, entry.item.title, worst);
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
