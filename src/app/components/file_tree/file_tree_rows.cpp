#include "app/components/file_tree/file_tree_rows.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/state/app_state.h"

namespace vy::app {
namespace {

constexpr std::array<std::string_view, 13> kSkippedNames = {
    "out",  ".git",  ".build", ".turbo", ".cache",    "coverage",   "node_modules",
    "dist", ".next", "build",  "target", "out-build", "out-vscode",
};

struct Entry {
  std::string name;
  std::filesystem::path full;
  bool is_dir = false;
};

// By name, byte-wise; of two entries whose names became the same text, the later one stays.
void sort_unique(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::vector<Entry> kept;
  kept.reserve(entries.size());
  for (Entry& e : entries) {
    if (!kept.empty() && kept.back().name == e.name) {
      kept.back() = std::move(e);
    } else {
      kept.push_back(std::move(e));
    }
  }
  entries = std::move(kept);
}

}  // namespace

bool is_skipped_tree_name(std::string_view name) {
  return std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end();
}

void build_file_tree(const std::filesystem::path& folder, const std::string& relative,
                     std::uint64_t depth, const std::unordered_set<std::string>& expanded_dirs,
                     std::vector<FileTreeRow>& rows) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<Entry> folders, files;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::filesystem::directory_entry& entry = *it;
    std::string name = path_text(entry.path().filename());
    if (is_skipped_tree_name(name)) continue;
    // The listing's file type answers for plain entries; only a link (or an unknown type) is
    // stat'ed, once.
    std::error_code type_error;
    const bool is_dir = entry.is_directory(type_error) && !type_error;
    (is_dir ? folders : files).push_back(Entry{std::move(name), entry.path(), is_dir});
  }
  sort_unique(folders);
  sort_unique(files);
  for (std::vector<Entry>* group : {&folders, &files}) {
    for (Entry& e : *group) {
      std::string path = relative.empty() ? e.name : relative + "/" + e.name;
      const bool expanded = expanded_dirs.contains(path);
      rows.push_back(FileTreeRow{std::move(e.name), path, depth, e.is_dir, expanded});
      if (e.is_dir && expanded) build_file_tree(e.full, path, depth + 1, expanded_dirs, rows);
    }
  }
}

}  // namespace vy::app
