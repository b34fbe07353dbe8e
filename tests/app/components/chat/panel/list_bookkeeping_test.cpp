// The message list's scroll bookkeeping over a scroll handle whose last layout the test sets.

#include "app/components/chat/panel/list_bookkeeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/components/chat/panel/message_blocks.h"

#include "app/components/chat/panel/message_list_model.h"
#include "app/components/chat/panel/row_cache.h"

namespace vy::app {
namespace {

// A layout of `rows` rows of 100 px in a 300 px viewport, scrolled to `offset`.
void lay_out(const ui::ScrollHandle& h, std::size_t rows, float offset) {
  auto& s = *h.state();
  s.child_tops.clear();
  s.child_heights.clear();
  for (std::size_t i = 0; i < rows; ++i) {
    s.child_tops.push_back(100.f * static_cast<float>(i));
    s.child_heights.push_back(100);
  }
  s.max = {0, std::max(0.f, 100.f * static_cast<float>(rows) - 300)};
  s.offset = {0, offset};
  s.pending_bottom = false;
}

// The request goes to the list's next layout at once: that layout measures the new rows first.
TEST(ListBookkeeping, ThreadSwitchScrollsToTheBottom) {
  ui::ScrollHandle h;
  MessageListBook book;
  book.rendered_thread_id = "a";
  run_list_bookkeeping(book, h, 5, std::string("b"), 9);  // rows not laid out yet
  EXPECT_EQ(book.rendered_thread_id, "b");
  EXPECT_TRUE(h.state()->pending_bottom);
  EXPECT_FALSE(book.scroll_to_bottom);
  lay_out(h, 5, 200);
  run_list_bookkeeping(book, h, 5, std::string("b"), 9);
  EXPECT_TRUE(book.follow_tail);
  EXPECT_FALSE(h.state()->pending_bottom);  // nothing new: no second request
}

TEST(ListBookkeeping, EmptyThreadGoesToTheTop) {
  ui::ScrollHandle h;
  lay_out(h, 5, 150);
  MessageListBook book;
  run_list_bookkeeping(book, h, 0, std::string("new"), 0);
  EXPECT_EQ(h.offset().y, 0);
  EXPECT_FALSE(book.scroll_to_bottom);
  EXPECT_TRUE(book.follow_tail);
}

TEST(ListBookkeeping, FollowsNewContentOnlyNearTheBottom) {
  struct Case {
    float offset;  // of a 200 px maximum
    bool follows;
  };
  for (const Case& c : std::vector<Case>{{200, true}, {104, true}, {103, false}, {0, false}}) {
    ui::ScrollHandle h;
    MessageListBook book;
    lay_out(h, 5, 200);
    run_list_bookkeeping(book, h, 5, std::nullopt, 1);  // at the bottom, following
    lay_out(h, 5, 200);
    run_list_bookkeeping(book, h, 5, std::nullopt, 1);
    h.state()->offset.y = c.offset;                     // the wheel: same extent, another position
    run_list_bookkeeping(book, h, 5, std::nullopt, 2);  // new content
    EXPECT_EQ(book.follow_tail, c.follows) << c.offset;
    EXPECT_EQ(h.state()->pending_bottom, c.follows) << c.offset;
    // The grown content laid out; a following list stays at its end.
    lay_out(h, 6, c.follows ? 300 : c.offset);
    run_list_bookkeeping(book, h, 6, std::nullopt, 3);
    EXPECT_EQ(h.state()->pending_bottom, c.follows) << c.offset;
  }
}

// A question and a streaming answer: three rows of which the last, the answer, grows, in a 300 px
// view. A layout does what the render before it asked (a jump to the end) and nothing else.
struct StreamingList {
  ui::ScrollHandle h;
  MessageListBook book;
  float answer = 100;
  float offset = 0;
  std::uint64_t fingerprint = 1;

