/*
 * Flattens a section's entries into parallel arrays: texts and masks in entry order first, then a
 * sort by title from which each entry's rank is derived.
 */
#include "app/components/palette/palette_text_index.h"

#include <algorithm>

#include "app/components/palette/palette_items.h"

namespace vy::app {

PaletteTextIndex make_palette_text_index(std::span<const PaletteEntry> entries) {
  PaletteTextIndex index;
  std::size_t bytes = 0;
  for (const PaletteEntry& entry : entries) bytes += entry.lowered.size() + 1;
  index.text.reserve(bytes);
  index.starts.reserve(entries.size() + 1);
  index.masks.reserve(entries.size());
  for (const PaletteEntry& entry : entries) {
    index.starts.push_back(index.text.size());
    index.text += entry.lowered;
    index.text += '\0';
    index.masks.push_back(entry.bytes);
  }
  // One start more than there are entries, so the last text has an end too: "ab" and "c" give
  // starts 0, 3, 5.
  index.starts.push_back(index.text.size());

  index.by_title.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) index.by_title[i] = i;
  std::stable_sort(index.by_title.begin(), index.by_title.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].item.title < entries[b].item.title;
  });
  index.title_rank.resize(entries.size());
  for (std::size_t place = 0; place < entries.size(); ++place) {
    const std::size_t entry = index.by_title[place];
    // Equal titles share the first one's place: titles b, a, a sort as entries 1, 2, 0 and get
    // ranks 2, 0, 0.
    const bool same_as_before =
        place > 0 && entries[index.by_title[place - 1]].item.title == entries[entry].item.title;
    index.title_rank[entry] = same_as_before ? index.title_rank[index.by_title[place - 1]] : place;
  }
  return index;
}

}  // namespace vy::app
