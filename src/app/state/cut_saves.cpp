#include "app/state/cut_saves.h"

#include <fmt/ranges.h>

#include <vector>

#include "app/state/state_dir.h"
#include "app/state/workspace_job_texts.h"
#include "core/fs_context/path_filters.h"

namespace vy::app {

void keep_old_bytes_in_state_folder() {
  if (auto folder = state_dir()) set_kept_bytes_folder(*folder / "kept-bytes");
}

void add_put_back_status(std::optional<std::string>& status, const SweptScratch& swept,
                         const std::filesystem::path& root, bool russian) {
  if (swept.put_back.empty()) return;
  std::vector<std::string> names;
  for (const std::filesystem::path& file : swept.put_back) {
    const std::filesystem::path below = path_below_root(root, file);
    names.push_back(below == file ? file.string() : slash_path_string(below));
  }
  std::string text =
      workspace_job_text(WorkspaceJobText::PutBackCutSave, russian, fmt::join(names, ", "));
  status = status ? *status + ". " + text : std::move(text);
}

}  // namespace vy::app
