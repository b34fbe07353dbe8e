/*
 * Cuts a path into views of its components and recognises ".git" among them; the views point into
 * the caller's text, which must outlive them.
 */
#include "core/mcp/path_components.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy {

std::vector<std::string_view> split_path_components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view component = path.substr(start, end - start);
    // ".." is kept, so callers have to deal with it themselves.
    if (!component.empty() && component != ".") components.push_back(component);
    // For "a/b" start goes 0, 2, 4, and 4 > 3 ends the loop.
    start = end + 1;
  }
  return components;
}

bool is_git_name(std::string_view name) {
  return name.size() == 4 && ascii_lowercase(name) == ".git";
}

bool has_git_component(const std::vector<std::string_view>& components) {
  return std::ranges::any_of(components, is_git_name);
}

}  // namespace vy
