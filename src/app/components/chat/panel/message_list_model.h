#pragma once
// What the message list shows of a conversation: the visible messages, the key of an activity
// group, its figures and status, and the fingerprint that tells the list new content arrived.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/state/chat/chat_records.h"

namespace vy::app {

// Compact with an activity or a non-blank title, an answer of a failed run, or non-blank content.
bool message_is_visible(const ChatMessageView& message);

// Positions in the conversation of the visible messages, in order.
std::vector<std::size_t> visible_message_indices(const std::vector<ChatMessageView>& messages);

// The message's group_key, else "compact-{visible index}".
std::string activity_group_key(const ChatMessageView& message, std::size_t visible_index);

enum class GroupStatus : std::uint8_t { Failed, Running, Done, Stopped };

struct GroupFigures {
  std::size_t total = 0;
  std::size_t done = 0;  // activities no longer running
  GroupStatus status = GroupStatus::Done;
};
// Failed when the group's run ended in an error, stopped when the user stopped it while a row ran,
// else failed when a row failed, running while a row runs, else done. Every call counts, the
// rows dropped to keep the group within its cap too.
GroupFigures group_figures(const ChatMessageView& group);

// A 64-bit hash over, per visible message in order, its position, streaming flag, content length
// and activity count; 0 without visible messages. Unlike an exclusive or of the terms, equal terms
// at different positions do not cancel.
std::uint64_t content_fingerprint(const std::vector<ChatMessageView>& messages,
                                  const std::vector<std::size_t>& visible);

}  // namespace vy::app
