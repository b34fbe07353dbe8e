/*
 * Walks root and path side by side, component by component, and rebuilds what is left of the path.
 */
#include "core/execution/path_under.h"

namespace vy {

std::optional<std::filesystem::path> path_under(const std::filesystem::path& root,
                                                const std::filesystem::path& path) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    // A trailing separator gives an empty last component.
    if (r->empty()) continue;
    // Whole components are compared, so /a/bc does not lie under /a/b.
    if (p == path.end() || *p != *r) return std::nullopt;
    ++p;
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) {
    if (!p->empty()) rest /= *p;
  }
  return rest;
}

}  // namespace vy
