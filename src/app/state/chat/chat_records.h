#pragma once
// The chat records: a saved conversation (ChatThread), its messages (ChatMessageView) and their
// tool activity rows (ChatActivityItem). Fields are in their stored order, which is also the key
// order of the stored form (chat_json.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy::app {

enum class ChatRole : std::uint8_t { System = 0, User = 1, Assistant = 2 };
enum class ActivityStatus : std::uint8_t { Running = 0, Success = 1, Failed = 2 };
enum class BadgeTone : std::uint8_t { Neutral = 0, Positive = 1, Negative = 2 };

// Wire names, case-sensitive: "system" / "user" / "assistant", "Running" / "Success" / "Failed",
// "Neutral" / "Positive" / "Negative". A name outside the table is an error.
std::string_view chat_role_name(ChatRole role);
std::string_view activity_status_name(ActivityStatus status);
std::string_view badge_tone_name(BadgeTone tone);
Result<ChatRole> parse_chat_role(std::string_view name);
Result<ActivityStatus> parse_activity_status(std::string_view name);
Result<BadgeTone> parse_badge_tone(std::string_view name);

struct ChatActivityItem {
  std::string key;  // identifies the row within its message
  std::string label;
  std::string detail;
  std::string badge;
  BadgeTone badge_tone = BadgeTone::Neutral;
  ActivityStatus status = ActivityStatus::Running;
  // The call was still running when the user stopped the run: it ended Failed, shown as stopped.
  bool stopped = false;
  friend bool operator==(const ChatActivityItem&, const ChatActivityItem&) = default;
};

struct ChatMessageView {
  ChatRole role = ChatRole::User;
  std::string content;
  bool streaming = false;  // an assistant run still writes into this message
  std::optional<std::uint64_t> run_id;
  std::optional<std::string> reasoning;
  std::optional<std::string> title;
  std::optional<std::string> group_key;
  bool compact = false;
  std::vector<ChatActivityItem> activities;
  // How many of the group's oldest rows were dropped to keep it within its cap.
  std::uint64_t omitted_activities = 0;
  // The run that wrote this message (its answer or its activity group) ended in an error.
  bool run_failed = false;
  friend bool operator==(const ChatMessageView&, const ChatMessageView&) = default;
};

// One saved conversation, identified by (workspace_root, id), both compared as exact texts.
struct ChatThread {
  std::string id;  // "chat-<unix ms of the first save>"
  std::string title;
  std::string workspace_root;
  std::uint64_t updated_at_ms = 0;
  std::vector<ChatMessageView> messages;
  friend bool operator==(const ChatThread&, const ChatThread&) = default;
};

}  // namespace vy::app

// The stored form, the load clean-up and the thread operations come with the records, so that the
// application state sees them wherever it sees the records.
#include "app/state/chat/chat_json.h"          // IWYU pragma: export
#include "app/state/chat/chat_text_cleanup.h"  // IWYU pragma: export
#include "app/state/chat/chat_thread_ops.h"    // IWYU pragma: export
