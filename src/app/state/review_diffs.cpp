// The review's diffs and the job that computes them.

#include "app/state/review_diffs.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vy::app {
namespace {

struct TextPair {
  std::string original;
  std::string proposed;
};

// Copies of the proposal's text pairs and the member's write count they stand for.
std::vector<TextPair> proposal_pairs(const AppState& state, std::uint64_t& writes) {
  auto review = state.review.read();
  writes = state.review.write_count();
  std::vector<TextPair> pairs;
  pairs.reserve(review->files.size());
  for (const ProposalFile& file : review->files) pairs.push_back({file.original, file.proposed});
  return pairs;
}

// Diffs the first pair of the proposal the store lacks, after dropping the pairs of files no
// longer proposed; false when none is missing.
bool diff_a_missing_pair(AppState& state, std::uint64_t& writes) {
  std::vector<TextPair> pairs = proposal_pairs(state, writes);
  state.review_diffs.keep_only([&](std::string_view original, std::string_view proposed) {
    return std::ranges::any_of(pairs, [&](const TextPair& pair) {
      return pair.original == original && pair.proposed == proposed;
    });
  });
  for (TextPair& pair : pairs) {
    if (state.review_diffs.find(pair.original, pair.proposed)) continue;
    (void)state.review_diffs.diff_of_copies(std::move(pair.original), std::move(pair.proposed));
    return true;
  }
  return false;
}

void start_review_diffs(const std::shared_ptr<AppState>& state) {
  if (state->review_diffs_running.exchange(true)) return;
  (void)state->runtime->spawn_blocking([state](std::stop_token stop) {
    for (;;) {
      std::uint64_t writes = 0;
      while (!stop.stop_requested() && diff_a_missing_pair(*state, writes)) {
        raise_ui_revision(*state);
      }
      state->review_diffs_running.store(false);
      // A reader that found the job running after its last look relies on it to look again.
      if (stop.stop_requested() || state->review.write_count() == writes ||
          state->review_diffs_running.exchange(true)) {
        return;
      }
    }
  });
}

}  // namespace

std::shared_ptr<const LineDiffResult> review_diff_now(AppState& state, const ProposalFile& file) {
  return state.review_diffs.diff(file.original, file.proposed);
}

DiffLookup review_diffs_when_ready(const std::shared_ptr<AppState>& state) {
  return DiffLookup(
      [state](std::string_view original, std::string_view proposed) {
        auto found = state->review_diffs.find(original, proposed);
        if (!found) start_review_diffs(state);
        return found;
      },
      state->review_diffs);
}

bool review_diffs_ready(AppState& state) {
  auto review = state.review.read();
  return std::ranges::all_of(review->files, [&](const ProposalFile& file) {
    return state.review_diffs.find(file.original, file.proposed) != nullptr;
  });
}

}  // namespace vy::app