  void render() { run_list_bookkeeping(book, h, 3, std::nullopt, fingerprint); }
  void lay_out_rows() {
    const bool jump = h.state()->pending_bottom;
    lay_out(h, 3, offset);
    auto& s = *h.state();
    s.child_heights.back() = answer;
    s.max.height = std::max(0.f, 200 + answer - 300);
    if (jump) offset = s.offset.y = s.max.height;
  }
  // The render that reads the new text, then the layout that shows it.
  void text_arrives(float grown) {
    ++fingerprint;
    render();
    answer += grown;
    lay_out_rows();
  }
  void repaint() {
    render();
    lay_out_rows();
  }
};

TEST(ListBookkeeping, KeepsFollowingWhileTheLastMessageGrowsTallerThanTheView) {
  StreamingList list;
  list.lay_out_rows();
  list.repaint();
  for (int step = 1; step <= 5; ++step) {
    // Each piece adds 400 px, far more than the slack; repaints without new text come between.
    list.text_arrives(400);
    list.repaint();
    EXPECT_TRUE(list.book.follow_tail) << step;
    list.repaint();
    EXPECT_NEAR(list.offset, list.h.max_offset().height, 0.5) << step;
  }
  // The reader scrolls up by more than the slack: growing text no longer moves the view.
  list.offset -= 500;
  list.h.state()->offset.y = list.offset;
  list.render();
  EXPECT_FALSE(list.book.follow_tail);
  const float reading = list.offset;
  list.text_arrives(400);
  list.repaint();
  list.repaint();
  EXPECT_FALSE(list.book.follow_tail);
  EXPECT_EQ(list.offset, reading);
}

TEST(ListBookkeeping, AFoldThatPushesTheEndAwayStopsTheFollowing) {
  StreamingList list;
  list.lay_out_rows();
  list.repaint();
  list.repaint();
  ASSERT_TRUE(list.book.follow_tail);
  // The answer's group unfolds by 400 px: no new text, the reader's own doing.
  list.answer += 400;
  list.lay_out_rows();
  list.render();
  EXPECT_FALSE(list.book.follow_tail);
}

TEST(ListBookkeeping, AWheelBeforeTheNewRowsAreLaidOutEndsTheFollowing) {
  ui::ScrollHandle h;
  MessageListBook book;
  lay_out(h, 5, 200);
  run_list_bookkeeping(book, h, 5, std::nullopt, 1);  // at the bottom, following
  lay_out(h, 5, 200);
  run_list_bookkeeping(book, h, 5, std::nullopt, 1);
  h.state()->offset.y = 0;                            // the wheel, up to the top
  run_list_bookkeeping(book, h, 6, std::nullopt, 2);  // a new row, not laid out yet
  EXPECT_FALSE(book.follow_tail);
  EXPECT_FALSE(book.scroll_to_bottom);
  lay_out(h, 6, 0);
  run_list_bookkeeping(book, h, 6, std::nullopt, 2);
  EXPECT_FALSE(h.state()->pending_bottom);
  EXPECT_EQ(h.offset().y, 0);
}

TEST(ListBookkeeping, FoldToggleKeepsTheTopRow) {
  ui::ScrollHandle h;
  MessageListBook book;
  lay_out(h, 6, 250);  // row 2 starts 50 px above the edge
  run_list_bookkeeping(book, h, 6, std::nullopt, 1);
  note_fold_toggle(book, h);
  ASSERT_TRUE(book.scroll_anchor);
  EXPECT_EQ(book.scroll_anchor->row, 2u);
  EXPECT_EQ(book.scroll_anchor->row_offset, -50);
  EXPECT_FALSE(book.scroll_to_bottom);
  // Row 1 grew by 40 px at the layout after the toggle.
  lay_out(h, 6, 250);
  for (std::size_t i = 2; i < 6; ++i) h.state()->child_tops[i] += 40;
  h.state()->max.height += 40;
  run_list_bookkeeping(book, h, 6, std::nullopt, 1);
  EXPECT_EQ(h.offset().y, 290);
  EXPECT_FALSE(book.scroll_anchor);
}

TEST(ListBookkeeping, AnchorWaitsForALayout) {
  ui::ScrollHandle h;
  MessageListBook book;
  book.scroll_anchor = ScrollAnchor{1, 0, 0};
  run_list_bookkeeping(book, h, 3, std::nullopt, 1);
  EXPECT_TRUE(book.scroll_anchor);
}

TEST(ContentFingerprint, EqualTermsDoNotCancel) {
  auto msg = [](std::string content) {
    ChatMessageView m;
    m.role = ChatRole::Assistant;
    m.content = std::move(content);
    return m;
  };
  std::vector<ChatMessageView> one = {msg("ab")};
  std::vector<ChatMessageView> two = {msg("ab"), msg("ab")};
  EXPECT_EQ(content_fingerprint(one, {}), 0u);
  EXPECT_NE(content_fingerprint(two, {0, 1}), content_fingerprint(one, {0}));
  // The exclusive-or form gives the same value for these two conversations.
  std::vector<ChatMessageView> a = {msg("x"), msg("xxx")};
  std::vector<ChatMessageView> b = {msg("xxx"), msg("x")};
  EXPECT_NE(content_fingerprint(a, {0, 1}), content_fingerprint(b, {0, 1}));
}

TEST(SyncListRows, MeasuresOnlyWhatChanged) {
  ui::ListState list(0);
  std::vector<std::uint64_t> keys;
  sync_list_rows(list, keys, {1, 2, 3});
  ASSERT_EQ(list.item_count(), 3u);
  auto& heights = list.data()->heights;
  heights = {10, 20, 30};
  sync_list_rows(list, keys, {1, 2, 4});  // the last row changed
  EXPECT_EQ(heights, (std::vector<float>{10, 20, -1}));
  heights[2] = 30;
  sync_list_rows(list, keys, {1, 2, 4, 5});  // one appended
  EXPECT_EQ(heights, (std::vector<float>{10, 20, 30, -1}));
  heights[3] = 40;
  sync_list_rows(list, keys, {2, 4, 5});  // the first removed
  EXPECT_EQ(heights, (std::vector<float>{20, 30, 40}));
}

TEST(BlockCache, ParsesOncePerContent) {
  BlockCache cache;
  auto first = cache.blocks(0, "# a");
  EXPECT_EQ(cache.blocks(0, "# a"), first);
  EXPECT_EQ(cache.parse_count(), 1u);
  cache.blocks(0, "# a\nmore");
  cache.blocks(1, "# a");
  EXPECT_EQ(cache.parse_count(), 3u);
  cache.trim(1);
  cache.blocks(1, "# a");
  EXPECT_EQ(cache.parse_count(), 4u);
}

std::vector<ChatBlock> as_blocks(const BodyBlocks& body) {
  std::vector<ChatBlock> out;
  for (std::size_t i = 0; i < body.size(); ++i) out.push_back(body[i].block);
  return out;
}

TEST(BlockCache, AGrowingTextGivesTheBlocksOfAWholeParse) {
  const std::vector<std::string> texts = {
      "# Title\nA line\r\nand another\n\n- one\n* two\n1. three\n| h | g |\n|---|---|\n| a | b "
      "|\n\n```js\nlet x;\n\n  y\n```\nafter\n###\n#word\n",
      "| a |\nnext\n- a\n12.5 b\n```\nunclosed\ncode",
      "text\r\r\nmore\r\n\r\n\r",
  };
  for (const std::string& text : texts) {
    for (std::size_t step : {1u, 3u, 11u}) {
      BlockCache cache;
      for (std::size_t n = 0;;) {
        n = std::min(n + step, text.size());
        const std::string_view prefix = std::string_view(text).substr(0, n);
        ASSERT_EQ(as_blocks(cache.blocks(0, prefix)), parse_chat_blocks(prefix))
            << step << " bytes a step, " << n << " of " << text;
        if (n == text.size()) break;
      }
    }
  }
  // A text that does not start with what was read before is read again from its start.
  BlockCache cache;
  cache.blocks(0, "# a\nb\n\n- c\n");
  EXPECT_EQ(as_blocks(cache.blocks(0, "# x\nb\n\n- c\n")), parse_chat_blocks("# x\nb\n\n- c\n"));
  EXPECT_EQ(as_blocks(cache.blocks(0, "# x\n")), parse_chat_blocks("# x\n"));
}

// A body of `blocks` paragraphs, the one at `changed` (if any) with other words.
std::string paragraphs(std::size_t blocks, std::size_t changed = ~std::size_t{0}) {
  std::string text;
  for (std::size_t i = 0; i < blocks; ++i) {
    text += (i == changed ? "other words " : "words ") + std::to_string(i) + "\n\n";
  }
  return text;
}

std::vector<std::uint64_t> piece_keys(const BodyBlocks& body) {
  std::vector<std::uint64_t> keys;
  for (std::size_t begin = 0; begin < body.size(); begin += kBlocksPerPiece) {
    keys.push_back(blocks_layout_key(body, begin, std::min(body.size(), begin + kBlocksPerPiece)));
  }
  return keys;
}

TEST(BlockCache, PieceKeysOfAGrowingTextAreThoseOfAWholeParse) {
  const std::string text = paragraphs(20);
  BlockCache grown;
  for (std::size_t n = 1; n <= text.size(); n += 5) {
    const std::string_view prefix = std::string_view(text).substr(0, n);
    BlockCache whole;
    const BodyBlocks body = grown.blocks(0, prefix);
    const std::vector<std::uint64_t> keys = piece_keys(body);
    ASSERT_EQ(keys, piece_keys(whole.blocks(0, prefix))) << n;
    // The keys the cache worked out are those of the definition.
    ASSERT_EQ(keys, std::vector<std::uint64_t>(body.piece_keys().begin(), body.piece_keys().end()))
        << n;
  }
}

TEST(BlockCache, APieceKeyChangesWithABlockOfItsOwnOnly) {
  BlockCache cache;
  const std::vector<std::uint64_t> same = piece_keys(cache.blocks(0, paragraphs(20)));
  const std::vector<std::uint64_t> changed = piece_keys(cache.blocks(1, paragraphs(20, 11)));
  ASSERT_EQ(same.size(), 3u);
  ASSERT_EQ(changed.size(), 3u);
  EXPECT_EQ(same[0], changed[0]);
  EXPECT_NE(same[1], changed[1]);
  EXPECT_EQ(same[2], changed[2]);
  // A range that does not start a piece is keyed from its own blocks too.
  const BodyBlocks a = cache.blocks(0, paragraphs(20));
  const BodyBlocks b = cache.blocks(1, paragraphs(20, 11));
  EXPECT_EQ(blocks_layout_key(a, 3, 11), blocks_layout_key(b, 3, 11));
  EXPECT_NE(blocks_layout_key(a, 3, 12), blocks_layout_key(b, 3, 12));
}

}  // namespace
}  // namespace vy::app
