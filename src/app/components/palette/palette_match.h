#pragma once
// The palette's query and ranking: the mode prefix that picks the sections, the fuzzy score of one
// entry, and the best results of a list of entries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/components/palette/palette_items.h"

namespace vy::app {

inline constexpr std::size_t kPaletteResultLimit = 24;

enum class PaletteMode : std::uint8_t { All, Commands, Files, Recent };

struct PaletteQuery {
  PaletteMode mode = PaletteMode::All;
  std::string search;  // the text after the mode character, trimmed
};

// Trims the query; a leading ">", "/" or "#" is the mode and the rest, trimmed again, the search.
PaletteQuery parse_palette_query(std::string_view query);

// The search text as scores compare it: trimmed and fully lower-cased, with its character count.
struct PaletteNeedle {
  std::string lowered;
  std::size_t characters = 0;
};
PaletteNeedle palette_needle(std::string_view search);

// The score of a lower-cased search text (title, space, description), given as its start and the
// end its section shares: 300 when equal; a prefix 220 - min(length, 80); a substring
// 160 - min(first position, 120); a subsequence 5 per character; nullopt when the characters do
// not all occur in order (each found at or after the byte that follows the previous one's match).
// An empty needle scores 0.
std::optional<std::int32_t> palette_match_score(const PaletteNeedle& needle,
                                                std::string_view lowered,
                                                std::string_view tail = {});

// The (score, entry) pairs of the entries that match, in input order.
std::vector<std::pair<std::int32_t, const PaletteEntry*>> score_palette_items(
    std::span<const PaletteEntry> entries, const PaletteNeedle& needle, std::string_view tail = {});

struct PaletteSectionView {
  std::span<const PaletteEntry> entries;
  std::string_view tail;
  // The entries' index, when one was made for exactly these entries: the ranking then scans it.
  const PaletteTextIndex* index = nullptr;
};

// The best `limit` matches over the sections in order: higher score first, equal scores by title
// in byte order, then by position. Picks them without sorting every match.
std::vector<PaletteItem> rank_palette_entries(const std::vector<PaletteSectionView>& sections,
                                              const PaletteNeedle& needle,
                                              std::size_t limit = kPaletteResultLimit);

}  // namespace vy::app
