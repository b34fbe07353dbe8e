#include "app/components/file_tree/file_tree_rows.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "core/fs_context/path_filters.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

struct Entry {
  std::string name;  // as drawn
  std::string text;  // as the row's path names it: the name itself unless it has a fault
  NameFault fault = NameFault::None;
  std::filesystem::path full;  // folders only: a file's row needs no path of its own on disk
  bool is_dir = false;
};

// By name, byte-wise; of two entries whose names became the same text (none do, as drawn), the
// later one stays.
void sort_unique(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name < b.name; });
  auto kept = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (kept != entries.begin() && std::prev(kept)->name == it->name) {
      *std::prev(kept) = std::move(*it);
      continue;
    }
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  entries.erase(kept, entries.end());
}

}  // namespace

void build_file_tree(const std::filesystem::path& folder, const std::string& relative,
                     std::uint64_t depth, const std::unordered_set<std::string>& expanded_dirs,
                     std::vector<FileTreeRow>& rows, NameFault fault) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<Entry> folders, files;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::filesystem::directory_entry& entry = *it;
    const std::filesystem::path& full = entry.path();
    const std::string bytes = full.filename().native();
    if (is_ignored_name(bytes)) continue;
    std::string name = visible_name(bytes);
    const NameFault own = fault != NameFault::None ? fault : name_fault(bytes);
    std::string text = own == NameFault::None ? bytes : name;
    // The listing's file type answers for plain entries; only a link (or an unknown type) is
    // stat'ed, once.
    std::error_code type_error;
    const bool is_dir = entry.is_directory(type_error) && !type_error;
    if (is_dir) {
      folders.push_back(Entry{std::move(name), std::move(text), own, full, true});
    } else {
      files.push_back(Entry{std::move(name), std::move(text), own, {}, false});
    }
  }
  sort_unique(folders);
  sort_unique(files);
  rows.reserve(rows.size() + folders.size() + files.size());
  for (std::vector<Entry>* group : {&folders, &files}) {
    for (Entry& e : *group) {
      std::string path = relative.empty() ? e.text : relative + "/" + e.text;
      const bool expanded = !expanded_dirs.empty() && expanded_dirs.contains(path);
      rows.push_back(FileTreeRow{std::move(e.name), path, depth, e.is_dir, expanded, e.fault});
      if (e.is_dir && expanded) {
        build_file_tree(e.full, path, depth + 1, expanded_dirs, rows, e.fault);
      }
    }
  }
}

}  // namespace vy::app
