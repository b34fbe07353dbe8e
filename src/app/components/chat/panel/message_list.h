#pragma once
// The message list "chat-messages": a virtual list that builds and lays out only what is in view
// (plus a margin) and keeps the measured heights of the rest, fed from one copy of the
// conversation per render. Its items are rows, except that an assistant row is split into its head
// and its body blocks, so a long answer costs a frame what is seen of it; the scroll handle still
// reports whole rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/components/chat/panel/list_bookkeeping.h"
#include "app/components/chat/panel/message_rows.h"
#include "app/components/chat/panel/proposal_card.h"
#include "app/components/chat/panel/row_cache.h"
#include "ui/list.h"

namespace vy::app {

// How far beyond the viewport rows are built, on each side.
inline constexpr float kRowOverscan = 400;

// What the panel keeps between renders besides the controller's fields: the list's row heights,
// the parsed bodies, the last row keys and the proposal's hunk counts.
struct ChatPanelCache {
  ui::ListState list{0, ui::ListState::Alignment::Top, kRowOverscan};
  BlockCache blocks;
  std::vector<std::uint64_t> row_keys;
  std::shared_ptr<ItemGuesses> guesses = std::make_shared<ItemGuesses>();
  bool russian = false;
  HunkCountMemo hunks;
  // The conversation as the last render read it and the member's write count then: a redraw of
  // an unchanged thread copies no message.
  std::shared_ptr<const std::vector<ChatMessageView>> messages;
  std::uint64_t messages_writes = 0;
  // The list position the last render saw, and whether it drew new content (see MessageListBook).
  std::optional<float> last_offset_y;
  bool content_changed = false;
};

// The fold sets of the view: keys drawn folded and keys met at least once.
struct FoldSets {
  std::unordered_set<std::string>& collapsed;
  std::unordered_set<std::string>& seen;
  // A key met for the first time starts folded; afterwards it keeps what the user chose.
  bool folded(const std::string& key);
};

// One item of the list: a whole row (or an assistant row's head), or body blocks
// [begin, end) of an assistant row.
struct ListPiece {
  std::size_t row = 0;
  std::optional<std::pair<std::size_t, std::size_t>> blocks;
};

// One render's rows, shared with the list's row builder (rows are built during layout).
struct MessageListFrame {
  std::shared_ptr<const std::vector<ChatMessageView>> messages;  // the conversation; never null
  std::vector<std::size_t> visible;      // positions of the visible messages
  std::vector<MessageRow> rows;          // one per visible message, pointing into `messages`
  std::vector<ListPiece> pieces;         // the list's items, row by row
  std::shared_ptr<ItemGuesses> guesses;  // the panel's, keyed for these items
  PanelColors colors;
  bool russian = false;
  PanelActions actions;
};

// Fills frame.rows (fold states, reasoning, parsed bodies) and frame.pieces, and tells the list
// which items changed and where each row starts.
void prepare_message_rows(MessageListFrame& frame, FoldSets groups, FoldSets reasoning,
                          ChatPanelCache& cache);

// The list over the prepared rows; `empty` (the welcome card) when no message is visible.
ui::Div message_list(std::shared_ptr<const MessageListFrame> frame, const ChatPanelCache& cache,
                     ui::AnyElement empty);

}  // namespace vy::app
