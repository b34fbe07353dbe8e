// The serial credential queue: call order, one call at a time, time limits, answers off the
// caller's thread.

#include "app/state/credential_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/state/fake_keyring.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeKeyring;

// Answers collected from the queue's threads.
struct Answers {
  // Guards texts, because callbacks add from the queue's threads while the test thread may be
  // polling all(), as the closing test does.
  std::mutex mutex;
  std::vector<std::string> texts;
  void add(std::string text) {
    std::lock_guard lock(mutex);
    texts.push_back(std::move(text));
  }
  // Returns a copy made under the lock, so the caller can compare it or take its size while more
  // answers arrive.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return texts;
  }
};

// The outer Result tells whether the call failed, the inner optional whether a secret was found. A
// found "one" gives "secret one", an account without a secret gives "none".
std::string text_of(const Result<std::optional<std::string>>& answer) {
  if (!answer) return "error: " + answer.error().message();
  return *answer ? "secret " + **answer : "none";
}
std::string text_of(const Status& answer) {
  return answer ? "ok" : "error: " + answer.error().message();
}

TEST(CredentialQueue, RunsCallsOneAtATimeInCallOrder) {
  auto keyring = std::make_shared<FakeKeyring>();
  // Holding before the first call is queued keeps that call in the store while the other four line
  // up behind it, so the order is tested against a real backlog.
  keyring->hold();
  CredentialQueue queue(keyring, 10s);
  Answers answers;
  queue.read("a", [&](auto answer) { answers.add("read a: " + text_of(answer)); });
  queue.write("a", "one", [&](auto answer) { answers.add("write a: " + text_of(answer)); });
  queue.read("a", [&](auto answer) { answers.add("read a: " + text_of(answer)); });
  queue.remove("a", [&](auto answer) { answers.add("delete a: " + text_of(answer)); });
  queue.read("a", [&](auto answer) { answers.add("read a: " + text_of(answer)); });
  keyring->wait_for_held_call();
  EXPECT_FALSE(queue.idle());
  keyring->release();
  // The callbacks capture answers by reference, and answers is destroyed before the queue, so each
  // test has to wait here before its scope ends.
  queue.wait_until_idle();

  EXPECT_EQ(keyring->calls(),
            (std::vector<std::string>{"read a", "write a", "read a", "delete a", "read a"}));
  // The fake counts a call as running from its entry to its return, so two overlapping calls would
  // make this 2.
  EXPECT_EQ(keyring->most_running_at_once(), 1);
  // The store starts empty, so the first read finds nothing. The write stores "one" for the second
  // read, and the delete makes the last read find nothing again.
  EXPECT_EQ(answers.all(),
            (std::vector<std::string>{"read a: none", "write a: ok", "read a: secret one",
                                      "delete a: ok", "read a: none"}));
}

TEST(CredentialQueue, AnswersOnItsOwnThreadAndLetsAnswersQueueMoreCalls) {
  auto keyring = std::make_shared<FakeKeyring>();
  CredentialQueue queue(keyring, 10s);
  // Starts as true so that false at the end proves the callback ran and saw another thread.
  std::atomic<bool> on_caller_thread{true};
  const auto caller = std::this_thread::get_id();
  Answers answers;
  queue.read("k", [&](auto) {
    on_caller_thread = std::this_thread::get_id() == caller;
    // Queued from inside a callback, so the queue must not count as idle between the two calls.
    // Otherwise the wait below could return before the write is answered.
    queue.write("k", "chained", [&](auto answer) { answers.add("write: " + text_of(answer)); });
  });
  queue.wait_until_idle();
  EXPECT_FALSE(on_caller_thread);
  EXPECT_EQ(answers.all(), std::vector<std::string>{"write: ok"});
  EXPECT_EQ(keyring->secret("k"), "chained");
}

