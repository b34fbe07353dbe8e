#pragma once
// The palette's entries: what choosing one does (PaletteAction), what its row shows (PaletteItem),
// and the three sections they come from. Each entry keeps its lower-cased search text, so a query
// only scores, it never formats or lower-cases an entry again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// An item with its search text: title, one space and description, fully lower-cased.
struct PaletteEntry {
  PaletteItem item;
  std::string lowered;
};

PaletteEntry make_palette_entry(PaletteItem item);

// The nine commands in their fixed order; the two panel titles follow the flags.
std::vector<PaletteEntry> palette_command_items(bool russian, bool settings_open,
                                                bool architecture_open);
// One entry per path, in the order given.
std::vector<PaletteEntry> palette_recent_items(const std::vector<std::string>& paths, bool russian);
std::vector<PaletteEntry> palette_file_items(const std::vector<std::string>& paths, bool russian);

}  // namespace vy::app
