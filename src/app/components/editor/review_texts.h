#pragma once
// The review texts of the editor (review panel, hunk overview, active-hunk bar, hints, review rows
// and the review operations; the change-kind labels and the texts shared with the code area's
// review header are the editor's own, in editor_texts.h): English and Russian pairs, the Russian
// one used when the UI locale is exactly "ru-RU". Templates hold "{}" placeholders filled in order.

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/support/text_table.h"

namespace vy::app {

enum class ReviewText : std::uint8_t {
  AssistantUnavailable,
  // Review panel.
  Header,
  Description,
  Ready,
  AcceptWholeFile,
  RejectWholeFile,
  RevertFileDecisions,
  Totals,
  StillPending,
  ReviewCompleted,
  Apply,
  ApplyWithAutofix,
  DiscardChangeSet,
  // Hunk overview and active-hunk bar.
  HunkOverview,
  BarStatus,
  BarWillBeExcluded,
  BarWillBeApplied,
  BarPendingReview,
  JumpToNextPendingHunk,
  AcceptActiveHunkIntoSet,
  RejectActiveHunkAndExclude,
  // Hints.
  FileHint,
  ChipHint,
  ChipPendingReview,
  CollapsedSuffix,
  HunkHeaderHint,
  // Review rows.
  InlineCaption,
  HunkLabel,
  RowRejected,
  RowAccepted,
  ExpandThisHunk,
  CollapseThisHunk,
  AcceptThisHunk,
  RejectThisHunk,
  Focus,
  HiddenRows,
  // Where a diff is drawn while it is being computed.
  Comparing,
};

using ReviewTextRow = TextRow<ReviewText>;

// Every row, in the order of ReviewText.
std::span<const ReviewTextRow> review_text_table();

std::string_view review_text(ReviewText id, bool russian);

template <typename... Args>
std::string review_text(ReviewText id, bool russian, const Args&... args) {
  return fmt::format(fmt::runtime(review_text(id, russian)), args...);
}

}  // namespace vy::app
