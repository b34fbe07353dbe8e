#pragma once
// A unit's fixed English/Russian texts as one table indexed by its text enum.

#include <array>
#include <cstddef>
#include <string_view>

namespace vy {

template <class Id>
struct TextRow {
  Id id;
  std::string_view english;
  std::string_view russian;
};

// True when row i holds text i, so a lookup by the enum's value finds its own row.
template <class Id, std::size_t N>
constexpr bool rows_follow_ids(const std::array<TextRow<Id>, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].id) != i) return false;
  }
  return true;
}

template <class Id, std::size_t N>
constexpr std::string_view pick_text(const std::array<TextRow<Id>, N>& rows, Id id, bool russian) {
  const TextRow<Id>& row = rows[static_cast<std::size_t>(id)];
  return russian ? row.russian : row.english;
}

}  // namespace vy
