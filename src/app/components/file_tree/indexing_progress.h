#pragma once
// What the explorer's indexing box shows for the workspace's counts and phase.

#include <cstdint>
#include <string>

namespace vy::app {

inline constexpr float kIndexingTrackWidth = 188;
inline constexpr float kIndexingIdleFill = 18;  // no total known yet

struct IndexingProgress {
  std::string text;
  float fill_width = 0;  // on a track of kIndexingTrackWidth, drawn as that share of the track
  friend bool operator==(const IndexingProgress&, const IndexingProgress&) = default;
};

// "Indexing 25% (50/200)" and a fill of 47 for 50 of 200; the counts are shown as stored, the
// fraction never above 1.
IndexingProgress indexing_progress(std::uint64_t done, std::uint64_t total, std::uint8_t phase,
                                   bool russian);

}  // namespace vy::app
