#pragma once
// The message list's scroll bookkeeping, run on every render before the rows are built: follow new
// content while the view is near the bottom, go to the bottom when another thread is shown, and
// put the reading position back after a fold or unfold. It reads what the list's last layout left
// in its ScrollHandle and asks for what the next layout should do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/geometry.h"
#include "ui/scroll_handle.h"

namespace vy::app {

// A layout that leaves the view within this distance of the bottom follows new content; one that
// leaves it farther up stops the following, unless new content pushed the end down (a following
// list goes on following a message however tall it grows).
inline constexpr float kFollowTailSlack = 96;

// The row at the viewport's top edge when a group or reasoning block was toggled, its offset from
// the edge (negative when the row starts above it), and the horizontal position.
struct ScrollAnchor {
  std::uint64_t row = 0;
  float x = 0;
  float row_offset = 0;
};

// What survives a render (fields of the chat view); the start values are those of a new view.
struct MessageListBook {
  std::optional<ScrollAnchor> scroll_anchor;
  std::optional<std::string> rendered_thread_id;
  std::optional<ui::Size> last_scroll_max;
  std::uint64_t content_fingerprint = 0;
  std::uint64_t last_message_count = 0;
  bool scroll_to_bottom = false;
  bool follow_tail = true;
  // The vertical position seen by the last render: a move since then (the wheel) is the user
  // leaving or reaching the bottom, even when the extent stayed the same.
  std::optional<float> last_offset_y;
  // The last render drew new content: the layout after it grew because the text did, not because
  // the reader folded something open.
  bool content_changed = false;
};

// One render's bookkeeping: `visible` rows will be drawn, `fingerprint` is their content
// fingerprint.
void run_list_bookkeeping(MessageListBook& book, const ui::ScrollHandle& scroll,
                          std::size_t visible, const std::optional<std::string>& active_thread_id,
                          std::uint64_t fingerprint);

// The anchor a fold toggle stores, from the last layout; nothing before the list was laid out.
std::optional<ScrollAnchor> anchor_at_viewport_top(const ui::ScrollHandle& scroll);

// A fold toggle: remembers the reading position and cancels a pending scroll to the bottom.
void note_fold_toggle(MessageListBook& book, const ui::ScrollHandle& scroll);

}  // namespace vy::app
