/*
 * Takes file names and extensions from path text alone, without touching the file system; results
 * are views into the argument.
 */
#include "core/parsing/internal/path_parts.h"

namespace vy::parsing_detail {

std::optional<std::string_view> file_name_of(std::string_view path, bool backslash) {
  auto is_separator = [backslash](char c) { return c == '/' || (backslash && c == '\\'); };
  // Trailing separators and "." components name the same folder, as in a path's normal form.
  while (!path.empty()) {
    if (is_separator(path.back())) {
      path.remove_suffix(1);
    } else if (path == "." ||
               (path.size() >= 2 && path.back() == '.' && is_separator(path[path.size() - 2]))) {
      // Drops only the "."; the next round drops the separator before it, so "a/b/." shrinks to
      // "a/b/", then "a/b". In "a/.." the character before the last is no separator, so ".." stays
      // and is refused below.
      path.remove_suffix(1);
    } else {
      break;
    }
  }
  size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1])) --start;
  std::string_view name = path.substr(start);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (backslash && name.size() == 2 && name[1] == ':') return std::nullopt;  // a drive
  return name;
}

std::optional<std::string_view> extension_of(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

}  // namespace vy::parsing_detail
