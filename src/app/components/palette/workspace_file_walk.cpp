#include "app/components/palette/workspace_file_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>
#include <utility>

#include "app/state/app_state.h"
#include "core/support/unicode.h"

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

  std::string relative(const std::filesystem::path& path) const {
    std::string text = path_text(path);
    if (!root_text.empty() && text.starts_with(root_text)) text.erase(0, root_text.size());
    return text;
  }

  // Whether the folder is entered for the first time; one that cannot be stat'ed is walked.
  bool first_visit(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return true;
    return entered.emplace(st.st_dev, st.st_ino).second;
  }

  void walk(const std::filesystem::path& folder) {
    if (stop.stop_requested() || !first_visit(folder)) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    // Names as text in byte order; a name seen twice (two byte forms, one text) keeps the later.
    std::vector<std::pair<std::string, std::filesystem::path>> folders, files;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      const std::filesystem::directory_entry& entry = *it;
      std::string name = decode_utf8_lossy(entry.path().filename().native());
      if (is_skipped_palette_name(name)) continue;
      // The listing's type answers for plain entries; a link is stat'ed (followed) once.
      std::error_code type_error;
      const bool is_dir = entry.is_directory(type_error) && !type_error;
      (is_dir ? folders : files).emplace_back(std::move(name), entry.path());
    }
    for (auto* group : {&folders, &files}) {
      std::stable_sort(group->begin(), group->end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      auto last = std::unique(group->rbegin(), group->rend(),
                              [](const auto& a, const auto& b) { return a.first == b.first; });
      group->erase(group->begin(), last.base());
    }
    for (const auto& [name, path] : folders) walk(path);
    for (const auto& [name, path] : files) out->push_back(relative(path));
  }
};

}  // namespace

bool is_skipped_palette_name(std::string_view name) {
  return std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end();
}

void collect_workspace_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                             std::vector<std::string>& out, std::stop_token stop) {
  std::string root_text = path_text(root);
  if (!root_text.empty() && !root_text.ends_with('/')) root_text += '/';
  Walk walk{std::move(root_text), &out, {}, std::move(stop)};
  walk.walk(folder);
}

}  // namespace vy::app
