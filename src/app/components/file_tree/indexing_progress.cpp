/*
 * Turns the indexing counts and phase into the card's text and fill, testing the two closing
 * phases before the counts, so those show no numbers.
 */
#include "app/components/file_tree/indexing_progress.h"

#include <algorithm>
#include <cmath>

#include "app/components/file_tree/explorer_texts.h"
#include "app/state/state_records.h"

namespace vy::app {

IndexingProgress indexing_progress(std::uint64_t done, std::uint64_t total, std::uint8_t phase,
                                   bool russian) {
  // The closing phases fill the whole track even if done is behind total, but keep the short idle
  // fill when no total was ever known.
  const float known_fill = total == 0 ? kIndexingIdleFill : kIndexingTrackWidth;
  if (phase == kIndexingComplete) {
    return {std::string(explorer_text(ExplorerText::IndexingComplete, russian)), known_fill};
  }
  if (phase == kIndexingFinalizing) {
    return {std::string(explorer_text(ExplorerText::Finalizing, russian)), known_fill};
  }
  if (total == 0) {
    return {std::string(explorer_text(ExplorerText::Counting, russian)), kIndexingIdleFill};
  }
  // total is above 0 here. For 250 of 200 the fraction stops at 1, giving a fill of 188 and the
  // text "100% (250/200)".
  const float fraction = static_cast<float>(std::min(done, total)) / static_cast<float>(total);
  const float width = std::clamp(fraction * kIndexingTrackWidth, 0.0f, kIndexingTrackWidth);
  const long percent = std::lround(fraction * 100.0f);
  std::string text(explorer_text(ExplorerText::IndexingPrefix, russian));
  text +=
      std::to_string(percent) + "% (" + std::to_string(done) + "/" + std::to_string(total) + ")";
  return {std::move(text), width};
}

}  // namespace vy::app
