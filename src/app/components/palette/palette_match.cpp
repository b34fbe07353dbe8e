#include "app/components/palette/palette_match.h"

#include <algorithm>
#include <cstring>

#include "core/support/unicode.h"

namespace vy::app {

namespace {

// A section's number for matches that carry no title rank (its entries have no index).
constexpr std::size_t kUnranked = static_cast<std::size_t>(-1);

// A match ranked: its score, its position over all sections, the entry, and where its section has
// an index, the section's number and the entry's title rank in it.
struct Ranked {
  std::int32_t score;
  std::size_t position;
  const PaletteEntry* entry;
  std::size_t section = kUnranked;
  std::size_t rank = 0;
};

// Strictly better: higher score, then the smaller title, then the earlier entry. Inside one
// indexed section the title ranks stand for the titles.
bool better(const Ranked& a, const Ranked& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.section == b.section && a.section != kUnranked) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.position < b.position;
  }
  const int titles = a.entry->item.title.compare(b.entry->item.title);
  if (titles != 0) return titles < 0;
  return a.position < b.position;
}

// The best `limit` matches so far: a heap with the worst of them on top. `changes` counts the
// times the worst one may have changed.
class BestMatches {
 public:
  explicit BestMatches(std::size_t limit) : limit_(limit) { heap_.reserve(limit + 1); }

  bool full() const { return heap_.size() == limit_; }
  const Ranked& worst() const { return heap_.front(); }
  std::uint64_t changes() const { return changes_; }

  void offer(const Ranked& candidate) {
    if (full()) {
      if (!better(candidate, heap_.front())) return;
      std::pop_heap(heap_.begin(), heap_.end(), better);
      heap_.back() = candidate;
    } else {
      heap_.push_back(candidate);
    }
    std::push_heap(heap_.begin(), heap_.end(), better);
    ++changes_;
  }

  std::vector<PaletteItem> take_items() {
    std::sort_heap(heap_.begin(), heap_.end(), better);
    std::vector<PaletteItem> out;
    out.reserve(heap_.size());
    for (const Ranked& r : heap_) out.push_back(r.entry->item);
    return out;
  }

 private:
  std::size_t limit_;
  std::vector<Ranked> heap_;
  std::uint64_t changes_ = 0;
};

