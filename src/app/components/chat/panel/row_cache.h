#pragma once
// What a long conversation keeps between renders so a frame costs what is in view: each message's
// parsed blocks (a text that grows at its end is parsed only where it grew) and the list items
// whose layout changed (only those are measured again; the others keep their measured heights).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/components/chat/panel/message_blocks.h"
#include "app/components/chat/text_shaping/chat_blocks.h"
#include "app/state/chat/chat_records.h"
#include "ui/list.h"

namespace vy::app {

// A cheap identity of a message's text: its length and a hash of its last bytes (streamed text
// only grows at the end).
std::uint64_t content_identity(std::string_view content);

// An assistant row's body reaches the list this many blocks to an item: few enough that an item
// costs little to build, enough that a long answer does not make thousands of items.
inline constexpr std::size_t kBlocksPerPiece = 8;

// One block of a body with what the list reads of it on every frame, worked out once.
struct BodyBlock {
  ChatBlock block;
  std::uint64_t key = 0;    // its kind and texts, hashed
  std::uint32_t lines = 0;  // lines, items or table rows (the header included)
  std::uint32_t bytes = 0;  // bytes of text in them
  // The keys of its piece's blocks up to it and its own, chained: a piece's key without a pass
  // over its blocks. Set by the block cache, which knows where the block stands.
  std::uint64_t piece_chain = 0;
};
BodyBlock body_block(ChatBlock block);

// A message body as one render saw it: the blocks closed so far (shared, only ever appended to,
// so an older frame keeps reading its own prefix) and the blocks the open end of the text gives.
class BodyBlocks {
 public:
  BodyBlocks() = default;
  BodyBlocks(std::shared_ptr<const std::deque<BodyBlock>> closed, std::size_t closed_count,
             std::shared_ptr<const std::vector<BodyBlock>> open,
             std::shared_ptr<const std::vector<std::uint64_t>> piece_keys = nullptr);
  std::size_t size() const { return closed_count_ + (open_ ? open_->size() : 0); }
  bool empty() const { return size() == 0; }
  const BodyBlock& operator[](std::size_t i) const {
    return i < closed_count_ ? (*closed_)[i] : (*open_)[i - closed_count_];
  }
  // blocks_layout_key of each piece in order, when the block cache worked them out (else empty):
  // a frame reads them from one array instead of a block per piece.
  std::span<const std::uint64_t> piece_keys() const {
    return piece_keys_ ? std::span<const std::uint64_t>(*piece_keys_)
                       : std::span<const std::uint64_t>();
  }
  friend bool operator==(const BodyBlocks&, const BodyBlocks&) = default;

 private:
  std::shared_ptr<const std::deque<BodyBlock>> closed_;
  std::size_t closed_count_ = 0;
  std::shared_ptr<const std::vector<BodyBlock>> open_;
  std::shared_ptr<const std::vector<std::uint64_t>> piece_keys_;
};

// Parsed bodies by position in the conversation. A text that only grew since the last call is
// parsed from its last complete line on; any other change parses it again from the start.
class BlockCache {
 public:
  BodyBlocks blocks(std::size_t message_index, std::string_view content);
  // Forgets entries of positions at or past `count` (a shorter conversation, another thread).
  void trim(std::size_t count);
  void clear() { entries_.clear(); }
  // Calls that parsed anything (the whole text or only what it gained).
  std::size_t parse_count() const { return parses_; }

 private:
  struct Entry {
    std::string text;  // the text of the last call
    std::uint64_t identity = 0;
    std::size_t fed = 0;  // bytes of `text` the parser has read: whole lines
    ChatBlockParser parser;
    std::shared_ptr<std::deque<BodyBlock>> closed;
    // The chains of the pieces whose blocks are all closed: they never change.
    std::vector<std::uint64_t> closed_piece_chains;
    BodyBlocks blocks;
  };
  static void restart(Entry& e);
  std::unordered_map<std::size_t, Entry> entries_;
  std::size_t parses_ = 0;
};

// What shapes a row's height: everything its drawing reads of the message and the fold states.
struct RowShape {
  bool first = false;
  bool group_folded = false;
  bool reasoning_folded = false;
};
std::uint64_t row_layout_key(const ChatMessageView& message, const RowShape& shape);
// The head of an assistant row: what it draws of the message (not the body, whose blocks are items
// of their own) and whether a body follows it.
std::uint64_t head_layout_key(const ChatMessageView& message, const RowShape& shape, bool has_body);
// Body blocks [begin, end) as one item: the blocks and where they stand (the first have no gap
// above them, the last end the card). Costs one step for a range within one piece that starts
// it, as the list's items do.
std::uint64_t blocks_layout_key(const BodyBlocks& blocks, std::size_t begin, std::size_t end);

// The list's guesses of the heights of items it has not measured, kept across renders: the list
// asks again for every such item whenever any item changed (each streaming frame), and an item
// whose layout key and width are those of its last guess gets that guess back. A guess reads
// only what the key covers.
class ItemGuesses {
 public:
  // This render's item keys, index for index (those sync_list_rows keeps).
  void set_keys(const std::vector<std::uint64_t>& keys) {
    keys_ = keys;
    guesses_.resize(keys_.size());
  }
  template <class Guess>
  float get(std::size_t index, float width, const Guess& guess) {
    if (index >= keys_.size()) return guess();
    Kept& kept = guesses_[index];
    if (kept.width != width || kept.key != keys_[index]) kept = {keys_[index], width, guess()};
    return kept.value;
  }

 private:
  struct Kept {
    std::uint64_t key = 0;
    float width = -1;  // no guess yet
    float value = 0;
  };
  std::vector<std::uint64_t> keys_;
  std::vector<Kept> guesses_;
};

// Tells the list which rows changed since the keys of the last render: changed rows are measured
// again, inserted and removed ones spliced, the rest keep their heights.
void sync_list_rows(const ui::ListState& list, std::vector<std::uint64_t>& previous,
                    std::vector<std::uint64_t> keys);

}  // namespace vy::app
