/*
 * Decides what the message list shows of a conversation and condenses it into figures and hashes.
 * visible_message_indices filters through message_is_visible, and its result is what
 * content_fingerprint walks. All functions are pure, computing from the messages passed in.
 */
#include "app/components/chat/panel/message_list_model.h"

#include "core/support/unicode.h"

namespace vy::app {
namespace {

// FNV-1a over the bytes of each 64-bit term, then a final avalanche.
class Hash64 {
 public:
  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h_ ^= (v >> (8 * i)) & 0xFF;
      // The multiplication runs for zero bytes too, so a term of 0 still changes the hash.
      h_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t value() const {
    // Works on a copy, so more terms can be added afterwards.
    std::uint64_t z = h_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t h_ = 0xCBF29CE484222325ull;
};

bool blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace

bool message_is_visible(const ChatMessageView& message) {
  // A compact message without activities or title is not rejected here; it can still show through
  // its content.
  if (message.compact &&
      (!message.activities.empty() || (message.title && !blank(*message.title)))) {
    return true;
  }
  // An answer whose run was cut off before any text still shows that the run failed.
  if (message.role == ChatRole::Assistant && message.run_failed && !message.streaming) return true;
  return !blank(message.content);
}

std::vector<std::size_t> visible_message_indices(const std::vector<ChatMessageView>& messages) {
  std::vector<std::size_t> out;
  out.reserve(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (message_is_visible(messages[i])) out.push_back(i);
  }
  return out;
}

std::string activity_group_key(const ChatMessageView& message, std::size_t visible_index) {
  if (message.group_key) return *message.group_key;
  // The fallback key depends on the position among visible messages, so it changes when an earlier
  // message appears or disappears.
  return "compact-" + std::to_string(visible_index);
}

GroupFigures group_figures(const ChatMessageView& group) {
  GroupFigures f;
  // The rows dropped to keep the group within its cap were calls too, and all of them ended.
  f.total = group.activities.size() + group.omitted_activities;
  // With 2 dropped rows and 3 kept ones, one of them running, total is 5 and done is 4.
  f.done = group.omitted_activities;
  bool failed = false, running = false, stopped = false;
  for (const ChatActivityItem& a : group.activities) {
    if (a.status != ActivityStatus::Running) ++f.done;
    failed = failed || a.status == ActivityStatus::Failed;
    running = running || a.status == ActivityStatus::Running;
    stopped = stopped || a.stopped;
  }
  // The order decides: a failed run outranks a stop, and a stop outranks a single failed row.
  f.status = group.run_failed ? GroupStatus::Failed
             : stopped        ? GroupStatus::Stopped
             : failed         ? GroupStatus::Failed
             : running        ? GroupStatus::Running
                              : GroupStatus::Done;
  return f;
}

std::uint64_t content_fingerprint(const std::vector<ChatMessageView>& messages,
                                  const std::vector<std::size_t>& visible) {
  if (visible.empty()) return 0;
  Hash64 h;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const ChatMessageView& m = messages[visible[i]];
    // The position is hashed before the fields, so the same message at another place gives other
    // terms. Text enters by length only, which keeps the cost independent of how long the messages
    // are.
    h.add(i);
    h.add(m.streaming ? 1 : 0);
    h.add(m.content.size());
    h.add(m.activities.size());
  }
  return h.value();
}

}  // namespace vy::app
