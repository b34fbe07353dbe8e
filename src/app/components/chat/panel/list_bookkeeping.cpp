#include "app/components/chat/panel/list_bookkeeping.h"

#include <algorithm>

namespace vy::app {
namespace {

bool same_extent(const std::optional<ui::Size>& a, const ui::Size& b) {
  return a && a->width == b.width && a->height == b.height;
}

}  // namespace

void run_list_bookkeeping(MessageListBook& book, const ui::ScrollHandle& scroll,
                          std::size_t visible, const std::optional<std::string>& active_thread_id,
                          std::uint64_t fingerprint) {
  const std::size_t measured = scroll.child_count();
  const bool same_thread = book.rendered_thread_id == active_thread_id;
  const bool laid_out = visible > 0 && measured == visible;
  ui::Point d = scroll.offset();
  const ui::Size max = scroll.max_offset();
  auto clamp_to_extent = [&](ui::Point p) {
    return ui::Point{std::clamp(p.x, 0.f, max.width), std::clamp(p.y, 0.f, max.height)};
  };
  auto apply = [&](ui::Point p) {
    if (p.x != d.x || p.y != d.y) scroll.set_offset(p);
    d = p;
  };

  if (!same_thread) {
    book.rendered_thread_id = active_thread_id;
    book.content_fingerprint = 0;
    book.follow_tail = true;
    if (visible == 0) {
      apply({0, 0});
      book.scroll_to_bottom = false;
    } else {
      book.scroll_to_bottom = true;
      if (laid_out) apply(clamp_to_extent(d));
    }
  } else if (measured > 0) {
    // A move is looked for even while new rows wait for their first layout: the position and
    // extent of the last layout still say how far the reader is from the bottom, and a request
    // to the bottom made before the wheel must not outlive it.
    const bool layout_changed = laid_out && !(measured == book.last_message_count &&
                                              same_extent(book.last_scroll_max, max));
    const bool moved = book.last_offset_y && *book.last_offset_y != d.y;
    if (layout_changed || moved) {
      // New text that grew below the view moved the end away, not the reader: a list that follows
      // goes on following however tall the last message grew in one step.
      const bool text_grew = layout_changed && !moved && book.content_changed;
      if (!(text_grew && book.follow_tail)) {
        book.follow_tail = max.height - d.y <= kFollowTailSlack;
      }
      // The user scrolled away from the tail since the request: it no longer holds.
      if (moved && !book.follow_tail) book.scroll_to_bottom = false;
      if (laid_out) apply(clamp_to_extent(d));
    }
  }

  // New content while following goes to the end at the layout that places it. Asked a render
  // later, the list would first keep its top row in place while the rows below it were measured,
  // and that shift would read as the reader scrolling away.
  // The request is kept for the list's next layout, which measures whatever rows are new first.
  const bool fresh = visible > 0 && fingerprint != book.content_fingerprint;
  const bool follow_now = fresh && book.follow_tail && !book.scroll_anchor;

  if (book.scroll_anchor && laid_out) {
    const ScrollAnchor& a = *book.scroll_anchor;
    float y = d.y;
    if (a.row < measured) y = scroll.child_top(static_cast<std::size_t>(a.row)) - a.row_offset;
    apply(clamp_to_extent({a.x, y}));
    book.scroll_anchor.reset();
  }

  if (follow_now || (book.scroll_to_bottom && laid_out)) {
    scroll.scroll_to_bottom();
    book.scroll_to_bottom = false;
  }

  book.last_message_count = measured;
  book.last_scroll_max = laid_out ? std::optional<ui::Size>(max) : std::nullopt;

  book.content_changed = fresh;
  if (visible == 0) {
    book.content_fingerprint = 0;
    book.scroll_to_bottom = false;
    book.follow_tail = true;
    apply({0, 0});
  } else if (fresh) {
    book.content_fingerprint = fingerprint;
    // A reading position put back first takes the request next time.
    if (book.follow_tail && !follow_now) book.scroll_to_bottom = true;
  }
  book.last_offset_y = measured > 0 ? std::optional<float>(d.y) : std::nullopt;
}

std::optional<ScrollAnchor> anchor_at_viewport_top(const ui::ScrollHandle& scroll) {
  const std::size_t count = scroll.child_count();
  if (count == 0) return std::nullopt;
  const ui::Point d = scroll.offset();
  std::size_t row = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (scroll.child_top(i) <= d.y)
      row = i;
    else
      break;
  }
  if (scroll.child_top(row) + scroll.child_height(row) < d.y && row + 1 < count) ++row;
  return ScrollAnchor{row, d.x, scroll.child_top(row) - d.y};
}

void note_fold_toggle(MessageListBook& book, const ui::ScrollHandle& scroll) {
  book.scroll_anchor = anchor_at_viewport_top(scroll);
  book.scroll_to_bottom = false;
}

}  // namespace vy::app
