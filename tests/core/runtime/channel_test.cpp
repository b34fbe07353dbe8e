/*
 * Exercises the channel and the one-value oneshot from both ends. The tests drop senders and
 * receivers by moving them into short scopes, then look at what the other side sees. They keep
 * three outcomes apart: a value, empty while a sender still lives, and disconnected once the
 * senders are gone and the queue is drained. Blocking receives are ended by a value, a disconnect
 * or a stop request.
 */
#include "core/runtime/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/runtime/oneshot.h"

namespace vy {
namespace {

TEST(Channel, DroppedReceiverMakesSendFail) {
  auto [tx, rx] = channel<std::string>();
  EXPECT_TRUE(tx.send("a"));
  // Both the original and the copy must notice that the receiver is gone.
  Sender<std::string> copy = tx;
  {
    Receiver<std::string> gone = std::move(rx);
    EXPECT_EQ(*gone.try_recv(), "a");
  }
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send("b"));
  EXPECT_FALSE(copy.send("c"));
}

TEST(Channel, DisconnectedOnlyAfterAllSendersDroppedAndDrained) {
  auto [tx, rx] = channel<int>();
  auto tx2 = tx;
  EXPECT_TRUE(rx.try_recv().is_empty());
  tx.send(1);
  tx2.send(2);
  { auto dropped = std::move(tx); }
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_TRUE(rx.try_recv().has_value());  // 2, from the sender that is still alive
  EXPECT_TRUE(rx.try_recv().is_empty());
  tx2.send(3);
  { auto dropped = std::move(tx2); }
  // Sent before the last sender went away: still delivered, then disconnected.
  EXPECT_EQ(*rx.try_recv(), 3);
  EXPECT_TRUE(rx.try_recv().is_disconnected());
  // Stop is never requested, so only the disconnect can end this wait.
  std::stop_source never;
  EXPECT_EQ(rx.recv(never.get_token()), std::nullopt);
}

TEST(Channel, RecvWakesOnSendDisconnectAndStop) {
  auto [tx, rx] = channel<int>();
  std::stop_source stop;
  std::jthread producer([tx = std::move(tx)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tx.send(7);
  });
  EXPECT_EQ(rx.recv(stop.get_token()), 7);
  producer.join();  // drops the only sender
  // Stop has not been requested yet, so this result comes from the disconnect.
  EXPECT_EQ(rx.recv(stop.get_token()), std::nullopt);

  auto [tx2, rx2] = channel<int>();
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.request_stop();
  });
  // Here tx2 is still alive, so only the stop request can end the wait.
  EXPECT_EQ(rx2.recv(stop.get_token()), std::nullopt);
  EXPECT_TRUE(tx2.send(1));  // the receiver still exists; stop ended only the wait
}

TEST(Channel, RecvForTimesOut) {
  auto [tx, rx] = channel<int>();
  std::stop_source stop;
  // The sender is alive, so running out of time reports empty and not disconnected.
  EXPECT_TRUE(rx.recv_for(std::chrono::milliseconds(10), stop.get_token()).is_empty());
  tx.send(4);
  EXPECT_EQ(*rx.recv_for(std::chrono::milliseconds(10), stop.get_token()), 4);
}

TEST(OneShot, DeliversOneValueOrDisconnects) {
  // A default token can never be stopped, so the waits below end only by a value or a dropped
  // sender.
  const std::stop_token none;
  {
    auto [tx, rx] = oneshot<std::string>();
    EXPECT_TRUE(rx.try_recv().is_empty());
    std::jthread t([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("reply")); });
    EXPECT_EQ(rx.recv(none), "reply");
    // Once its single value is taken, a oneshot has nothing more to give and counts as
    // disconnected.
    EXPECT_TRUE(rx.try_recv().is_disconnected());
  }
  {
    auto [tx, rx] = oneshot<int>();
    { auto dropped = std::move(tx); }
    EXPECT_EQ(rx.recv(none), std::nullopt);
  }
  {
    OneShot<int> pair;
    { auto dropped = std::move(pair.receiver); }
    EXPECT_TRUE(pair.sender.is_closed());
    EXPECT_FALSE(pair.sender.send(1));
  }
}

}  // namespace
}  // namespace vy
