/*
 * Parses message bodies incrementally and derives the layout keys that decide which list items are
 * measured again. BlockCache keeps, per message position, a parser that has read the complete
 * lines; a changed text feeds it the new lines, and a copy of it reads the unfinished end. The
 * blocks carry hashes chained within their piece, and the returned BodyBlocks shares the closed
 * ones with the cache. sync_list_rows then compares one render's keys with the last one's and
 * resets, remeasures or splices the list.
 */
#include "app/components/chat/panel/row_cache.h"

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>

namespace vy::app {
namespace {

constexpr std::size_t kTailBytes = 128;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

std::uint64_t text_hash(std::string_view s) {
  return std::hash<std::string_view>{}(s);
}

constexpr std::uint64_t kChainSeed = 0xC4A1u;

// The block at `index` of a body continues the chain of the block before it, unless it starts a
// piece.
void chain(BodyBlock& block, std::size_t index, const BodyBlock* before) {
  // With 8 blocks to a piece, block 8 starts again from the seed while block 9 continues from
  // block 8, so the last block's chain stands for its piece and nothing before it.
  const std::uint64_t from =
      index % kBlocksPerPiece == 0 || before == nullptr ? kChainSeed : before->piece_chain;
  block.piece_chain = mix(from, block.key);
}

// The key of an item of body blocks from the chain of its blocks and where it stands.
std::uint64_t piece_key(bool first, bool last, std::uint64_t chained) {
  // The position is part of the key: a sole piece mixes 3, and once a ninth block arrives the same
  // eight blocks mix 1, so the item is measured again without the card's end.
  return mix(mix(0xB0D1u, (first ? 1u : 0u) | (last ? 2u : 0u)), chained);
}

}  // namespace

std::uint64_t content_identity(std::string_view content) {
  // The min keeps the subtraction from wrapping below zero: a 5-byte text starts at 0 and is
  // hashed whole, a 1000-byte one from byte 872.
  const std::string_view tail =
      content.substr(content.size() - std::min(content.size(), kTailBytes));
  return mix(content.size(), text_hash(tail));
}

namespace {

// A line of an open block longer than this (an answer streaming as one line) is known by its
// identity, as the message is, not by a hash of all of it: it comes back every frame a little
// longer, and hashing megabytes a frame would cost a frame in proportion to the answer.
constexpr std::size_t kLongOpenLineBytes = 64 * 1024;

BodyBlock make_body_block(ChatBlock block, bool open) {
  BodyBlock b;
  std::uint64_t h = mix(0xB10Cu, block.index());
  auto add = [&](const std::string& text) {
    h = mix(h, open && text.size() > kLongOpenLineBytes ? content_identity(text) : text_hash(text));
    ++b.lines;
    b.bytes += static_cast<std::uint32_t>(text.size());
  };
  std::visit(
      [&](const auto& v) {
        using B = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<B, chat_blocks::Heading>) {
          add(v.text);
          h = mix(h, v.level);
        } else if constexpr (std::is_same_v<B, chat_blocks::Table>) {
          for (const std::string& cell : v.header) h = mix(h, text_hash(cell));
          ++b.lines;
          for (const auto& row : v.rows) {
            // The row's cell count separates rows, so two cells in one row and one cell in each of
            // two rows hash differently.
            h = mix(h, row.size());
            for (const std::string& cell : row) {
              h = mix(h, text_hash(cell));
              b.bytes += static_cast<std::uint32_t>(cell.size());
            }
            ++b.lines;
          }
        } else if constexpr (std::is_same_v<B, chat_blocks::Paragraph> ||
                             std::is_same_v<B, chat_blocks::Code>) {
          for (const std::string& line : v.lines) add(line);
        } else {
          for (const std::string& item : v.items) add(item);
        }
      },
      block);
  b.key = mix(h, b.lines);
  b.block = std::move(block);
  return b;
}

}  // namespace

BodyBlock body_block(ChatBlock block) {
  return make_body_block(std::move(block), false);
}

