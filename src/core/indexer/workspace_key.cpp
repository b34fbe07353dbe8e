/*
 * Builds the key in three steps: cut off the root, make the text valid UTF-8, unify the
 * separators.
 */
#include "core/indexer/workspace_key.h"

#include <algorithm>

#include "core/fs_context/path_filters.h"
#include "core/support/unicode.h"

namespace vy {

std::string workspace_relative_key(const std::filesystem::path& root,
                                   const std::filesystem::path& path) {
  std::string key = path_below_root(root, path).native();
  if (!is_valid_utf8(key)) key = decode_utf8_lossy(key);
  // `src\a.cc` and `src/a.cc` thus share one key.
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

}  // namespace vy
