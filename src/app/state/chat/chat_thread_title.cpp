// chat_thread_title: the title of a saved conversation.

#include <algorithm>

#include "app/state/chat/chat_thread_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

// Picks the first user message that is not blank after trimming. The cut advances by whole decoded
// characters while counting bytes, so the resize cannot split a UTF-8 sequence: 57 two-byte
// letters are cut at byte 112, while exactly 56 come back whole, without dots.
std::string chat_thread_title(const std::vector<ChatMessageView>& messages) {
  auto first = std::find_if(messages.begin(), messages.end(), [](const ChatMessageView& message) {
    return message.role == ChatRole::User && !trim_white_space(message.content).empty();
  });
  if (first == messages.end()) return "New chat";
  std::string text(trim_white_space(first->content));
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::size_t bytes = 0;
  for (std::size_t chars = 0; bytes < text.size() && chars < kMaxChatTitleChars; ++chars) {
    bytes += decode_utf8_at(text, bytes).length;
  }
  if (bytes >= text.size()) return text;
  text.resize(bytes);
  return text + "...";
}

}  // namespace vy::app
