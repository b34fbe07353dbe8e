// The chat thread operations on the application state, with a private state folder.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/recording_launcher.h"

namespace vy::app {
namespace {

using testing::StateFixture;

// Fields other than role and content keep their defaults, so two messages built from the same text
// compare equal. The whole-thread comparisons below depend on that.
ChatMessageView user(std::string text) {
  ChatMessageView message;
  message.role = ChatRole::User;
  message.content = std::move(text);
  return message;
}

ChatMessageView assistant(std::string text) {
  ChatMessageView message = user(std::move(text));
  message.role = ChatRole::Assistant;
  return message;
}

// Title and messages are the same for each thread built here, so tests tell threads apart by id,
// root and time. The result is a plain value: calling it again with the same arguments gives an
// equal thread, which the removal test uses as its expectation.
ChatThread thread(std::string id, std::string root, std::uint64_t at) {
  return ChatThread{std::move(id), "T", std::move(root), at, {user("q")}};
}

// Only the wall time is controlled, as milliseconds since 1970. It supplies both the number in a
// new thread id and updated_at_ms, so a test can predict both; the steady time is simply the
// present.
ManualClock clock_at(std::int64_t ms) {
  return ManualClock(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)),
                     std::chrono::steady_clock::now());
}

constexpr const char* kRootA = "/work/ws-a";
constexpr const char* kRootB = "/work/ws-b";

class ChatThreadOps : public ::testing::Test {
 protected:
  // Sets the root and nothing more: no thread is opened or restored by it, so tests call
  // restore_workspace_chat themselves where they want that.
  void open_workspace(const char* root) { state().workspace.write()->workspace_root = root; }
  void converse(std::vector<ChatMessageView> messages) {
    *state().chat_messages.write() = std::move(messages);
  }
  AppState& state() { return *fixture.state; }
  // Returns a copy, so a list taken before a later save doesn't change with it.
  std::vector<ChatThread> threads() { return *state().chat_threads.read(); }
  std::optional<std::string> active() { return *state().active_thread_id.read(); }

  StateFixture fixture;
};

// The limit counts characters, not bytes, and the three dots come on top of it: 57 characters give
// 56 plus "...". Blank user messages and assistant messages are passed over, the chosen text is
// trimmed, and "New chat" stands in when nothing is left.
TEST(ChatThreadTitle, FollowsTheFirstNonBlankUserMessage) {
  const std::string a56(56, 'a');
  std::string cyrillic56;
  // Each of these letters takes two bytes in UTF-8, so a limit counted in bytes would already cut
  // this title at the 28th letter.
  for (int i = 0; i < 56; ++i) cyrillic56 += "ж";
  struct Case {
    const char* name;
    std::vector<ChatMessageView> messages;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"56 characters stay whole", {user(a56)}, a56},
      {"57 characters are cut to 56", {user(a56 + "b")}, a56 + "..."},
      {"56 Cyrillic letters (112 bytes) stay whole", {user(cyrillic56)}, cyrillic56},
      {"57 Cyrillic letters are cut on a letter", {user(cyrillic56 + "ы")}, cyrillic56 + "..."},
      {"blank user messages are skipped",
       {user(" \n\t"), assistant("x"), user("  Fix it  ")},
       "Fix it"},
      {"assistant messages only", {assistant("hello")}, "New chat"},
      {"no messages", {}, "New chat"},
      {"line feeds become spaces, carriage returns stay",
       {user("one\r\ntwo\nthree")},
       "one\r two three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chat_thread_title(c.messages), c.title);
  }
}

// With no active thread a save creates one and makes it active; the next save finds it through the
// active id and updates it in place. The id keeps the time of creation while title, time and
// messages follow the conversation.
TEST_F(ChatThreadOps, FirstSaveCreatesTheThreadAndLaterSavesUpdateIt) {
  open_workspace(kRootA);
  converse({user("First question")});
  save_active_chat_thread(state(), clock_at(1700000000123));
  ASSERT_EQ(threads().size(), 1U);
  EXPECT_EQ(threads()[0], (ChatThread{"chat-1700000000123",
                                      "First question",
                                      kRootA,
                                      1700000000123,
                                      {user("First question")}}));
  EXPECT_EQ(active(), "chat-1700000000123");

  // The blank first message cannot supply a title, so the second one does. This shows that the
  // title is worked out again at each save rather than kept from the first.
  converse({user(" "), user("Better question"), assistant("answer")});
  save_active_chat_thread(state(), clock_at(1700000009999));
  ASSERT_EQ(threads().size(), 1U);
  EXPECT_EQ(threads()[0].id, "chat-1700000000123");
  EXPECT_EQ(threads()[0].title, "Better question");
  EXPECT_EQ(threads()[0].updated_at_ms, 1700000009999U);
  EXPECT_EQ(threads()[0].messages.size(), 3U);

  // What is written to app-kv.json is the list in memory.
  EXPECT_EQ(fixture.on_disk(keys::kChatThreads), chat_threads_to_json(threads()));
}

