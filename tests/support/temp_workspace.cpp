/*
 * Gives a test a uniquely named folder and deletes it with everything in it at the end. The
 * members take paths relative to that root and resolve them through path(). Failures to create,
 * write or read are reported as test failures instead of exceptions, and root_ stays empty if the
 * folder could not be made. The free functions at the end list or snapshot any folder for
 * comparison.
 */
#include "support/temp_workspace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace vy::test {

TempWorkspace::TempWorkspace(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // mkdtemp replaces the six X's in place, so it needs a writable string, and pattern then holds
  // the real name.
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temp folder from " << pattern;
    return;
  }
  // Resolves symlinks in the temp path, so root() equals what a child process reports as its
  // folder.
  root_ = std::filesystem::canonical(pattern, ec);
  if (ec) root_ = pattern;
}

TempWorkspace::~TempWorkspace() {
  // Without this check a failed constructor would lead to work on an empty path.
  if (root_.empty()) return;
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(
           root_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // permissions() follows links, so a link to a folder is left out to keep its target unchanged.
    // The change comes before increment() opens the folder, so it can then be entered.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  // The iterator visits only what is below the root, so the root needs its own call.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempWorkspace::path(std::string_view rel) const {
  if (rel.empty()) return root_;
  // rel must be relative: an absolute path would replace root_ in the join.
  return root_ / std::filesystem::path(rel);
}

std::filesystem::path TempWorkspace::write_file(std::string_view rel, std::string_view text) const {
  std::filesystem::path target = path(rel);
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing before the check flushes the buffer, so a late write error, such as a full disk, is
  // seen too.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << target;
  return target;
}

std::string TempWorkspace::read_file(std::string_view rel) const {
  std::ifstream in(path(rel), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path(rel);
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path TempWorkspace::mkdir(std::string_view rel) const {
  std::filesystem::path target = path(rel);
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  if (ec) ADD_FAILURE() << "cannot create " << target << ": " << ec.message();
  return target;
}

bool TempWorkspace::exists(std::string_view rel) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path(rel), ec));
}

void TempWorkspace::remove(std::string_view rel) const {
  std::error_code ec;
  std::filesystem::remove_all(path(rel), ec);
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> tree_of(const std::filesystem::path& root,
                                           std::initializer_list<std::string_view> skipped) {
  std::map<std::string, std::string> files;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // Names match at any depth, for files as well as folders, and a skipped folder is not entered.
    if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    // For root /t the file /t/a/b.txt gets the key "a/b.txt". Empty folders leave no entry.
    files[it->path().lexically_relative(root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

}  // namespace vy::test
