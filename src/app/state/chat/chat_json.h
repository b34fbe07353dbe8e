#pragma once
// The stored form of the chat thread list: the value of ide.chatThreads.v1 in app-kv.json, one
// compact JSON array of thread objects. Every key of every record is always written, in field
// order; absent optional values as null. The exceptions are a message's "omitted_activities",
// written only when not 0, and "run_failed", and an activity row's "stopped", written only when
// true, so every other message and row keeps its stored form.

#include <string>
#include <string_view>
#include <vector>

#include "app/state/chat/chat_records.h"
#include "core/support/json_reader.h"
#include "core/support/result.h"

namespace vy::app {

// Compact JSON (no white space). Non-ASCII stays raw UTF-8; only '"', '\\' and control characters
// are escaped. Invalid UTF-8 is written as U+FFFD, so the stored text always reads back.
std::string chat_threads_to_json(const std::vector<ChatThread>& threads);

// Strict reading: exact JSON kinds, u64 ranges, required keys, a known key twice is an error,
// unknown keys are skipped. Any fault fails the whole list; the error names the key and the
// position.
Result<std::vector<ChatThread>> chat_threads_from_json(std::string_view text);

// Record readers for the strict JSON reader (used through chat_threads_from_json).
Status read_json(const json::Node& node, ChatThread& out, const json::Reader& reader);
Status read_json(const json::Node& node, ChatMessageView& out, const json::Reader& reader);
Status read_json(const json::Node& node, ChatActivityItem& out, const json::Reader& reader);
Status read_json(const json::Node& node, ChatRole& out, const json::Reader& reader);
Status read_json(const json::Node& node, ActivityStatus& out, const json::Reader& reader);
Status read_json(const json::Node& node, BadgeTone& out, const json::Reader& reader);

}  // namespace vy::app
