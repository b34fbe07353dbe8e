// chat_threads_from_json: the strict reader of the stored thread list.

#include "app/state/chat/chat_enum_tables.h"
#include "app/state/chat/chat_json.h"

namespace vy::app {

// Turns the stored JSON text back into chat threads. chat_threads_from_json hands the text to the
// generic json reader, and the overloads here supply the reading of each type nested in the list:
// a thread holds messages, a message holds activity rows, and both use enums spelled by name. The
// record overloads fill a local object and move it into the output only on success, so a failed
// read leaves the caller's object as it was. The enum overloads use the same name tables as the
// writer, which keeps the two directions in step.
Status read_json(const json::Node& node, ChatRole& out, const json::Reader& reader) {
  return json::read_variant(node, out, kChatRoleNames, reader);
}

Status read_json(const json::Node& node, ActivityStatus& out, const json::Reader& reader) {
  return json::read_variant(node, out, kActivityStatusNames, reader);
}

Status read_json(const json::Node& node, BadgeTone& out, const json::Reader& reader) {
  return json::read_variant(node, out, kBadgeToneNames, reader);
}

Status read_json(const json::Node& node, ChatActivityItem& out, const json::Reader& reader) {
  ChatActivityItem item;
  // "stopped" has to be optional here, because the writer leaves the key out when it is false; the
  // item then keeps the false it was built with.
  auto status = json::Record("ChatActivityItem")
                    .field_or_default("key", item.key)
                    .field_or_default("label", item.label)
                    .field_or_default("detail", item.detail)
                    .field_or_default("badge", item.badge)
                    .field_or_default("badge_tone", item.badge_tone)
                    .field_or_default("status", item.status)
                    .field_or_default("stopped", item.stopped)
                    .read(node, reader);
  if (!status) return status;
  out = std::move(item);
  return ok();
}

Status read_json(const json::Node& node, ChatMessageView& out, const json::Reader& reader) {
  ChatMessageView message;
  // The keys read with field are required even when they hold nothing: the writer stores an absent
  // run_id or title as null, not as a missing key. "omitted_activities" and "run_failed" must stay
  // field_or_default, since the writer skips them at 0 and false.
  auto status = json::Record("ChatMessageView")
                    .field("role", message.role)
                    .field("content", message.content)
                    .field("streaming", message.streaming)
                    .field("run_id", message.run_id)
                    .field("reasoning", message.reasoning)
                    .field("title", message.title)
                    .field("group_key", message.group_key)
                    .field_or_default("compact", message.compact)
                    .field_or_default("activities", message.activities)
                    .field_or_default("omitted_activities", message.omitted_activities)
                    .field_or_default("run_failed", message.run_failed)
                    .read(node, reader);
  if (!status) return status;
  out = std::move(message);
  return ok();
}

Status read_json(const json::Node& node, ChatThread& out, const json::Reader& reader) {
  ChatThread thread;
  auto status = json::Record("ChatThread")
                    .field("id", thread.id)
                    .field("title", thread.title)
                    .field("workspace_root", thread.workspace_root)
                    .field("updated_at_ms", thread.updated_at_ms)
                    .field("messages", thread.messages)
                    .read(node, reader);
  if (!status) return status;
  out = std::move(thread);
  return ok();
}

// The texts come back as stored; the clean-up is not applied here. persist_chat_threads also calls
// this on the old stored text and takes a failure as the sign to keep a backup before overwriting
// it.
Result<std::vector<ChatThread>> chat_threads_from_json(std::string_view text) {
  return json::read_text<std::vector<ChatThread>>(text);
}

}  // namespace vy::app