// The first occurrence of needle[0, n) in h[0, size) at or after `from`: memchr to the first
// byte, then memcmp. Raw pointers, so the scan loops call nothing but the two.
std::size_t find_raw(const char* h, std::size_t size, const char* needle, std::size_t n,
                     std::size_t from) {
  if (n == 0) return from <= size ? from : std::string_view::npos;
  while (from + n <= size) {
    const void* hit = std::memchr(h + from, needle[0], size - from - n + 1);
    if (hit == nullptr) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - h);
    if (std::memcmp(h + at + 1, needle + 1, n - 1) == 0) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

std::size_t find_bytes(std::string_view h, std::string_view needle, std::size_t from) {
  return find_raw(h.data(), h.size(), needle.data(), needle.size(), from);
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

// Whether the needle's characters occur in order in head + the section's tail, each found at or
// after the byte that follows the previous one's match.
bool subsequence_matches(const Prepared& n, const char* head, std::size_t size) {
  std::size_t from = 0, k = 0;
  for (; k < n.chars.size(); ++k) {
    const std::string_view c = n.chars[k];
    const std::size_t at = find_raw(head, size, c.data(), c.size(), from);
    if (at == std::string_view::npos) break;
    from = at + c.size();
  }
  return n.completes[k];
}

// The score of a search text that starts with, or holds, the needle at `at`.
std::int32_t found_score(std::size_t at, std::size_t length, std::size_t needle_size) {
  if (at == 0) {
    if (length == needle_size) return 300;
    return 220 - static_cast<std::int32_t>(std::min<std::size_t>(length, 80));
  }
  return 160 - static_cast<std::int32_t>(std::min<std::size_t>(at, 120));
}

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
  if (!subsequence_matches(n, head.data(), head.size())) return std::nullopt;
  return n.subsequence_score;
}

// Whether an entry's score reads its own text only: the needle neither runs from an entry's text
// into the shared tail nor occurs in the tail. Then it starts or holds the needle, or matches as
// a subsequence, or not at all.
bool head_decides(const Prepared& n) {
  return n.q.empty() || (n.splits.empty() && n.tail_find == std::string_view::npos);
}

// Offers every match of an indexed section, reading its flat arrays; an entry's item is read only
// when the entry is offered. Where the results are full and a subsequence match could not outrank
// the worst of them, the subsequence is not checked.
void offer_indexed_section(const Prepared& n, const PaletteSectionView& section,
                           std::size_t section_number, std::size_t first_position,
                           BestMatches& best) {
  const PaletteTextIndex& index = *section.index;
  const char* const text = index.text.data();
  const std::size_t* const starts = index.starts.data();
  const std::uint64_t* const masks = index.masks.data();
  const std::size_t* const ranks = index.title_rank.data();
  const PaletteEntry* const entries = section.entries.data();
  const std::size_t count = index.size();
  const char* const q = n.q.data();
  const std::size_t q_size = n.q.size();
  const std::size_t tail_size = n.tail.size();
  const std::uint64_t needle_bytes = n.needle_bytes;
  const std::uint64_t tail_bytes = n.tail_bytes;
  const std::int32_t subsequence_score = n.subsequence_score;

  // The title rank a subsequence match must stay below to outrank the worst result, worked out
  // again only when the results changed.
  std::uint64_t threshold_for = ~std::uint64_t{0};
  std::size_t threshold = 0;
  auto below_threshold = [&](std::size_t rank) {
    if (best.changes() != threshold_for) {
      threshold_for = best.changes();
      const Ranked& worst = best.worst();
      if (worst.section == section_number) {
        threshold = worst.rank;
      } else {
        const std::string& title = worst.entry->item.title;
        threshold = static_cast<std::size_t>(
            std::partition_point(index.by_title.begin(), index.by_title.end(),
                                 [&](std::size_t e) { return entries[e].item.title < title; }) -
            index.by_title.begin());
      }
    }
    return rank < threshold;
  };

  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t bytes = masks[i];
    if (((bytes | tail_bytes) & needle_bytes) != needle_bytes) continue;
    const char* const head = text + starts[i];
    const std::size_t size = starts[i + 1] - starts[i] - 1;
    const std::size_t at = q_size != 0 && (bytes & needle_bytes) == needle_bytes
                               ? find_raw(head, size, q, q_size, 0)
                               : std::string_view::npos;
    std::int32_t score = 0;
    if (at != std::string_view::npos) {
      score = found_score(at, size + tail_size, q_size);
    } else {
      if (best.full()) {
        const std::int32_t worst = best.worst().score;
        if (subsequence_score < worst) continue;
        if (subsequence_score == worst && !below_threshold(ranks[i])) continue;
      }
      if (!subsequence_matches(n, head, size)) continue;
      score = subsequence_score;
    }
    best.offer(Ranked{score, first_position + i, entries + i, section_number, ranks[i]});
  }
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
  BestMatches best(limit);
  std::size_t position = 0;
  for (std::size_t number = 0; number < sections.size(); ++number) {
    const PaletteSectionView& section = sections[number];
    const Prepared prepared(needle, section.tail);
    const bool indexed =
        section.index != nullptr && section.index->size() == section.entries.size();
    if (indexed && head_decides(prepared)) {
      offer_indexed_section(prepared, section, number, position, best);
      position += section.entries.size();
      continue;
    }
    for (const PaletteEntry& entry : section.entries) {
      const std::size_t at = position++;
      const Ranked* worst = best.full() ? &best.worst() : nullptr;
      const std::optional<std::int32_t> s =
          score(prepared, entry.lowered, entry.bytes, entry.item.title, worst);
      if (s) best.offer(Ranked{*s, at, &entry});
    }
  }
  return best.take_items();
}

}  // namespace vy::app
