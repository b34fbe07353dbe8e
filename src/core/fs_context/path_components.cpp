/*
 * Cuts a relative path into its names and refuses writes that would enter protected folders. The
 * pieces are views into the caller's text, so that text must outlive them; the write check then
 * compares each piece in ASCII lower case.
 */
#include "core/fs_context/path_components.h"

#include <algorithm>
#include <string>

#include "core/fs_context/path_filters.h"
#include "core/support/unicode.h"

namespace vy {

std::vector<std::string_view> split_path_components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(component);
    // Steps past the separator: "a/b" starts at 0, 2, then 4, which ends the loop.
    start = end + 1;
  }
  return components;
}

bool is_git_name(std::string_view name) {
  return name.size() == 4 && ascii_lowercase(name) == ".git";
}

Status check_write_components(std::span<const std::string_view> components) {
  for (std::string_view component : components) {
    if (is_git_name(component)) return fail(std::string(kGitWrite));
    if (is_ide_folder_name(ascii_lowercase(component))) return fail(std::string(kIdeFolderWrite));
  }
  return ok();
}

}  // namespace vy
