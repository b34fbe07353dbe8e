/*
 * Prepares one render's rows and pieces and builds the virtual list over them.
 * prepare_message_rows must run first, on a frame whose messages and visible positions are set: it
 * fills the rows, cuts assistant bodies into pieces and gives the list one layout key per piece.
 * message_list then captures the finished frame in its callbacks, which look up a piece by index
 * to build it or to estimate its height. The estimates repeat the paddings, widths and font sizes
 * used in message_rows.cpp and message_body.cpp, so a change to the drawing there needs the same
 * change here.
 */
#include "app/components/chat/panel/message_list.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <variant>

#include "app/components/chat/panel/message_list_model.h"
#include "app/components/chat/panel/reasoning_text.h"

namespace vy::app {
namespace {

using ui::div;
using ui::px;

constexpr float kRowGap = 8;

// Lines of text at a font size in a width: one per line at least, more where the bytes would not
// fit (about 0.55 em per byte).
float text_height(std::size_t lines, std::size_t bytes, float font, float width, float gap) {
  // For 1 line of 200 bytes at font 13 in a width of 300: 200 * 13 * 0.55 / 300 is 4.77, rounded
  // up to 5 lines of 16.9, so 84.5. Widths under 48 count as 48, which also keeps the division
  // away from zero and negative widths.
  const float per_line = font * 1.3f;
  const float wrapped = std::ceil(static_cast<float>(bytes) * font * 0.55f / std::max(width, 48.f));
  const float shown = std::max(static_cast<float>(std::max<std::size_t>(lines, 1)), wrapped);
  // Gaps are counted between source lines only, since wrapped parts of one line have none between
  // them.
  return shown * per_line + gap * static_cast<float>(lines > 1 ? lines - 1 : 0);
}

// What a body block probably measures in the card's text width, before it is built.
float block_estimate(const BodyBlock& b, float width) {
  using namespace chat_blocks;
  // The 2 is the heading's top padding; the sizes are those of heading_size.
  if (const auto* h = std::get_if<Heading>(&b.block)) {
    const float size = h->level <= 1 ? 17.f : h->level == 2 ? 15.f : 13.f;
    return 2 + text_height(1, b.bytes, size, width, 0);
  }
  // A line is 12 px text plus 8 of cell padding and 1 of border, 24.6 in all, and the 2 is the
  // box's own border. Three lines give 75.8. Wrapping inside cells is not counted.
  if (std::holds_alternative<Table>(b.block)) {
    return 2 + static_cast<float>(b.lines) * (12 * 1.3f + 9);
  }
  // 18 is the vertical padding of 8 twice plus the border, and 26 the horizontal padding of 12
  // twice plus the border.
  if (std::holds_alternative<Code>(b.block))
    return 18 + text_height(b.lines, b.bytes, 11, width - 26, 4);
  // 24 is the bullet's 16 px column and the 8 px gap after it.
  if (std::holds_alternative<BulletList>(b.block)) {
    return text_height(b.lines, b.bytes, 13, width - 24, 4);
  }
  return text_height(b.lines, b.bytes, 13, width, 4);
}

float piece_estimate(const MessageListFrame& f, std::size_t index, float list_width) {
  if (index >= f.pieces.size()) return 0;
  const ListPiece& p = f.pieces[index];
  const MessageRow& row = f.rows[p.row];
  // The card is at most 640 wide and has 8 px of padding on either side.
  const float card_text = std::min(list_width, 640.f) - 16;
  if (p.blocks) {
    const auto [begin, end] = *p.blocks;
    // Follows assistant_body_piece: 8 above a piece that continues the body, 4 below the one that
    // ends it, and 8 between blocks.
    float h = (begin > 0 ? 8.f : 0.f) + (end >= row.blocks.size() ? 4.f : 0.f);
    for (std::size_t b = begin; b < end; ++b) {
      h += (b > begin ? 8.f : 0.f) + block_estimate(row.blocks[b], card_text);
    }
    return h;
  }
  const float gap = p.row > 0 ? kRowGap : 0;
  const ChatMessageView& m = *row.message;
  if (m.compact) {
    // A folded group is its header alone; an open one adds a flat 40 per activity, whatever its
    // detail text.
    return gap + 34 + (row.group_folded ? 0 : 40 * static_cast<float>(m.activities.size()));
  }
  if (m.role == ChatRole::Assistant) {
    // Head only: top padding, header line, a folded reasoning card if there is one, and the bottom
    // padding only when no body piece follows to carry it.
    return gap + 4 + 22 + (row.reasoning ? 44.f : 0.f) + (row.blocks.empty() ? 4.f : 0.f);
  }
  if (m.role == ChatRole::User) {
    // 26 and 34 are user_row's vertical and horizontal padding plus its border; 420 is its maximum
    // width.
    return gap + 26 + text_height(1, m.content.size(), 13, std::min(list_width, 420.f) - 34, 0);
  }
  return gap + 8 + text_height(1, m.content.size(), 11, std::min(list_width, 520.f) - 16, 0);
}

}  // namespace

bool FoldSets::folded(const std::string& key) {
  // insert reports true only for a key not met before, so a key that is in seen but not in
  // collapsed stays open.
  if (seen.insert(key).second) collapsed.insert(key);
  return collapsed.contains(key);
}

void prepare_message_rows(MessageListFrame& frame, FoldSets groups, FoldSets reasoning,
                          ChatPanelCache& cache) {
  frame.rows.clear();
  frame.rows.reserve(frame.visible.size());
  frame.pieces.clear();
  std::vector<std::uint64_t> keys;
  std::vector<std::size_t> row_starts;
  row_starts.reserve(frame.visible.size());
  for (std::size_t i = 0; i < frame.visible.size(); ++i) {
    const std::size_t at = frame.visible[i];
    const ChatMessageView& m = (*frame.messages)[at];
    MessageRow row;
    row.message = &m;
    row.visible_index = i;
    // The first row has no gap above it, so its height differs from the same message further down;
    // the shape carries that into the key.
    RowShape shape{.first = i == 0};
    // Taken before the row's first piece is pushed, so it is the index of that piece.
    row_starts.push_back(frame.pieces.size());
    frame.pieces.push_back({i, std::nullopt});
    if (m.compact) {
      row.group_key = activity_group_key(m, i);
      row.group_folded = groups.folded(row.group_key);
      shape.group_folded = row.group_folded;
      keys.push_back(row_layout_key(m, shape));
    } else if (m.role == ChatRole::Assistant) {
      if (std::optional<std::string> shown = reasoning_display_text(m.reasoning)) {
        ReasoningRow r;
        r.key = reasoning_key(m.run_id, i);
        r.folded = reasoning.folded(r.key);
        r.display_text = std::move(*shown);
        shape.reasoning_folded = r.folded;
        row.reasoning = std::move(r);
      }
      // Parsed bodies are looked up by position in the conversation, not among the visible
      // messages, so hiding an earlier message does not shift them.
      row.blocks = cache.blocks.blocks(at, m.content);
      // The head pads its bottom only when there is no body, so whether blocks exist is part of
      // its key.
      keys.push_back(head_layout_key(m, shape, !row.blocks.empty()));
      const std::size_t n = row.blocks.size();
      const std::span<const std::uint64_t> piece_keys = row.blocks.piece_keys();
      // Cuts the blocks into runs of kBlocksPerPiece, the last one possibly shorter. With 4 per
      // piece, 10 blocks would give [0, 4), [4, 8) and [8, 10). One key is pushed per piece,
      // keeping keys and pieces aligned.
      for (std::size_t begin = 0, piece = 0; begin < n; begin += kBlocksPerPiece, ++piece) {
        const std::size_t end = std::min(n, begin + kBlocksPerPiece);
        frame.pieces.push_back({i, std::pair{begin, end}});
        keys.push_back(piece < piece_keys.size() ? piece_keys[piece]
                                                 : blocks_layout_key(row.blocks, begin, end));
      }
    } else {
      keys.push_back(row_layout_key(m, shape));
    }
    frame.rows.push_back(std::move(row));
  }
  cache.blocks.trim(frame.messages->size());
  // The layout keys are not given the language, yet translated labels can change a row's height,
  // so a switch drops the old keys and empties the list before the sync.
  if (cache.russian != frame.russian) {
    cache.russian = frame.russian;
    cache.row_keys.clear();
    cache.list.reset(0);
  }
  sync_list_rows(cache.list, cache.row_keys, std::move(keys));
  // The row starts index into the new items, so they are passed on after the sync; the guesses are
  // likewise keyed from cache.row_keys once it has been synced.
  cache.list.group_rows(std::move(row_starts));
  cache.guesses->set_keys(cache.row_keys);
  frame.guesses = cache.guesses;
}

ui::Div message_list(std::shared_ptr<const MessageListFrame> frame, const ChatPanelCache& cache,
                     ui::AnyElement empty) {
  auto style = [](ui::Div d) {
    return std::move(d).flex_1().min_w(px(0)).min_h(px(0)).p_y(px(8)).p_x(px(12));
  };
  if (frame->rows.empty()) {
    // The empty view uses the same id and scroll handle as the list.
    return style(div()
                     .id("chat-messages")
                     .flex_col()
                     .overflow_y_scroll()
                     .track_scroll(cache.list.scroll_handle())
                     .child(std::move(empty)));
  }
  // Both callbacks hold the frame by shared pointer, because rows are built during layout, after
  // this function has returned.
  return style(ui::list(
      "chat-messages", cache.list,
      [frame](std::size_t index, ui::Window&, ui::App&) -> ui::AnyElement {
        if (index >= frame->pieces.size()) return {};
        const ListPiece& p = frame->pieces[index];
        const MessageRow& row = frame->rows[p.row];
        if (p.blocks) {
          return assistant_body_piece(row, p.blocks->first, p.blocks->second, frame->colors);
        }
        // The 8 px gap between rows sits above every row but the first.
        return div()
            .w_full()
            .min_w(px(0))
            .when(p.row > 0, [](ui::Div& d) { d.style().layout.padding.top = px(kRowGap); })
            .child(message_row(row, frame->colors, frame->russian, frame->actions));
      },
      [frame](std::size_t index, float width) {
        return frame->guesses->get(index, width,
                                   [&] { return piece_estimate(*frame, index, width); });
      }));
}

}  // namespace vy::app
