#pragma once
// Small integer ids for lines, equal exactly when the lines' bytes are equal, so the diff's inner
// loop compares two integers instead of two strings.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vy::app {

class LineIds {
 public:
  // Room for up to `max_distinct` different lines.
  explicit LineIds(std::size_t max_distinct);

  // The id of this text; a text seen before gets the id it got then.
  std::uint32_t id_of(std::string_view text);

 private:
  // Open addressing over a power-of-two table at most half full; a slot holds id + 1, 0 is empty.
  std::vector<std::uint32_t> slots_;
  std::vector<std::string_view> texts_;  // by id
  std::vector<std::size_t> hashes_;      // by id
};

}  // namespace vy::app
