#pragma once
// The rows of the message list: the activity-group card of a compact message, the centred note of
// a system message, the user's bubble and the assistant card with its header, reasoning block and
// body. Each row is wrapped in its element id ("chat-row-{i}", "chat-row-compact-{key}").
//
// An assistant card reaches the list in pieces, so a long answer is built only where it is seen:
// its head (the row id, the header and the reasoning block), then its body blocks a few at a
// time, each piece framed like the card so that they stack into one.

#include <cstddef>
#include <optional>
#include <string>

#include "app/components/chat/panel/panel_actions.h"
#include "app/components/chat/panel/panel_colors.h"
#include "app/components/chat/panel/row_cache.h"
#include "app/state/chat/chat_records.h"
#include "ui/div.h"

namespace vy::app {

// The reasoning block of an assistant card, when one is drawn.
struct ReasoningRow {
  std::string key;
  std::string display_text;
  bool folded = true;
};

struct MessageRow {
  const ChatMessageView* message = nullptr;
  std::size_t visible_index = 0;
  std::string group_key;  // compact messages
  bool group_folded = true;
  std::optional<ReasoningRow> reasoning;  // assistant messages
  BodyBlocks blocks;                      // assistant messages
};

// A whole row, or the head of an assistant row.
ui::AnyElement message_row(const MessageRow& row, const PanelColors& c, bool russian,
                           const PanelActions& actions);

// Body blocks [begin, end) of an assistant row, below the blocks before them.
ui::AnyElement assistant_body_piece(const MessageRow& row, std::size_t begin, std::size_t end,
                                    const PanelColors& c);

ui::AnyElement reasoning_block(const ReasoningRow& r, const PanelColors& c, bool russian,
                               const PanelActions& actions);

}  // namespace vy::app
