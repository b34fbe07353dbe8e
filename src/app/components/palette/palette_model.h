#pragma once
// The palette's entries and its cached result list. The results are computed again only when the
// query, the file list, the recent list, one of the two panel flags or the language changed, never
// because a frame was drawn; the entries are rebuilt only when what they show changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/palette/palette_items.h"
#include "app/state/app_state.h"

namespace vy::app {

// What the entries depend on besides the files, read one member lock at a time.
struct PaletteInputs {
  bool russian = false;
  bool settings_open = false;
  bool architecture_open = false;
  std::vector<std::string> recent;
  friend bool operator==(const PaletteInputs&, const PaletteInputs&) = default;
};
PaletteInputs read_palette_inputs(const AppState& state);

class PaletteModel {
 public:
  // The ranked results (at most 24) for the query under the inputs.
  const std::vector<PaletteItem>& results(std::string_view query, const PaletteInputs& inputs);

  // Replaces the file list; entries made for another language are made again when next used.
  void set_files(std::vector<std::string> files, PaletteSection entries, bool entries_russian);
  void set_files(std::vector<std::string> files);
  void clear_files() { set_files({}); }
  const std::vector<std::string>& files() const { return files_; }

  // How many times the results were computed (not served from the cache).
  std::uint64_t computations() const { return computations_; }

 private:
  void refresh_entries(const PaletteInputs& inputs);

  std::vector<std::string> files_;
  PaletteSection file_entries_;
  bool file_entries_russian_ = false;
  PaletteSection commands_;
  PaletteSection recent_;
  std::optional<PaletteInputs> entries_for_;  // the inputs commands_ and recent_ were made for
  std::uint64_t files_generation_ = 0;

  // The cache key and value.
  std::string query_;
  std::uint64_t results_files_generation_ = ~std::uint64_t{0};
  std::optional<PaletteInputs> results_for_;
  std::vector<PaletteItem> results_;
  std::uint64_t computations_ = 0;
};

}  // namespace vy::app