BodyBlocks::BodyBlocks(std::shared_ptr<const std::deque<BodyBlock>> closed,
                       std::size_t closed_count, std::shared_ptr<const std::vector<BodyBlock>> open,
                       std::shared_ptr<const std::vector<std::uint64_t>> piece_keys)
    : closed_(std::move(closed)),
      closed_count_(closed_count),
      open_(std::move(open)),
      piece_keys_(std::move(piece_keys)) {}

void BlockCache::restart(Entry& e) {
  e.text.clear();
  e.fed = 0;
  e.parser = ChatBlockParser{};
  // A new deque instead of clearing the old one: BodyBlocks handed out earlier still point at it.
  e.closed = std::make_shared<std::deque<BodyBlock>>();
  e.closed_piece_chains.clear();
}

BodyBlocks BlockCache::blocks(std::size_t message_index, std::string_view content) {
  const std::uint64_t id = content_identity(content);
  Entry& e = entries_[message_index];
  if (e.closed && e.identity == id) return e.blocks;
  ++parses_;
  e.identity = id;
  // Whole lines read before stay read while the text still starts with them; the open end after
  // them is read again on every change.
  if (!e.closed || content.substr(0, e.fed) != e.text) restart(e);
  // Here e.text holds exactly the e.fed bytes already parsed, so the search for newlines can begin
  // where the last call stopped.
  std::vector<ChatBlock> closed;
  std::size_t start = e.fed;
  for (std::size_t end = content.find('\n', start); end != std::string_view::npos;
       end = content.find('\n', start)) {
    e.parser.line(chat_text_line(content.substr(start, end - start), true), closed);
    start = end + 1;
  }
  // Must come before e.fed moves: it appends the whole lines just read. For a new text "ab\ncd"
  // that is 3 bytes, and "cd" stays in the open end.
  e.text.append(content.substr(e.fed, start - e.fed));
  e.fed = start;
  for (ChatBlock& b : closed) {
    BodyBlock block = body_block(std::move(b));
    // The deque's size is the new block's index, so the chain is set before the push. push_back on
    // a deque does not move the blocks already there.
    chain(block, e.closed->size(), e.closed->empty() ? nullptr : &e.closed->back());
    e.closed->push_back(std::move(block));
    if (e.closed->size() % kBlocksPerPiece == 0) {
      e.closed_piece_chains.push_back(e.closed->back().piece_chain);
    }
  }

  std::vector<ChatBlock> open;
  // A copy reads the unfinished end and is finished, so e.parser stays at the last complete line
  // for the next call.
  ChatBlockParser rest = e.parser;
  if (start < content.size()) rest.line(chat_text_line(content.substr(start), false), open);
  rest.finish(open);
  auto open_blocks = std::make_shared<std::vector<BodyBlock>>();
  open_blocks->reserve(open.size());
  for (ChatBlock& b : open) {
    BodyBlock block = make_body_block(std::move(b), true);
    // The first open block continues from the last closed one, since a piece may hold both.
    const BodyBlock* before = !open_blocks->empty() ? &open_blocks->back()
                              : !e.closed->empty()  ? &e.closed->back()
                                                    : nullptr;
    chain(block, e.closed->size() + open_blocks->size(), before);
    open_blocks->push_back(std::move(block));
  }
  std::shared_ptr<const std::vector<BodyBlock>> open_shared = std::move(open_blocks);
  const BodyBlocks body(e.closed, e.closed->size(), open_shared);
  auto keys = std::make_shared<std::vector<std::uint64_t>>();
  const std::size_t n = body.size();
  // Rounds up: 17 blocks give (17 + 7) / 8 = 3 pieces.
  keys->reserve((n + kBlocksPerPiece - 1) / kBlocksPerPiece);
  for (std::size_t begin = 0, piece = 0; begin < n; begin += kBlocksPerPiece, ++piece) {
    const std::size_t end = std::min(n, begin + kBlocksPerPiece);
    const std::uint64_t chained = piece < e.closed_piece_chains.size()
                                      ? e.closed_piece_chains[piece]
                                      : body[end - 1].piece_chain;
    keys->push_back(piece_key(begin == 0, end >= n, chained));
  }
  e.blocks = BodyBlocks(e.closed, e.closed->size(), std::move(open_shared), std::move(keys));
  return e.blocks;
}

