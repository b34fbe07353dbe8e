#pragma once
// Moving conversations between the chat panel's current conversation (chat_messages,
// active_thread_id) and the saved threads of every workspace (chat_threads), and writing the thread
// list to app-kv.json. All run on the caller's thread and start no job; only start_new_chat sets
// the status text, and none raises a revision counter (the callers redraw themselves).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/chat/chat_records.h"
#include "core/support/clock.h"

namespace vy::app {

struct AppState;

// Most threads kept, over all workspaces together.
inline constexpr std::size_t kMaxChatThreads = 40;
// Most characters of a title before "..." is added.
inline constexpr std::size_t kMaxChatTitleChars = 56;
// Where an unreadable stored thread list is kept before the first save replaces it; when that key
// is taken by an earlier list, the first free one of "….v1.unreadable.1", ".2", ….
inline constexpr std::string_view kChatThreadsBackupKey = "ide.chatThreads.v1.unreadable";

// An empty, unsaved conversation; status "Started a new chat" / "Начат новый чат".
void start_new_chat(AppState& state);

// Makes the saved thread of the open workspace with this id the current conversation (messages as
// saved); anything else changes nothing.
void open_chat_thread(AppState& state, std::string_view thread_id);

// Copies of the open workspace's threads, newest first (equal times in list order); empty without a
// workspace.
std::vector<ChatThread> workspace_chat_threads(const AppState& state);

// The title of the open workspace's thread with this id, the first of them in that order; read in
// place, so a frame that shows one title copies no thread.
std::optional<std::string> workspace_chat_thread_title(const AppState& state,
                                                       std::string_view thread_id);

// Saves the current conversation into its thread (a new one, with a fresh unique id, when none is
// active), orders the list newest first, keeps 40 and writes it to app-kv.json. An empty
// conversation, or one without a user message, removes its thread instead. Does nothing without a
// workspace.
void save_active_chat_thread(AppState& state);
// The same with the time taken from `clock`.
void save_active_chat_thread(AppState& state, const Clock& clock);
// The same, with app-kv.json written on the blocking pool: for the saves made while an answer
// streams, so that no frame waits for the file. While one such write is under way, another is not
// started: the one under way writes again once it is done, with the threads as they are then, so
// the file always ends with the latest text.
void save_active_chat_thread_on_worker(const std::shared_ptr<AppState>& state);

// Writes chat_threads under ide.chatThreads.v1 (a failed write is dropped). A stored value that
// cannot be read is first kept under kChatThreadsBackupKey. The threads are read with the store
// taken, so of two writes the later one holds what the threads held later.
void persist_chat_threads(AppState& state);

// Shows the newest saved thread of the open workspace (an empty conversation without one).
void restore_workspace_chat(AppState& state);

// The first non-blank user message, trimmed, line feeds as spaces, cut to 56 characters plus "...";
// "New chat" without one.
std::string chat_thread_title(const std::vector<ChatMessageView>& messages);

// The clock's wall time in Unix milliseconds (sub-millisecond part dropped), 0 before 1970.
std::uint64_t chat_time_ms(const Clock& clock);

}  // namespace vy::app
