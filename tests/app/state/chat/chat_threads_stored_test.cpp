// The thread list as it comes from, and goes back to, app-kv.json across a start.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/recording_launcher.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using testing::RecordingLauncher;
using testing::ScopedEnv;
using testing::TempFolder;

// A state loaded from an app-kv.json that already holds `stored_threads`.
struct StoredStateFixture {
  // The order matters: the variable must name the folder and the file must exist before
  // load_app_state runs, because the stored threads are read there. The root is set afterwards and
  // matches the "/ws" in the stored values.
  explicit StoredStateFixture(std::string stored_threads) {
    env.set("OSTREL_STATE_DIR", folder.path().string());
    KvStore store;
    store.entries[std::string(keys::kChatThreads)] = std::move(stored_threads);
    EXPECT_TRUE(kv_write_file(folder.path() / "app-kv.json", store).has_value());
    state = load_app_state(std::make_shared<Runtime>(1), std::make_shared<RecordingLauncher>(),
                           std::make_shared<MemoryCredentialStore>());
    state->workspace.write()->workspace_root = "/ws";
  }
  // Reads the file anew on each call, so it shows what was really written and not what the state
  // holds. An unreadable file and a missing key both give nullopt.
  std::optional<std::string> on_disk(std::string_view key) const {
    auto file = kv_read_file(folder.path() / "app-kv.json");
    if (!file) return std::nullopt;
    auto found = file->entries.find(std::string(key));
    if (found == file->entries.end()) return std::nullopt;
    return found->second;
  }
  // The role is left at its default, which has to count as a user message, since a conversation
  // without one is not saved.
  static std::vector<ChatMessageView> conversation(std::string question) {
    ChatMessageView message;
    message.content = std::move(question);
    return {message};
  }
  // Replaces the conversation and saves it on the calling thread; tests read the file as soon as
  // this returns.
  void save(std::string question) {
    *state->chat_messages.write() = conversation(std::move(question));
    save_active_chat_thread(*state);
  }

  // Members are destroyed from the last to the first, so this fixture lets go of the state before
  // the variable is restored and the folder goes.
  TempFolder folder;
  ScopedEnv env;
  std::shared_ptr<AppState> state;
};

// The stored thread lacks updated_at_ms and messages, so the value does not parse and the list
// starts empty. The first save would then wipe out the user's old text, which is why the raw value
// is first copied under the backup key.
TEST(StoredChatThreads, AnUnreadableValueIsKeptAsideBeforeItIsOverwritten) {
  const std::string unreadable = R"([{"id":"chat-1","title":"lost?","workspace_root":"/ws"}])";
  StoredStateFixture fixture(unreadable);
  EXPECT_TRUE(fixture.state->chat_threads.read()->empty());

  fixture.save("first");
  EXPECT_EQ(fixture.on_disk(kChatThreadsBackupKey), unreadable);
  auto saved = chat_threads_from_json(fixture.on_disk(keys::kChatThreads).value_or(""));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->size(), 1U);

  // Later saves leave the kept value alone.
  fixture.save("second");
  EXPECT_EQ(fixture.on_disk(kChatThreadsBackupKey), unreadable);
}

// Loading makes no thread active, so the save adds a second one beside the stored "chat-1" instead
// of updating it.
TEST(StoredChatThreads, AReadableValueNeedsNoBackup) {
  StoredStateFixture fixture(
      R"([{"id":"chat-1","title":"T","workspace_root":"/ws","updated_at_ms":1,"messages":[]}])");
  EXPECT_EQ(fixture.state->chat_threads.read()->size(), 1U);
  fixture.save("q");
  EXPECT_FALSE(fixture.on_disk(kChatThreadsBackupKey).has_value());
  EXPECT_EQ(fixture.state->chat_threads.read()->size(), 2U);
}