void BlockCache::trim(std::size_t count) {
  std::erase_if(entries_, [count](const auto& kv) { return kv.first >= count; });
}

std::uint64_t row_layout_key(const ChatMessageView& m, const RowShape& shape) {
  std::uint64_t h = 0x51ED27A1u;
  h = mix(h, static_cast<std::uint64_t>(m.role));
  h = mix(h, (m.compact ? 1u : 0u) | (m.streaming ? 2u : 0u) | (shape.first ? 4u : 0u) |
                 (shape.group_folded ? 8u : 0u) | (shape.reasoning_folded ? 16u : 0u) |
                 (m.run_failed ? 32u : 0u));
  h = mix(h, content_identity(m.content));
  h = mix(h, m.title ? text_hash(*m.title) + 1 : 0);
  h = mix(h, m.reasoning ? content_identity(*m.reasoning) + 1 : 0);
  for (const ChatActivityItem& a : m.activities) {
    h = mix(h, text_hash(a.label));
    h = mix(h, text_hash(a.detail));
    h = mix(h, text_hash(a.badge));
    h = mix(h, static_cast<std::uint64_t>(a.status) * 4 + static_cast<std::uint64_t>(a.badge_tone) +
                   (a.stopped ? 64u : 0u));
  }
  h = mix(h, m.omitted_activities);
  return mix(h, m.activities.size());
}

std::uint64_t head_layout_key(const ChatMessageView& m, const RowShape& shape, bool has_body) {
  std::uint64_t h = 0x4EADu;
  // The body enters as has_body alone, so text streaming into it leaves the head's key as it was.
  h = mix(h, (m.streaming ? 1u : 0u) | (shape.first ? 2u : 0u) |
                 (shape.reasoning_folded ? 4u : 0u) | (has_body ? 8u : 0u) |
                 (m.run_failed ? 16u : 0u));
  return mix(h, m.reasoning ? content_identity(*m.reasoning) + 1 : 0);
}

std::uint64_t blocks_layout_key(const BodyBlocks& blocks, std::size_t begin, std::size_t end) {
  end = std::min(end, blocks.size());
  std::uint64_t chained = kChainSeed;
  // A range that starts a piece and stays in it has its chain stored in its last block. The loop
  // below folds the keys from the same seed, so both ways agree. The stored chain is set by
  // BlockCache; a block straight from body_block still has 0.
  if (begin < end && begin % kBlocksPerPiece == 0 && end - begin <= kBlocksPerPiece) {
    chained = blocks[end - 1].piece_chain;
  } else {
    for (std::size_t b = begin; b < end; ++b) chained = mix(chained, blocks[b].key);
  }
  return piece_key(begin == 0, end >= blocks.size(), chained);
}

void sync_list_rows(const ui::ListState& list, std::vector<std::uint64_t>& previous,
                    std::vector<std::uint64_t> keys) {
  // The old keys do not describe the list's items, so no index can be matched and the whole list
  // starts over.
  if (list.item_count() != previous.size()) {
    list.reset(keys.size());
  } else if (keys.size() == previous.size()) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != previous[i]) list.remeasure(i);
    }
  } else {
    const std::size_t shorter = std::min(keys.size(), previous.size());
    std::size_t prefix = 0;
    while (prefix < shorter && keys[prefix] == previous[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The bound keeps the suffix off items the prefix took. For [A, A] becoming [A, A, A] the
    // prefix is 2 and the suffix must stay 0, or the count inserted would wrap below zero.
    while (suffix < shorter - prefix &&
           keys[keys.size() - 1 - suffix] == previous[previous.size() - 1 - suffix]) {
      ++suffix;
    }
    // [A, B, C] becoming [A, X, B, C] has prefix 1 and suffix 2: splice(1, 1, 1) puts one item
    // before B and keeps the other heights.
    list.splice(prefix, previous.size() - suffix, keys.size() - suffix - prefix);
  }
  previous = std::move(keys);
}

}  // namespace vy::app
