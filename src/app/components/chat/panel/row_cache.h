#pragma once
// What a long conversation keeps between renders so a frame costs what is in view: each message's
// parsed blocks (parsed again only when its content changes) and the list rows whose layout
// changed (only those are measured again; the other rows keep their measured heights).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/components/chat/text_shaping/chat_blocks.h"
#include "app/state/chat/chat_records.h"
#include "ui/list.h"

namespace vy::app {

using ChatBlocks = std::shared_ptr<const std::vector<ChatBlock>>;

// A cheap identity of a message's text: its length and a hash of its last bytes (streamed text
// only grows at the end).
std::uint64_t content_identity(std::string_view content);

// Parsed bodies by position in the conversation and content identity.
class BlockCache {
 public:
  ChatBlocks blocks(std::size_t message_index, std::string_view content);
  // Forgets entries of positions at or past `count` (a shorter conversation, another thread).
  void trim(std::size_t count);
  void clear() { entries_.clear(); }
  std::size_t parse_count() const { return parses_; }

 private:
  struct Entry {
    std::uint64_t identity = 0;
    ChatBlocks blocks;
  };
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

// Tells the list which rows changed since the keys of the last render: changed rows are measured
// again, inserted and removed ones spliced, the rest keep their heights.
void sync_list_rows(const ui::ListState& list, std::vector<std::uint64_t>& previous,
                    std::vector<std::uint64_t> keys);

}  // namespace vy::app
