#include "app/components/palette/workspace_file_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "app/state/app_state.h"
#include "core/fs_context/path_filters.h"
#include "core/support/visible_name.h"
#include "core/support/writer_scratch.h"

namespace vy::app {

namespace {

constexpr std::array<std::string_view, 6> kSkippedNames = {".git",  "dist",   ".next",
                                                           "build", "target", "node_modules"};

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  std::string root_text;  // with a trailing "/" unless empty
  std::vector<std::string>* out;
  std::set<FolderId> entered;
  std::stop_token stop;

  // Whether the folder is entered for the first time; one that cannot be stat'ed is walked.
  bool first_visit(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return true;
    return entered.emplace(st.st_dev, st.st_ino).second;
  }

  // What the texts of the folder's entries start with, relative to the root: an entry's path is
  // the folder's, a "/" unless it ends with one, and the name; "/" ends every decoded part, so
  // the text is the folder's text joined the same way. None when the folder's text does not
  // start with the root's, as then each entry's whole text is tested.
  std::optional<std::string> relative_prefix(const std::filesystem::path& folder) const {
    std::string text = path_text(folder);
    if (!text.empty() && !text.ends_with('/')) text += '/';
    if (!text.starts_with(root_text)) return std::nullopt;
    text.erase(0, root_text.size());
    return text;
  }

  std::string relative(const std::filesystem::path& path) const {
    std::string text = path_text(path);
    if (!root_text.empty() && text.starts_with(root_text)) text.erase(0, root_text.size());
    return text;
  }

  void walk(const std::filesystem::path& folder) {
    if (stop.stop_requested() || !first_visit(folder)) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    const std::optional<std::string> prefix = relative_prefix(folder);
    // Names as text in byte order; a name seen twice (two byte forms, one text) keeps the later.
    // A file's text is all that is kept of it.
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
    std::vector<std::pair<std::string, std::string>> files;  // name, relative text
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      const std::filesystem::directory_entry& entry = *it;
      const std::string& native = entry.path().native();
      const std::size_t slash = native.rfind('/');
      std::string name(std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1));
      if (is_skipped_palette_name(name)) continue;
      // A name no text path can stand for (not UTF-8, a line break in it) opens from no row: the
      // explorer lists it and says why.
      if (name_fault(name) != NameFault::None) continue;
      // The listing's type answers for plain entries; a link is stat'ed (followed) once.
      std::error_code type_error;
      if (entry.is_directory(type_error) && !type_error) {
        folders.emplace_back(std::move(name), entry.path());
      } else {
        std::string text = prefix ? *prefix + name : relative(entry.path());
        files.emplace_back(std::move(name), std::move(text));
      }
    }
    keep_last_of_each_name(folders);
    keep_last_of_each_name(files);
    for (const auto& [name, path] : folders) walk(path);
    for (auto& [name, text] : files) out->push_back(std::move(text));
  }

  template <class Group>
  static void keep_last_of_each_name(Group& group) {
    std::stable_sort(group.begin(), group.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto last = std::unique(group.rbegin(), group.rend(),
                            [](const auto& a, const auto& b) { return a.first == b.first; });
    group.erase(group.begin(), last.base());
  }
};

}  // namespace

bool is_skipped_palette_name(std::string_view name) {
  return std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end() ||
         is_ide_folder_name(name) || is_writer_scratch_name(name);
}

void collect_workspace_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                             std::vector<std::string>& out, std::stop_token stop) {
  std::string root_text = path_text(root);
  if (!root_text.empty() && !root_text.ends_with('/')) root_text += '/';
  Walk walk{std::move(root_text), &out, {}, std::move(stop)};
  walk.walk(folder);
}

}  // namespace vy::app
