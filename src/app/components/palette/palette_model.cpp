/*
 * Serves ranked palette results from a cache and rebuilds only the parts whose inputs changed. A
 * caller takes a snapshot with read_palette_inputs and passes it to results, which first refreshes
 * the sections, then compares its key, and parses and ranks the query only on a miss. Each change
 * of the file entries raises files_generation_, so a list cached before it no longer matches the
 * key.
 */
#include "app/components/palette/palette_model.h"

#include <span>
#include <utility>

#include "app/components/palette/palette_match.h"

namespace vy::app {

PaletteInputs read_palette_inputs(const AppState& state) {
  PaletteInputs inputs;
  inputs.russian = ui_locale_is_russian(state);
  inputs.settings_open = *state.settings_visible.read();
  inputs.architecture_open = *state.architecture_visible.read();
  inputs.recent = *state.recent_workspaces.read();
  return inputs;
}

void PaletteModel::set_files(std::vector<std::string> files, PaletteSection entries,
                             bool entries_russian) {
  files_ = std::move(files);
  file_entries_ = std::move(entries);
  file_entries_russian_ = entries_russian;
  ++files_generation_;
}

void PaletteModel::set_files(std::vector<std::string> files) {
  // Built in its own statement because the next one moves `files` away. The language is the last
  // one used; refresh_entries remakes the entries if it has changed.
  PaletteSection entries = palette_file_items(files, file_entries_russian_);
  set_files(std::move(files), std::move(entries), file_entries_russian_);
}

void PaletteModel::refresh_entries(const PaletteInputs& inputs) {
  if (file_entries_russian_ != inputs.russian) {
    file_entries_ = palette_file_items(files_, inputs.russian);
    file_entries_russian_ = inputs.russian;
    ++files_generation_;
  }
  if (entries_for_ == inputs) return;
  const bool language_or_flags = !entries_for_ || entries_for_->russian != inputs.russian ||
                                 entries_for_->settings_open != inputs.settings_open ||
                                 entries_for_->architecture_open != inputs.architecture_open;
  if (language_or_flags) {
    commands_ =
        palette_command_items(inputs.russian, inputs.settings_open, inputs.architecture_open);
  }
  // A panel flag alone rebuilds only commands_, a new recent list only recent_, and a language
  // change or the first call both.
  if (!entries_for_ || entries_for_->russian != inputs.russian ||
      entries_for_->recent != inputs.recent) {
    recent_ = palette_recent_items(inputs.recent, inputs.russian);
  }
  entries_for_ = inputs;
}

const std::vector<PaletteItem>& PaletteModel::results(std::string_view query,
                                                      const PaletteInputs& inputs) {
  refresh_entries(inputs);
  // The raw query is the key, so ">a" and " >a" are ranked separately although they parse alike.
  if (results_for_ == inputs && query_ == query && results_files_generation_ == files_generation_) {
    return results_;
  }
  const PaletteQuery parsed = parse_palette_query(query);
  // Takes the section by reference because the view keeps a pointer to its index, which would
  // dangle if it pointed into a by-value copy.
  const auto view = [](const PaletteSection& s) {
    return PaletteSectionView{s.entries, s.tail, &s.index};
  };
  std::vector<PaletteSectionView> sections;
  switch (parsed.mode) {
    case PaletteMode::All:
      // This order settles ties: at equal score and title, a command precedes a recent workspace,
      // which precedes a file.
      sections = {view(commands_), view(recent_), view(file_entries_)};
      break;
    case PaletteMode::Commands:
      sections = {view(commands_)};
      break;
    case PaletteMode::Files:
      sections = {view(file_entries_)};
      break;
    case PaletteMode::Recent:
      sections = {view(recent_)};
      break;
  }
  results_ = rank_palette_entries(sections, palette_needle(parsed.search));
  query_ = std::string(query);
  results_for_ = inputs;
  results_files_generation_ = files_generation_;
  ++computations_;
  return results_;
}

}  // namespace vy::app
