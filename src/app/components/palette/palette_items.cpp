/*
 * Builds the palette's three sections as entries prepared for searching: lower-cased text, a byte
 * mask of that text, and the item to show. Commands carry their whole search text, whereas recent
 * workspaces and files carry only the path and leave the shared description to the section's tail.
 * The text index of a section is made last, from the finished entries, because matching pairs
 * index and entries by position.
 */
#include "app/components/palette/palette_items.h"

#include <utility>

#include "app/components/palette/palette_texts.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace tx = palette_texts;
using Kind = PaletteAction::Kind;

namespace {

PaletteEntry command(Kind kind, const tx::Pair& title, const tx::Pair& help, bool ru) {
  return make_palette_entry(PaletteItem{PaletteAction{kind, {}}, std::string(title.in(ru)),
                                        std::string(help.in(ru)), tx::kCommands.in(ru)});
}

// The title is the path as given and the action carries the same string, so only the search text
// is lower-cased. The section view is stored uncopied and must outlive the items.
PaletteSection path_items(const std::vector<std::string>& paths, Kind kind,
                          std::string_view description, std::string_view section) {
  PaletteSection out;
  // The description is the same for every path: lower-cased once.
  out.tail = " " + to_lowercase(description);
  out.entries.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string lowered = to_lowercase(path);
    // Taken before lowered is moved into the entry. It covers the path alone; the matcher adds the
    // tail's mask when it tests a needle.
    const std::uint64_t bytes = palette_byte_mask(lowered);
    out.entries.push_back(PaletteEntry{
        std::move(lowered), bytes,
        PaletteItem{PaletteAction{kind, path}, path, std::string(description), section}});
  }
  out.index = make_palette_text_index(out.entries);
  return out;
}

}  // namespace

// Expects lower-cased text: 'a' sets bit 0, but 'A' would land among the shared bits and no longer
// agree with a lower-cased needle.
std::uint64_t palette_byte_mask(std::string_view text) {
  std::uint64_t mask = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Letters and digits get bits of their own; every other byte shares the rest.
    unsigned bit = 0;
    if (b >= 'a' && b <= 'z') {
      bit = b - 'a';
    } else if (b >= '0' && b <= '9') {
      bit = 26 + (b - '0');
    } else {
      // Gives bits 36 to 63. A space (32) and '<' (60) both get bit 40; such sharing can let a
      // hopeless entry through to the full comparison, but never rejects a real match.
      bit = 36 + b % 28;
    }
    mask |= std::uint64_t{1} << bit;
  }
  return mask;
}

PaletteEntry make_palette_entry(PaletteItem item) {
  // The joining space matches the one that starts a path section's tail, so both kinds of entry
  // are scored over the same layout.
  std::string lowered = to_lowercase(item.title + " " + item.description);
  const std::uint64_t bytes = palette_byte_mask(lowered);
  return PaletteEntry{std::move(lowered), bytes, std::move(item)};
}

PaletteSection palette_command_items(bool ru, bool settings_open, bool architecture_open) {
  PaletteSection section;
  std::vector<PaletteEntry>& out = section.entries;
  out.reserve(9);
  out.push_back(command(Kind::OpenCurrentDirectory, tx::kOpenCurrentDirectory,
                        tx::kOpenCurrentDirectoryHelp, ru));
  out.push_back(
      command(Kind::RestoreLastProject, tx::kRestoreLastProject, tx::kRestoreLastProjectHelp, ru));
  out.push_back(command(Kind::CreateProject, tx::kCreateProject, tx::kCreateProjectHelp, ru));
  out.push_back(
      command(Kind::ReindexWorkspace, tx::kReindexWorkspace, tx::kReindexWorkspaceHelp, ru));
  out.push_back(command(Kind::RunPrimaryTask, tx::kRunPrimaryTask, tx::kRunPrimaryTaskHelp, ru));
  out.push_back(command(Kind::RunDiagnostics, tx::kRunDiagnostics, tx::kRunDiagnosticsHelp, ru));
  // Only the title follows the flag; kind and help stay the same, so the action toggles whatever
  // the state is when it runs.
  out.push_back(command(Kind::ToggleSettingsPanel,
                        settings_open ? tx::kHideSettingsPanel : tx::kShowSettingsPanel,
                        tx::kSettingsPanelHelp, ru));
  out.push_back(command(Kind::ToggleArchitecturePanel,
                        architecture_open ? tx::kHideArchitecturePanel : tx::kShowArchitecturePanel,
                        tx::kArchitecturePanelHelp, ru));
  out.push_back(command(Kind::ClosePalette, tx::kClosePalette, tx::kClosePaletteHelp, ru));
  // The tail stays empty here, as each command's description is already in its own text.
  section.index = make_palette_text_index(out);
  return section;
}

PaletteSection palette_recent_items(const std::vector<std::string>& paths, bool ru) {
  return path_items(paths, Kind::OpenRecentWorkspace, tx::kOpenRecentWorkspace.in(ru),
                    tx::kRecent.in(ru));
}

PaletteSection palette_file_items(const std::vector<std::string>& paths, bool ru) {
  return path_items(paths, Kind::OpenFile, tx::kOpenWorkspaceFile.in(ru), tx::kFiles.in(ru));
}

}  // namespace vy::app