// An id is "chat-" and the clock's milliseconds, counted up until it is free. At 500 the first
// save finds chat-500 taken and gets chat-501; the second finds both taken and gets chat-502. The
// taken id belongs to another workspace, so the search has to cover the whole list.
TEST_F(ChatThreadOps, NewIdsNeverCollide) {
  open_workspace(kRootA);
  state().chat_threads.write()->push_back(thread("chat-500", kRootB, 1));
  converse({user("one")});
  save_active_chat_thread(state(), clock_at(500));
  // Drops the active id; without this the second save would update chat-501 instead of creating a
  // thread.
  start_new_chat(state());
  converse({user("two")});
  save_active_chat_thread(state(), clock_at(500));  // same millisecond

  // The two new threads share the time 500 and stay in the order they were saved, ahead of
  // chat-500, which was updated at 1.
  const std::vector<ChatThread> list = threads();
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0].id, "chat-501");
  EXPECT_EQ(list[0].title, "one");
  EXPECT_EQ(list[1].id, "chat-502");
  EXPECT_EQ(list[1].title, "two");
  EXPECT_EQ(active(), "chat-502");
}

TEST_F(ChatThreadOps, KeepsFortyThreadsOverAllWorkspaces) {
  {
    // The write handle lives until the inner block closes, so it is gone before the save below
    // works on the same list.
    auto list = state().chat_threads.write();
    for (std::uint64_t i = 1; i <= 40; ++i) {
      // Odd numbers go to the other workspace, which makes chat-1, the oldest, a thread that is
      // not of the open one.
      list->push_back(thread("chat-" + std::to_string(i), i % 2 ? kRootB : kRootA, i));
    }
  }
  open_workspace(kRootA);
  converse({user("new")});
  // This is the 41st thread. The list is ordered newest first and cut to 40, so chat-1000 leads,
  // chat-2 ends it and chat-1 drops out.
  save_active_chat_thread(state(), clock_at(1000));

  const std::vector<ChatThread> list = threads();
  ASSERT_EQ(list.size(), kMaxChatThreads);
  EXPECT_EQ(list.front().id, "chat-1000");
  EXPECT_EQ(list.back().id, "chat-2");
  // The oldest thread belonged to the other workspace and went all the same.
  for (const ChatThread& t : list) EXPECT_NE(t.id, "chat-1");
  // The cut has to reach the file too, or the dropped thread would come back at the next start.
  auto stored = chat_threads_from_json(*fixture.on_disk(keys::kChatThreads));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, list);
}

// Two threads carry the same id in different workspaces. Removal has to match id and root
// together; by id alone it would also delete the other workspace's thread.
TEST_F(ChatThreadOps, SavingAnEmptyConversationRemovesItsThread) {
  open_workspace(kRootA);
  *state().chat_threads.write() = {thread("chat-1", kRootA, 1), thread("chat-1", kRootB, 2)};
  open_chat_thread(state(), "chat-1");
  EXPECT_EQ(active(), "chat-1");
  converse({});
  save_active_chat_thread(state(), clock_at(10));
  EXPECT_EQ(threads(), std::vector<ChatThread>{thread("chat-1", kRootB, 2)});
  EXPECT_FALSE(active().has_value());

  // An empty unsaved conversation removes nothing.
  save_active_chat_thread(state(), clock_at(2));
  EXPECT_EQ(threads().size(), 1U);
}

// An assistant note alone, such as a run's status line, creates no thread and sets no active id.
// One user message anywhere in the conversation is enough to have it saved.
TEST_F(ChatThreadOps, AConversationWithoutAUserMessageIsNeverSaved) {
  open_workspace(kRootA);
  converse({assistant("Run stopped manually in 00:00.")});
  save_active_chat_thread(state(), clock_at(10));
  EXPECT_TRUE(threads().empty());
  EXPECT_FALSE(active().has_value());

  converse({assistant("note"), user("q")});
  save_active_chat_thread(state(), clock_at(20));
  EXPECT_EQ(threads().size(), 1U);
}

// Without a root, saving and opening leave the list, the active id and the file as they were,
// although the thread and the message would otherwise qualify. Restoring still acts: it empties
// the conversation.
TEST_F(ChatThreadOps, NothingHappensWithoutAWorkspace) {
  *state().chat_threads.write() = {thread("chat-1", kRootA, 1)};
  converse({user("q")});
  save_active_chat_thread(state(), clock_at(10));
  open_chat_thread(state(), "chat-1");
  EXPECT_EQ(threads().size(), 1U);
  EXPECT_FALSE(active().has_value());
  EXPECT_TRUE(workspace_chat_threads(state()).empty());
  EXPECT_FALSE(fixture.on_disk(keys::kChatThreads).has_value());

  restore_workspace_chat(state());
  EXPECT_TRUE(state().chat_messages.read()->empty());
}