// A save while an answer streams writes on the worker; a save asked after it (the run's end) is
// what the file holds, whichever of the two writes first.
TEST(StoredChatThreads, AWriteOnTheWorkerReachesTheFileAndNeverLandsOverALaterSave) {
  StoredStateFixture fixture("[]");
  // Waits for the worker's write to finish, for at least ten seconds before giving up, and only
  // then reads the file.
  const auto written = [&] {
    for (int waited = 0; fixture.state->chat_threads_storing && waited < 10'000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(fixture.state->chat_threads_storing);
    return fixture.on_disk(keys::kChatThreads).value_or("");
  };
  // The outcome depends on which write comes first, so the race is run twenty times. The round
  // number in each text keeps one left by an earlier round from passing as the new one.
  for (int round = 0; round < 20; ++round) {
    const std::string streamed = "streamed so far " + std::to_string(round);
    *fixture.state->chat_messages.write() = StoredStateFixture::conversation(streamed);
    save_active_chat_thread_on_worker(fixture.state);
    ASSERT_NE(written().find(streamed), std::string::npos) << "round " << round;

    const std::string last = "the answer as it ended " + std::to_string(round);
    // The worker is asked while the state still holds the streamed text, and the direct save
    // follows at once with the final one. If the worker wrote its older text last, the final
    // answer would be missing from the file.
    save_active_chat_thread_on_worker(fixture.state);
    fixture.save(last);
    ASSERT_NE(written().find(last), std::string::npos) << "round " << round;
  }
}

// A save asked while another is being written is written after it: whatever the answer's size,
// the file ends with the text received last, so a kill after it loses nothing.
TEST(StoredChatThreads, ASaveAskedWhileAnotherIsWrittenIsWrittenAfterIt) {
  StoredStateFixture fixture("[]");
  // Both flags have to be down. Waiting for the running write alone could end between it and the
  // repeat that was asked for meanwhile, and the file would be read too early.
  const auto idle = [&] {
    for (int waited = 0;
         (fixture.state->chat_threads_storing || fixture.state->chat_threads_store_again) &&
         waited < 120'000;
         ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !fixture.state->chat_threads_storing && !fixture.state->chat_threads_store_again;
  };
  // Builds a conversation as it looks in the middle of an answer. The question is needed because
  // an assistant message alone would not be saved.
  const auto answered = [](std::string text) {
    std::vector<ChatMessageView> messages = StoredStateFixture::conversation("question");
    ChatMessageView answer;
    answer.role = ChatRole::Assistant;
    answer.content = std::move(text);
    answer.streaming = true;
    messages.push_back(std::move(answer));
    return messages;
  };
  // 1 KiB, 1 MiB and 16 MiB: the longer a write takes, the likelier the second request falls
  // inside it, while the small size covers a write that may already be over.
  for (const std::size_t size :
       {std::size_t{1} << 10, std::size_t{1} << 20, std::size_t{16} << 20}) {
    const std::string received(size, 'a');
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE("size " + std::to_string(size) + ", round " + std::to_string(round));
      *fixture.state->chat_messages.write() = answered(received);
      save_active_chat_thread_on_worker(fixture.state);
      const std::string later = " and the later text " + std::to_string(round);
      *fixture.state->chat_messages.write() = answered(received + later);
      // Asked without waiting for the first, so it may arrive before, during or after that write.
      // In each case the longer text has to end up in the file.
      save_active_chat_thread_on_worker(fixture.state);
      ASSERT_TRUE(idle());
      // The file as it is read at the next start (the text it holds, without parsing 16 MiB).
      const fs::path kv = fixture.folder.path() / "app-kv.json";
      std::string stored(fs::file_size(kv), '\0');
      std::ifstream(kv, std::ios::binary)
          .read(stored.data(), static_cast<std::streamsize>(stored.size()));
      const std::size_t at = stored.find(later);
      ASSERT_NE(at, std::string::npos);
      // Keeps at - size from wrapping below zero in the unsigned subtraction. The bytes just
      // before the later text must then be the whole received text, with nothing cut or mixed in.
      ASSERT_GE(at, size);
      EXPECT_EQ(stored.compare(at - size, size, received), 0);
    }
  }
}

// Text for display is cleaned: the keycap, a 2 followed by two combining code points, becomes "2."
// in title and content. Id, root and activity key stay byte for byte, since they are compared and
// not shown. No run survives a restart, so streaming is switched off and a Running activity
// becomes Failed.
TEST(StoredChatThreads, LoadCleansTextsAndFinishesInterruptedRuns) {
  const std::string keycap = "2\uFE0F\u20E3";
  StoredStateFixture fixture(
      R"([{"id":"chat-)" + keycap + R"(","title":")" + keycap + R"( steps","workspace_root":"/ws)" +
      keycap + R"(","updated_at_ms":1,"messages":[)" + R"({"role":"assistant","content":")" +
      keycap + R"(","streaming":true,)" + R"("activities":[{"key":")" + keycap +
      R"(","status":"Running"}]}]}])");
  const std::vector<ChatThread> threads = *fixture.state->chat_threads.read();
  ASSERT_EQ(threads.size(), 1U);
  EXPECT_EQ(threads[0].id, "chat-" + keycap);
  EXPECT_EQ(threads[0].workspace_root, "/ws" + keycap);
  EXPECT_EQ(threads[0].title, "2. steps");
  const ChatMessageView& message = threads[0].messages.at(0);
  EXPECT_EQ(message.content, "2.");
  EXPECT_FALSE(message.streaming);
  EXPECT_EQ(message.activities.at(0).key, keycap);
  EXPECT_EQ(message.activities.at(0).status, ActivityStatus::Failed);
}

}  // namespace
}  // namespace vy::app
