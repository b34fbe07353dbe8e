#pragma once
// The palette's entries: what choosing one does (PaletteAction), what its row shows (PaletteItem),
// and the three sections they come from. Each entry keeps its lower-cased search text, so a query
// only scores, it never formats or lower-cases an entry again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/palette/palette_text_index.h"

namespace vy::app {

struct PaletteAction {
  enum class Kind : std::uint8_t {
    OpenCurrentDirectory,
    RestoreLastProject,
    CreateProject,
    ReindexWorkspace,
    RunPrimaryTask,
    RunDiagnostics,
    ToggleSettingsPanel,
    ToggleArchitecturePanel,
    OpenRecentWorkspace,  // path: the recent entry as stored
    OpenFile,             // path: workspace-relative, "/" between names
    ClosePalette,
  };
  Kind kind = Kind::ClosePalette;
  std::string path;
  friend bool operator==(const PaletteAction&, const PaletteAction&) = default;
};

struct PaletteItem {
  PaletteAction action;
  std::string title;  // the row's main text and the ranking's tie-break
  std::string description;
  std::string_view section;  // the localised section name (static text)
  friend bool operator==(const PaletteItem&, const PaletteItem&) = default;
};

// An item with the start of its search text, lower-cased. The search text is the title, one space
// and the description, fully lower-cased; where every entry of a section has the same description
// (recent workspaces, files) the section keeps that shared end once.
struct PaletteEntry {
  // What a search reads comes first, so scoring an entry touches one cache line of it.
  std::string lowered;
  std::uint64_t bytes = 0;  // palette_byte_mask(lowered)
  PaletteItem item;
};

// A 64-bit summary of the bytes a text holds: a text whose mask lacks a bit of the needle's mask
// cannot hold the needle, not even as a subsequence.
std::uint64_t palette_byte_mask(std::string_view text);

struct PaletteSection {
  std::vector<PaletteEntry> entries;
  std::string tail;        // the lower-cased end every entry's search text shares ("" for commands)
  PaletteTextIndex index;  // of the entries as made; a changed entry list needs a new one
};

// An entry whose lowered text is its whole search text.
PaletteEntry make_palette_entry(PaletteItem item);

// The nine commands in their fixed order; the two panel titles follow the flags.
PaletteSection palette_command_items(bool russian, bool settings_open, bool architecture_open);
// One entry per path, in the order given; the entry keeps its lower-cased path.
PaletteSection palette_recent_items(const std::vector<std::string>& paths, bool russian);
PaletteSection palette_file_items(const std::vector<std::string>& paths, bool russian);

}  // namespace vy::app
