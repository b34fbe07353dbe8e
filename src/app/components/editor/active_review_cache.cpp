#include "app/components/editor/active_review_cache.h"

#include <optional>
#include <utility>

namespace vy::app {

ActiveReviewSnapshot ActiveReviewCache::take(const RwLock<Proposal>& member,
                                             std::string_view active_path,
                                             const DiffLookup& diffs) {
  // What the last take() replaced was drawn by the frame before it at the latest.
  for (ActiveReviewSnapshot& replaced : replaced_) replaced_earlier_.push_back(std::move(replaced));
  replaced_.clear();
  std::shared_ptr<const Proposal> proposal;
  // Taken before the lookups: a diff stored while they run moves it again.
  const std::uint64_t generation = diffs.generation();
  {
    // Read under the guard: no write can land between the count and the value it stands for.
    auto guard = member.read();
    const std::uint64_t writes = member.write_count();
    if (snapshot_.proposal && writes == writes_) {
      const bool settled =
          !snapshot_.review || !snapshot_.review->waiting() || generation == diff_generation_;
      if (active_path == path_ && settled) return snapshot_;
      proposal = snapshot_.proposal;
    } else {
      writes_ = writes;
      // The files' texts are shared: the copy costs what the proposal's small fields do.
      proposal = std::make_shared<const Proposal>(*guard);
    }
  }
  path_ = std::string(active_path);
  diff_generation_ = generation;
  if (snapshot_.proposal != proposal) replaced_.push_back({snapshot_.proposal, nullptr});
  snapshot_.proposal = proposal;
  const std::shared_ptr<const ActiveFileReview> earlier = std::move(snapshot_.review);
  snapshot_.review.reset();
  // Once an auto-fix runs its checks, what it applied is on disk: the tab shows the file itself.
  const bool checks_begun = proposal->applying && !proposal->command_results.empty();
  if (!active_path.empty() && !checks_begun) {
    if (std::optional<ActiveFileReview> review =
            build_active_file_review(*proposal, active_path, diffs, earlier.get())) {
      snapshot_.review = std::make_shared<const ActiveFileReview>(std::move(*review));
    }
  }
  if (earlier) replaced_.push_back({nullptr, earlier});
  return snapshot_;
}

}  // namespace vy::app
