#pragma once
// A section's search texts laid out for a scan: every entry's lower-cased text in one contiguous
// buffer, its byte mask in an array of its own, and the entries' order by title, so a query reads
// a few flat arrays and touches an item only when it becomes a result.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vy::app {

struct PaletteEntry;

struct PaletteTextIndex {
  // Entry i's text is text[starts[i], starts[i + 1] - 1); a '\0' follows each text.
  std::string text;
  std::vector<std::size_t> starts;
  std::vector<std::uint64_t> masks;
  // The entries by title in byte order (equal titles in entry order), and for each entry the place
  // of the first entry of its title in that order: titles compare as their ranks do.
  std::vector<std::size_t> by_title;
  std::vector<std::size_t> title_rank;

  std::size_t size() const { return masks.size(); }
};

// The index of the entries' lower-cased texts and masks, as they are now.
PaletteTextIndex make_palette_text_index(std::span<const PaletteEntry> entries);

}  // namespace vy::app