// Roots are compared character by character. The two near matches have the time 99, so any folding
// of case or separators would put them at the top of the list and show at once.
TEST_F(ChatThreadOps, ListsAndRestoresNewestFirstWithTiesInListOrder) {
  ChatThread older = thread("chat-1", kRootA, 5);
  ChatThread tie_first = thread("chat-2", kRootA, 9);
  // Gives the first of the tied threads its own text, so the restore below can be told from one
  // that picked the second.
  tie_first.messages = {user("tie first")};
  ChatThread tie_second = thread("chat-3", kRootA, 9);
  ChatThread other_case = thread("chat-4", "/WORK/ws-a", 99);
  ChatThread other_separator = thread("chat-5", "/work//ws-a", 99);
  *state().chat_threads.write() = {older, tie_first, other_case, tie_second, other_separator};

  open_workspace(kRootA);
  std::vector<std::string> ids;
  for (const ChatThread& t : workspace_chat_threads(state())) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"chat-2", "chat-3", "chat-1"}));

  restore_workspace_chat(state());
  EXPECT_EQ(*state().chat_messages.read(), tie_first.messages);
  EXPECT_EQ(active(), "chat-2");

  // A workspace with no threads must not keep showing the previous one's conversation, nor keep
  // its id active, or the next save would be tied to it.
  open_workspace(kRootB);
  restore_workspace_chat(state());
  EXPECT_TRUE(state().chat_messages.read()->empty());
  EXPECT_FALSE(active().has_value());
}

// When an id occurs more than once, the title lookup must agree with the list: only the open
// workspace counts, the newest wins, and a tie goes to the earlier entry. For root A the times are
// 5, 9 and 9, which gives "tie first"; the 99 belongs to root B.
TEST_F(ChatThreadOps, TheTitleOfAnIdIsTheOneTheListShowsFirst) {
  const auto titled = [](const char* root, std::uint64_t at, const char* title) {
    ChatThread t = thread("chat-7", root, at);
    t.title = title;
    return t;
  };
  *state().chat_threads.write() = {titled(kRootA, 5, "older"), titled(kRootB, 99, "other root"),
                                   titled(kRootA, 9, "tie first"), titled(kRootA, 9, "tie second")};
  EXPECT_EQ(workspace_chat_thread_title(state(), "chat-7"), std::nullopt);  // no workspace
  open_workspace(kRootA);
  EXPECT_EQ(workspace_chat_thread_title(state(), "chat-7"),
            workspace_chat_threads(state())[0].title);
  EXPECT_EQ(workspace_chat_thread_title(state(), "chat-7"), "tie first");
  EXPECT_EQ(workspace_chat_thread_title(state(), "chat-8"), std::nullopt);
  open_workspace(kRootB);
  EXPECT_EQ(workspace_chat_thread_title(state(), "chat-7"), "other root");
}

// Opening copies the messages unchanged, even one still marked as streaming. Finishing interrupted
// runs belongs to loading the state from the file, not to this step. An unknown id changes
// nothing.
TEST_F(ChatThreadOps, OpeningTakesMessagesAsSaved) {
  ChatThread saved = thread("chat-7", kRootA, 1);
  saved.messages[0].streaming = true;
  saved.messages[0].activities.push_back(ChatActivityItem{});
  *state().chat_threads.write() = {saved};
  open_workspace(kRootA);
  open_chat_thread(state(), "chat-8");
  EXPECT_TRUE(state().chat_messages.read()->empty());
  open_chat_thread(state(), "chat-7");
  EXPECT_EQ(*state().chat_messages.read(), saved.messages);
  EXPECT_EQ(active(), "chat-7");
}

// The Russian text needs the exact locale "ru-RU"; plain "ru" gets the English one. Each round
// fills the messages and the active id again, so that clearing them is really tested.
TEST_F(ChatThreadOps, StartNewChatSpeaksTheLocale) {
  const struct {
    const char* locale;
    const char* status;
  } cases[] = {
      {"ru-RU", "Начат новый чат"}, {"ru", "Started a new chat"}, {"en", "Started a new chat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    state().provider_settings.write()->locale = c.locale;
    converse({user("q")});
    *state().active_thread_id.write() = "chat-1";
    const std::uint64_t revision = state().ui_revision.load();
    start_new_chat(state());
    EXPECT_EQ(*state().status_text.read(), c.status);
    EXPECT_TRUE(state().chat_messages.read()->empty());
    EXPECT_FALSE(active().has_value());
    EXPECT_GT(state().ui_revision.load(), revision);
  }
}

// Parts of a millisecond are dropped, not rounded: 1,234,999,999 ns gives 1234. A time before 1970
// becomes 0, since the result is unsigned and -5 would otherwise turn into a huge number.
TEST(ChatTime, MillisecondsAndZeroBefore1970) {
  const auto at = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'234'999'999));
  EXPECT_EQ(chat_time_ms(ManualClock(at, std::chrono::steady_clock::now())), 1234U);
  EXPECT_EQ(chat_time_ms(clock_at(-5)), 0U);
}

}  // namespace
}  // namespace vy::app
