#pragma once
// The six review actions of the editor (namespace vy_editor_review, none with data), bound to
// alt-k, alt-j, alt-n, alt-a, alt-d and alt-c without a key context; the panel root handles them
// while a file is active and the focus lies inside the editor.

#include <string_view>

namespace vy::app::vy_editor_review {

struct PrevReviewHunk {
  static constexpr std::string_view action_name = "vy_editor_review::PrevReviewHunk";
};
struct NextReviewHunk {
  static constexpr std::string_view action_name = "vy_editor_review::NextReviewHunk";
};
struct NextPendingReviewHunk {
  static constexpr std::string_view action_name = "vy_editor_review::NextPendingReviewHunk";
};
struct AcceptReviewHunk {
  static constexpr std::string_view action_name = "vy_editor_review::AcceptReviewHunk";
};
struct RejectReviewHunk {
  static constexpr std::string_view action_name = "vy_editor_review::RejectReviewHunk";
};
struct ToggleReviewHunkCollapse {
  static constexpr std::string_view action_name = "vy_editor_review::ToggleReviewHunkCollapse";
};

}  // namespace vy::app::vy_editor_review
