// The review's diffs and the job that computes them.

#include "app/state/review_diffs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/shared_text.h"

namespace vy::app {
namespace {

struct TextPair {
  SharedText original;
  SharedText proposed;
};

// The proposal's text pairs (shared, so nothing is copied) and the member's write count they stand
// for.
std::vector<TextPair> proposal_pairs(const AppState& state, std::uint64_t& writes) {
  auto review = state.review.read();
  writes = state.review.write_count();
  std::vector<TextPair> pairs;
  pairs.reserve(review->files.size());
  for (const ProposalFile& file : review->files) pairs.push_back({file.original, file.proposed});
  return pairs;
}

// Diffs the proposal's pairs the store lacks, raising the UI revision after each, once the pairs
// of files no longer proposed are dropped. `writes` is the member's write count the pairs stand
// for.
void diff_missing_pairs(AppState& state, std::uint64_t& writes, const std::stop_token& stop) {
  std::vector<TextPair> pairs = proposal_pairs(state, writes);
  state.review_diffs.keep_only([&](std::string_view original, std::string_view proposed) {
    return std::ranges::any_of(pairs, [&](const TextPair& pair) {
      return same_bytes(pair.original, original) && same_bytes(pair.proposed, proposed);
    });
  });
  for (TextPair& pair : pairs) {
    if (stop.stop_requested()) return;
    if (state.review_diffs.find_identical(pair.original, pair.proposed)) continue;
    // Found by its bytes (and from then on by identity) or computed.
    (void)state.review_diffs.diff_shared(pair.original, pair.proposed);
    raise_ui_revision(state);
  }
}

void start_review_diffs(const std::shared_ptr<AppState>& state) {
  if (state->review_diffs_running.exchange(true)) return;
  (void)state->runtime->spawn_blocking([state](std::stop_token stop) {
    for (;;) {
      std::uint64_t writes = 0;
      diff_missing_pairs(*state, writes, stop);
      state->review_diffs_running.store(false);
      // A reader that found the job running after it copied the pairs relies on it to look again.
      if (stop.stop_requested() || state->review.write_count() == writes ||
          state->review_diffs_running.exchange(true)) {
        return;
      }
    }
  });
}

}  // namespace

std::shared_ptr<const LineDiffResult> review_diff_now(AppState& state, const ProposalFile& file) {
  return state.review_diffs.diff_shared(file.original, file.proposed);
}

DiffLookup review_diffs_when_ready(const std::shared_ptr<AppState>& state) {
  return DiffLookup(
      [state](const SharedText& original, const SharedText& proposed) {
        // By identity only: the texts' bytes are read (hashed, compared) by the job.
        auto found = state->review_diffs.find_identical(original, proposed);
        if (!found) start_review_diffs(state);
        return found;
      },
      state->review_diffs);
}

bool review_diffs_ready(AppState& state) {
  auto review = state.review.read();
  return std::ranges::all_of(review->files, [&](const ProposalFile& file) {
    return state.review_diffs.find_identical(file.original, file.proposed) != nullptr;
  });
}

}  // namespace vy::app
