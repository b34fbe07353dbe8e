#include "core/fs_context/workspace_walk.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace vy {

void walk_workspace_files(const fs::path& root,
                          const std::function<bool(const fs::path&, bool)>& prune,
                          const std::function<void(const fs::path&)>& visit) {
  std::error_code ec;
  // The root is followed when it is a symbolic link to a folder; links below it never are.
  fs::file_status root_status = fs::symlink_status(root, ec);
  if (!ec && fs::is_symlink(root_status)) {
    std::error_code follow_ec;
    if (const fs::file_status target = fs::status(root, follow_ec);
        !follow_ec && fs::is_directory(target))
      root_status = target;
  }
  if (ec || prune(root, fs::is_directory(root_status))) return;
  if (!fs::is_directory(root_status)) {
    if (!fs::is_symlink(root_status)) visit(root);
    return;
  }
  // An explicit stack of open listings keeps the pre-order of a recursive walk without recursion.
  std::vector<fs::directory_iterator> stack;
  fs::directory_iterator first(root, ec);
  if (ec) return;
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    fs::directory_iterator& it = stack.back();
    if (it == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    const fs::path path = it->path();
    // The entry's type as the listing gave it (no stat per entry); an entry of unknown type is
    // looked up without following links.
    std::error_code status_ec;
    const bool symlink = it->is_symlink(status_ec);
    const bool directory = !status_ec && !symlink && it->is_directory(status_ec);
    std::error_code next_ec;
    it.increment(next_ec);
    if (next_ec) it = fs::directory_iterator();  // the rest of this listing is unreadable
    if (status_ec || symlink) continue;
    if (prune(path, directory)) continue;
    if (!directory) {
      visit(path);
      continue;
    }
    std::error_code open_ec;
    fs::directory_iterator child(path, open_ec);
    if (!open_ec) stack.push_back(std::move(child));
  }
}

}  // namespace vy