TEST(CredentialQueue, ACallPastItsTimeLimitIsAnsweredAndCancelled) {
  auto keyring = std::make_shared<FakeKeyring>();
  keyring->hold();  // a prompt nobody answers; the store gives up when cancelled
  CredentialQueue queue(keyring, 50ms);
  EXPECT_EQ(queue.time_limit(), 50ms);
  Answers answers;
  queue.write("k", "v", [&](auto answer) { answers.add(text_of(answer)); });
  queue.wait_until_idle();
  // Exactly one answer is expected: the fake's own "cancelled" error, which arrives after the time
  // limit, must not reach the callback as a second one.
  EXPECT_EQ(answers.all(),
            std::vector<std::string>{"error: credential store: no answer within 50 ms"});
  // The limit may run out before the call is handed to the store. Then there is nothing to cancel,
  // so the request is expected only when the store recorded the call.
  if (!keyring->calls().empty()) {
    EXPECT_GE(keyring->cancel_requests(), 1) << "the call had reached the store: it is cancelled";
  }
  // The fake looks at the cancel before it stores anything, so a cancelled write leaves no secret
  // behind.
  EXPECT_EQ(keyring->secret("k"), std::nullopt);

  // The queue goes on with the next call.
  keyring->release();
  queue.read("k", [&](auto answer) { answers.add(text_of(answer)); });
  queue.wait_until_idle();
  EXPECT_EQ(answers.all().back(), "none");
}

TEST(CredentialQueue, CallsWaitingBehindAStuckCallAreAnsweredWithinTheirLimitAndNeverRun) {
  auto keyring = std::make_shared<FakeKeyring>();
  // With this off, a cancel request is counted but does not wake the held call; only release()
  // does.
  keyring->honour_cancel = false;  // a service that never answers, not even to a cancel
  keyring->hold();
  CredentialQueue queue(keyring, 50ms);
  Answers answers;
  queue.read("first", [&](auto answer) { answers.add("first: " + text_of(answer)); });
  queue.read("second", [&](auto answer) { answers.add("second: " + text_of(answer)); });
  queue.wait_until_idle();  // both answered while the first call is still stuck
  EXPECT_EQ(answers.all(),
            (std::vector<std::string>{"first: error: credential store: no answer within 50 ms",
                                      "second: error: credential store: no answer within 50 ms"}));
  keyring->release();
  // Once the stuck call returns, the queue goes on past the answered call without running it.
  queue.read("third", [&](auto answer) { answers.add("third: " + text_of(answer)); });
  queue.wait_until_idle();
  const auto calls = keyring->calls();
  // The third read has the same 50 ms limit and may itself run out before the stuck call returns.
  // Only when it reached the store is it certain that the queue has already gone past the second.
  if (std::count(calls.begin(), calls.end(), "read third") == 1) {
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "read second"), 0) << "answered, never run";
  }
}

TEST(CredentialQueue, ClosingAnswersWhatIsStillQueued) {
  auto keyring = std::make_shared<FakeKeyring>();
  keyring->hold();
  // Declared outside the block because the running call may be answered after the queue is
  // destroyed, and its callback still needs this object.
  Answers answers;
  {
    CredentialQueue queue(keyring, 10s);
    queue.read("running", [&](auto answer) { answers.add("running: " + text_of(answer)); });
    queue.read("queued", [&](auto answer) { answers.add("queued: " + text_of(answer)); });
    // Without this wait the first read might still be in line when the queue closes, and would
    // then get the "queue is closed" answer instead of the store's.
    keyring->wait_for_held_call();
  }
  // The queue asked the running call to give up; it answers once the store returns.
  EXPECT_GE(keyring->cancel_requests(), 1);
  // The queue is gone, so its wait_until_idle cannot be used. This polls for at most 1000 times 5
  // ms, about five seconds, and stops as soon as both answers are in.
  for (int i = 0; i < 1000 && answers.all().size() < 2; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(answers.all(),
            (std::vector<std::string>{"queued: error: credential store: the queue is closed",
                                      "running: error: fake keyring: cancelled"}));
}

TEST(CredentialQueue, DurableIsTheStores) {
  EXPECT_TRUE(CredentialQueue(std::make_shared<FakeKeyring>(true)).durable());
  EXPECT_FALSE(CredentialQueue(std::make_shared<FakeKeyring>(false)).durable());
  EXPECT_FALSE(CredentialQueue(std::make_shared<MemoryCredentialStore>()).durable());
  EXPECT_FALSE(CredentialQueue(nullptr).durable()) << "no store: secrets in memory only";
}

}  // namespace
}  // namespace vy::app
