// chat_threads_to_json: the compact stored form, written directly (every key, in field order).

#include <charconv>
#include <string>

#include "app/state/chat/chat_enum_tables.h"
#include "app/state/chat/chat_json.h"
#include "core/support/json.h"

namespace vy::app {
namespace {

// Builds the stored text by appending to one string that is passed down from the list to its
// threads, their messages and their activity rows. Each record function writes its own braces,
// keys and inner commas, while the loop that calls it writes the commas between elements. Strings
// and enum names go through the json quoting helper; numbers, booleans and nulls are appended
// bare. The key spellings must match those in the reader, which requires most message keys and all
// thread keys.
void put_text(std::string& out, std::string_view text) {
  out += json::json_quote(text);
}

// The largest u64, 18446744073709551615, has 20 digits, so the 24-byte buffer always suffices and
// the error code needs no check. to_chars adds no terminating zero, so the length comes from the
// returned pointer.
void put_u64(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void put_bool(std::string& out, bool value) {
  out += value ? "true" : "false";
}

// An absent text becomes null and an empty one becomes a quoted empty string, so the two stay
// distinct in the stored form.
void put_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    put_text(out, *text);
  } else {
    out += "null";
  }
}

// The key is copied without escaping, so it must be a plain name with no quote, backslash or
// control character, as the literals passed here are.
void put_key(std::string& out, std::string_view key) {
  out.push_back('"');
  out += key;
  out += "\":";
}

void put_activity(std::string& out, const ChatActivityItem& item) {
  out.push_back('{');
  put_key(out, "key");
  put_text(out, item.key);
  out.push_back(',');
  put_key(out, "label");
  put_text(out, item.label);
  out.push_back(',');
  put_key(out, "detail");
  put_text(out, item.detail);
  out.push_back(',');
  put_key(out, "badge");
  put_text(out, item.badge);
  out.push_back(',');
  put_key(out, "badge_tone");
  put_text(out, json::variant_name(kBadgeToneNames, item.badge_tone));
  out.push_back(',');
  put_key(out, "status");
  put_text(out, json::variant_name(kActivityStatusNames, item.status));
  // The comma belongs inside the branch: "status" is always written before it, and a row that was
  // not stopped must end without a trailing comma.
  if (item.stopped) {
    out.push_back(',');
    put_key(out, "stopped");
    put_bool(out, true);
  }
  out.push_back('}');
}

void put_message(std::string& out, const ChatMessageView& message) {
  out.push_back('{');
  put_key(out, "role");
  put_text(out, json::variant_name(kChatRoleNames, message.role));
  out.push_back(',');
  put_key(out, "content");
  put_text(out, message.content);
  out.push_back(',');
  put_key(out, "streaming");
  put_bool(out, message.streaming);
  out.push_back(',');
  put_key(out, "run_id");
  // The test is for presence, not for a nonzero value: a run id of 0 is written as 0, not as null.
  if (message.run_id) {
    put_u64(out, *message.run_id);
  } else {
    out += "null";
  }
  out.push_back(',');
  put_key(out, "reasoning");
  put_optional_text(out, message.reasoning);
  out.push_back(',');
  put_key(out, "title");
  put_optional_text(out, message.title);
  out.push_back(',');
  put_key(out, "group_key");
  put_optional_text(out, message.group_key);
  out.push_back(',');
  put_key(out, "compact");
  put_bool(out, message.compact);
  out.push_back(',');
  put_key(out, "activities");
  out.push_back('[');
  for (std::size_t i = 0; i < message.activities.size(); ++i) {
    if (i > 0) out.push_back(',');
    put_activity(out, message.activities[i]);
  }
  out.push_back(']');
  // Zero is the value the reader falls back on when the key is missing, so leaving it out loses
  // nothing.
  if (message.omitted_activities != 0) {
    out.push_back(',');
    put_key(out, "omitted_activities");
    put_u64(out, message.omitted_activities);
  }
  if (message.run_failed) {
    out.push_back(',');
    put_key(out, "run_failed");
    put_bool(out, true);
  }
  out.push_back('}');
}

void put_thread(std::string& out, const ChatThread& thread) {
  out.push_back('{');
  put_key(out, "id");
  put_text(out, thread.id);
  out.push_back(',');
  put_key(out, "title");
  put_text(out, thread.title);
  out.push_back(',');
  put_key(out, "workspace_root");
  put_text(out, thread.workspace_root);
  out.push_back(',');
  put_key(out, "updated_at_ms");
  put_u64(out, thread.updated_at_ms);
  out.push_back(',');
  put_key(out, "messages");
  out.push_back('[');
  for (std::size_t i = 0; i < thread.messages.size(); ++i) {
    if (i > 0) out.push_back(',');
    put_message(out, thread.messages[i]);
  }
  // Closes the messages array first, then the thread object.
  out += "]}";
}

}  // namespace

// An empty list gives "[]". Equal lists give identical text, which persist_chat_threads uses: when
// the stored text equals the new one, it skips reading the old text back.
std::string chat_threads_to_json(const std::vector<ChatThread>& threads) {
  std::string out = "[";
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (i > 0) out.push_back(',');
    put_thread(out, threads[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace vy::app
