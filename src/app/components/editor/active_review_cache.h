#pragma once
// The proposal and the active file's review as the editor last drew them, kept by the view while
// the review member has not been written and the active path stays the same: a frame over an
// unchanged proposal copies no file text, hashes nothing and counts no lines.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/components/editor/active_file_review.h"
#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/proposal.h"
#include "core/runtime/lock.h"

namespace vy::app {

struct ActiveReviewSnapshot {
  std::shared_ptr<const Proposal> proposal;        // never null
  std::shared_ptr<const ActiveFileReview> review;  // null when the active file has none
};

class ActiveReviewCache {
 public:
  // The member's proposal and the review of `active_path` in it ("" has none). The proposal is
  // copied again only after a write to the member; the review is built again after a write, for
  // another path, or while a diff it shows was not ready once the lookup's generation moved.
  ActiveReviewSnapshot take(const RwLock<Proposal>& member, std::string_view active_path,
                            const DiffLookup& diffs = shared_line_diff_cache());
  // The snapshots that take() replaced before the last one: by now no drawn element holds them,
  // so the caller can let them go off the UI thread (a review of a large file frees megabytes in
  // many pieces).
  std::vector<ActiveReviewSnapshot> take_replaced() { return std::exchange(replaced_earlier_, {}); }

 private:
  std::vector<ActiveReviewSnapshot> replaced_;          // by the last take()
  std::vector<ActiveReviewSnapshot> replaced_earlier_;  // by the takes before it
  std::uint64_t writes_ = 0;
  std::uint64_t diff_generation_ = 0;  // the lookup's when the review was built
  std::string path_;
  ActiveReviewSnapshot snapshot_;
};

}  // namespace vy::app
