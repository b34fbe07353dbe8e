// The chat thread operations on the application state.

#include "app/state/chat/chat_thread_ops.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "app/state/app_state.h"
#include "app/state/chat/chat_json.h"
#include "app/state/store_saves.h"

namespace vy::app {
namespace {

bool is_thread(const ChatThread& thread, std::string_view root, std::string_view id) {
  return thread.workspace_root == root && thread.id == id;
}

// Newest first; equal times keep their list order.
void sort_newest_first(std::vector<ChatThread>& threads) {
  std::stable_sort(threads.begin(), threads.end(), [](const ChatThread& a, const ChatThread& b) {
    return a.updated_at_ms > b.updated_at_ms;
  });
}

std::vector<ChatThread> threads_of_root(const std::vector<ChatThread>& threads,
                                        std::string_view root) {
  std::vector<ChatThread> copies;
  for (const ChatThread& thread : threads) {
    if (thread.workspace_root == root) copies.push_back(thread);
  }
  sort_newest_first(copies);
  return copies;
}

// "chat-<ms>", raised past every id already in the list so that two first saves within one
// millisecond still make two threads.
std::string fresh_thread_id(const std::vector<ChatThread>& threads, std::uint64_t now_ms) {
  for (std::uint64_t ms = now_ms;; ++ms) {
    std::string id = "chat-" + std::to_string(ms);
    const bool taken = std::any_of(threads.begin(), threads.end(),
                                   [&](const ChatThread& thread) { return thread.id == id; });
    if (!taken) return id;
  }
}

void show_conversation(AppState& state, std::vector<ChatMessageView> messages,
                       std::optional<std::string> thread_id) {
  *state.chat_messages.write() = std::move(messages);
  *state.active_thread_id.write() = std::move(thread_id);
}

// Puts the current conversation into its thread (see save_active_chat_thread); false without a
// workspace.
bool keep_active_chat_thread(AppState& state, const Clock& clock) {
  const std::optional<std::string> root = workspace_root_text(state);
  if (!root) return false;
  std::vector<ChatMessageView> messages = *state.chat_messages.read();
  const std::optional<std::string> active_id = *state.active_thread_id.read();
  const std::uint64_t now = chat_time_ms(clock);
  std::string title = chat_thread_title(messages);
  // Notes of a run the user never asked for do not make a thread.
  const bool keep = std::ranges::any_of(
      messages, [](const ChatMessageView& message) { return message.role == ChatRole::User; });

  std::optional<std::string> saved_id;
  {
    auto threads = state.chat_threads.write();
    if (keep) {
      // The new id is chosen under the write lock, so no other save can take it meanwhile.
      std::string id = active_id ? *active_id : fresh_thread_id(*threads, now);
      auto it = std::find_if(threads->begin(), threads->end(), [&](const ChatThread& thread) {
        return is_thread(thread, *root, id);
      });
      if (it != threads->end()) {
        it->messages = std::move(messages);
        it->title = std::move(title);
        it->updated_at_ms = now;
      } else {
        threads->push_back(ChatThread{id, std::move(title), *root, now, std::move(messages)});
      }
      saved_id = std::move(id);
    } else if (active_id) {
      std::erase_if(*threads,
                    [&](const ChatThread& thread) { return is_thread(thread, *root, *active_id); });
    }
    sort_newest_first(*threads);
    if (threads->size() > kMaxChatThreads) threads->resize(kMaxChatThreads);
  }
  *state.active_thread_id.write() = std::move(saved_id);
  return true;
}

}  // namespace

void start_new_chat(AppState& state) {
  show_conversation(state, {}, std::nullopt);
  set_status(state, localized(state, "Started a new chat", "Начат новый чат"));
}

void open_chat_thread(AppState& state, std::string_view thread_id) {
  const std::optional<std::string> root = workspace_root_text(state);
  if (!root) return;
  std::optional<ChatThread> found;
  {
    auto threads = state.chat_threads.read();
    auto it = std::find_if(threads->begin(), threads->end(), [&](const ChatThread& thread) {
      return is_thread(thread, *root, thread_id);
    });
    if (it != threads->end()) found = *it;
  }
  if (!found) return;
  show_conversation(state, std::move(found->messages), std::move(found->id));
}

std::vector<ChatThread> workspace_chat_threads(const AppState& state) {
  const std::optional<std::string> root = workspace_root_text(state);
  if (!root) return {};
  return threads_of_root(*state.chat_threads.read(), *root);
}

std::optional<std::string> workspace_chat_thread_title(const AppState& state,
                                                       std::string_view thread_id) {
  const std::optional<std::string> root = workspace_root_text(state);
  if (!root) return std::nullopt;
  auto threads = state.chat_threads.read();
  const ChatThread* first = nullptr;
  for (const ChatThread& thread : *threads) {
    if (thread.workspace_root != *root || thread.id != thread_id) continue;
    // Newest first, equal times in list order.
    if (first == nullptr || thread.updated_at_ms > first->updated_at_ms) first = &thread;
  }
  if (first == nullptr) return std::nullopt;
  return first->title;
}

void save_active_chat_thread(AppState& state) {
  save_active_chat_thread(state, system_clock());
}

void save_active_chat_thread(AppState& state, const Clock& clock) {
  if (keep_active_chat_thread(state, clock)) persist_chat_threads(state);
}

void save_active_chat_thread_on_worker(const std::shared_ptr<AppState>& state) {
  if (!keep_active_chat_thread(*state, system_clock())) return;
  // A store already running may have read the list before this change: it writes once more.
  state->chat_threads_store_again = true;
  if (state->chat_threads_storing.exchange(true)) return;
  (void)state->runtime->spawn_blocking([state](std::stop_token) {
    for (;;) {
      state->chat_threads_store_again = false;
      persist_chat_threads(*state);
      if (state->chat_threads_store_again) continue;
      state->chat_threads_storing = false;
      // A save asked between the check and the release either started its own store or left
      // this one to write again.
      if (!state->chat_threads_store_again || state->chat_threads_storing.exchange(true)) return;
    }
  });
}

void persist_chat_threads(AppState& state) {
  save_store_change(state, [&](KvStore& kv) {
    std::string text = chat_threads_to_json(*state.chat_threads.read());
    const std::string key(keys::kChatThreads);
    // A stored list that could not be read at load would be lost for good by this write: keep it,
    // under the first free backup key, so an earlier kept list is not overwritten either.
    if (auto stored = kv.entries.find(key); stored != kv.entries.end() && stored->second != text &&
                                            !chat_threads_from_json(stored->second)) {
      for (unsigned n = 0;; ++n) {
        std::string backup(kChatThreadsBackupKey);
        if (n > 0) backup += "." + std::to_string(n);
        auto kept = kv.entries.find(backup);
        if (kept == kv.entries.end()) {
          (void)kv_put(kv, backup, stored->second);
          break;
        }
        if (kept->second == stored->second) break;  // this very list is kept already
      }
    }
    (void)kv_put(kv, key, std::move(text));
    return true;
  });
}

void restore_workspace_chat(AppState& state) {
  const std::optional<std::string> root = workspace_root_text(state);
  if (!root) {
    show_conversation(state, {}, std::nullopt);
    return;
  }
  // The thread list stays read-locked while the conversation is replaced (chat_threads before
  // chat_messages and active_thread_id).
  auto threads = state.chat_threads.read();
  std::vector<ChatThread> candidates = threads_of_root(*threads, *root);
  if (candidates.empty()) {
    show_conversation(state, {}, std::nullopt);
  } else {
    show_conversation(state, std::move(candidates.front().messages),
                      std::move(candidates.front().id));
  }
}

std::uint64_t chat_time_ms(const Clock& clock) {
  const auto since_epoch = clock.wall_now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace vy::app
