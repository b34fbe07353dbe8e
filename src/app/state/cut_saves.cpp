/*
 * Names the folder for kept old bytes and turns the result of a sweep into status text. Each
 * non-empty list of the sweep becomes one sentence, appended in the order put back, kept, damaged,
 * so a single status can hold all three after whatever it held before.
 */
#include "app/state/cut_saves.h"

#include <fmt/ranges.h>

#include <vector>

#include "app/state/state_dir.h"
#include "app/state/workspace_job_texts.h"
#include "core/fs_context/path_filters.h"

namespace vy::app {

void keep_old_bytes_in_state_folder() {
  // Without a state folder nothing is set.
  if (auto folder = state_dir()) set_kept_bytes_folder(*folder / "kept-bytes");
}

namespace {

// A path below `root` with "/" between its names, else the whole path.
std::string shown_path(const std::filesystem::path& root, const std::filesystem::path& file) {
  // An empty root skips the lookup, so the file then compares equal to itself and is shown whole.
  const std::filesystem::path below = root.empty() ? file : path_below_root(root, file);
  return below == file ? file.string() : slash_path_string(below);
}

void add_text(std::optional<std::string>& status, std::string text) {
  // "Saved" and then "Done" give "Saved. Done"; an unset status takes the text alone.
  status = status ? *status + ". " + text : std::move(text);
}

}  // namespace

void add_put_back_status(std::optional<std::string>& status, const SweptScratch& swept,
                         const std::filesystem::path& root, bool russian) {
  if (!swept.put_back.empty()) {
    std::vector<std::string> names;
    for (const std::filesystem::path& file : swept.put_back) {
      names.push_back(shown_path(root, file));
    }
    add_text(status,
             workspace_job_text(WorkspaceJobText::PutBackCutSave, russian, fmt::join(names, ", ")));
  }
  if (!swept.kept.empty()) {
    std::vector<std::string> names;
    std::vector<std::string> places;
    // Both lists are filled in the same pass, so the n-th place belongs to the n-th name.
    for (const KeptByteFile& kept : swept.kept) {
      names.push_back(shown_path(root, kept.file));
      places.push_back(shown_path(root, kept.kept));
    }
    add_text(status, workspace_job_text(WorkspaceJobText::KeptLaterChanges, russian,
                                        fmt::join(names, ", "), fmt::join(places, ", ")));
  }
  if (!swept.damaged.empty()) {
    std::vector<std::string> places;
    // Only the place of the record is shown here, not a file name as above.
    for (const KeptByteFile& damaged : swept.damaged) {
      places.push_back(shown_path(root, damaged.kept));
    }
    add_text(status, workspace_job_text(WorkspaceJobText::DamagedCutSaveRecord, russian,
                                        fmt::join(places, ", ")));
  }
}

}  // namespace vy::app
