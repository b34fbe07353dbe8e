/*
 * Turns one parsed chat block into the element that draws it. chat_block_element dispatches on the
 * block's type; headings, paragraphs, list items and table cells pass through normalized() on the
 * way to a text element, while code lines are drawn exactly as written. normalized() is the only
 * stateful part: it keeps a small per-thread set of growing normalisers, so a long line that gains
 * text from frame to frame is not read again from its start. The sizes and gaps set here are
 * mirrored by the height estimates in message_list.cpp, so the two have to change together.
 */
#include "app/components/chat/panel/message_body.h"

#include <array>
#include <string>

#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "ui/text_element.h"

namespace vy::app {
namespace {

using ui::div;
using ui::px;

// Levels 0 and 1 share the largest size and everything from 3 on shares the body size of 13.
// block_estimate in message_list.cpp repeats these three numbers.
float heading_size(std::size_t level) {
  if (level <= 1) return 17;
  if (level == 2) return 15;
  return 13;
}

// Lines longer than this are normalised by the growing normaliser of the frames before.
constexpr std::size_t kGrowingLineBytes = 4 * GrowingChatMarkdown::kOpenBytes;

// A line's normalised text. An answer streamed as one long line reaches here every frame a
// little longer: its normalised prefix is kept from the frames before (a few such lines are in
// view at once at most), so a frame reads what it gained, not the whole line.
std::string normalized(std::string_view line) {
  // A line of exactly the limit still takes the stateless path; only longer ones occupy a kept
  // normaliser.
  if (line.size() <= kGrowingLineBytes) return normalize_chat_markdown(line);
  struct Kept {
    GrowingChatMarkdown normalizer;
    std::size_t last_use = 0;
  };
  // Per thread, so no lock is needed. The kept state lives as long as the thread and is shared by
  // every long line drawn on it.
  static thread_local std::array<Kept, 4> kept;
  static thread_local std::size_t uses = 0;
  ++uses;
  // The normaliser that last read a prefix of this line, else the one least recently used.
  Kept* pick = &kept.front();
  // A normaliser that can continue the line wins at once; otherwise the scan ends on the smallest
  // last_use. With last uses 5, 3, 0, 0 and no match, the third slot is taken, since the strict
  // comparison keeps the first of two equals. Unused slots hold 0 and so go first.
  for (Kept& k : kept) {
    if (k.normalizer.continues(line)) {
      pick = &k;
      break;
    }
    if (k.last_use < pick->last_use) pick = &k;
  }
  // uses was raised before the scan, so a slot in use never has last_use 0 and cannot be mistaken
  // for a fresh one.
  pick->last_use = uses;
  return pick->normalizer.normalize(line);
}

// The 4 px gap and 13 px text are the figures block_estimate assumes for paragraphs and lists.
ui::Div text_column(const PanelColors& c) {
  return div().flex_col().gap(px(4)).text_size(px(13)).text_color(c.text_primary).min_w(px(0));
}

// Every cell has flex_1 and a minimum width of 0, so cells share the row evenly and long text
// wraps instead of widening its column.
ui::Div table_row(const std::vector<std::string>& cells, float size, int weight) {
  auto row = div().flex_row().w_full().min_w(px(0));
  for (const std::string& cell : cells) {
    row.child(div()
                  .flex_1()
                  .min_w(px(0))
                  .p_y(px(4))
                  .p_x(px(8))
                  .text_size(px(size))
                  .font_weight(weight)
                  .child(ui::text(normalized(cell))));
  }
  return row;
}

// The box clips its overflow so that the row backgrounds do not show past the rounded corners.
ui::AnyElement table_element(const chat_blocks::Table& t, const PanelColors& c) {
  auto box =
      div()
          .flex_col()
          .w_full()
          .min_w(px(0))
          .rounded(12)
          .border()
          .border_color(c.divider)
          .bg(c.surface)
          .overflow_hidden()
          .text_color(c.text_primary)
          .child(
              table_row(t.header, 11, 600).bg(c.surface_raised).border_b().border_color(c.divider));
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    auto row = table_row(t.rows[i], 12, 400).bg(i % 2 == 0 ? c.app_background : c.surface);
    // The last row gets no bottom line because the box's own border already closes the table
    // there.
    if (i + 1 < t.rows.size()) row.border_b().border_color(c.divider);
    box.child(std::move(row));
  }
  return box;
}

ui::AnyElement code_element(const chat_blocks::Code& code, const PanelColors& c) {
  auto box = div()
                 .flex_col()
                 .gap(px(4))
                 .min_w(px(0))
                 .rounded(12)
                 .border()
                 .border_color(c.divider)
                 .bg(c.surface)
                 .p_y(px(8))
                 .p_x(px(12))
                 .font_family(kCodeFontFamily)
                 .text_size(px(11))
                 .text_color(c.text_primary);
  // Not passed through normalized(), so markdown characters inside code stay visible.
  for (const std::string& line : code.lines) box.child(ui::text(line));
  return box;
}

}  // namespace

ui::AnyElement chat_block_element(const ChatBlock& block, const PanelColors& c) {
  return std::visit(
      [&](const auto& b) -> ui::AnyElement {
        using B = std::decay_t<decltype(b)>;
        // The branches are chosen at compile time for each alternative of the variant; whatever is
        // not named above the last branch must be accepted by code_element.
        if constexpr (std::is_same_v<B, chat_blocks::Heading>) {
          return div()
              .p_t(px(2))
              .min_w(px(0))
              .font_weight(600)
              .text_color(c.text_primary)
              .text_size(px(heading_size(b.level)))
              .child(ui::text(normalized(b.text)));
        } else if constexpr (std::is_same_v<B, chat_blocks::Paragraph>) {
          auto col = text_column(c);
          for (const std::string& line : b.lines) {
            col.child(ui::text(normalized(line)));
          }
          return col;
        } else if constexpr (std::is_same_v<B, chat_blocks::BulletList>) {
          auto col = text_column(c);
          for (const std::string& item : b.items) {
            col.child(div()
                          .flex_row()
                          .gap(px(8))
                          .items_start()
                          .min_w(px(0))
                          .child(div()
                                     .w(px(16))
                                     .flex_shrink_0()
                                     .p_t(px(2))
                                     .text_color(c.text_muted)
                                     .child("\u2022"))
                          .child(div().flex_1().min_w(px(0)).child(ui::text(normalized(item)))));
          }
          return col;
        } else if constexpr (std::is_same_v<B, chat_blocks::NumberedList>) {
          auto col = text_column(c);
          for (std::size_t i = 0; i < b.items.size(); ++i) {
            // Items are numbered by position within the block, from 1. The prefix is added after
            // normalising, so it is never read as markdown itself.
            col.child(ui::text(std::to_string(i + 1) + ". " + normalized(b.items[i])));
          }
          return col;
        } else if constexpr (std::is_same_v<B, chat_blocks::Table>) {
          return table_element(b, c);
        } else {
          return code_element(b, c);
        }
      },
      block);
}

}  // namespace vy::app
