/*
 * Checks the pieces of a panic report: the text taken from an exception, the name of the current
 * thread, the backtrace, and the message that joins them. The joining is tested with fixed
 * strings, so its expected text does not depend on the real stack.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "app/main/panic_hook.h"
#include "crash_log_lines.h"

namespace vy::app {
namespace {

TEST(PanicPayloadText, TextPayloadsAreCopiedAndOthersNamed) {
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr(std::runtime_error("disk on fire"))),
            "disk on fire");
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr(std::string("owned text"))), "owned text");
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr<const char*>("static text")), "static text");
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr(42)), "non-string panic payload");
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr(std::pair<int, int>(1, 2))),
            "non-string panic payload");
  // A null pointer holds no exception to rethrow, yet it must give the same fallback text.
  EXPECT_EQ(panic_payload_text(nullptr), "non-string panic payload");
}

TEST(PanicThreadName, MainNamedAndUnnamedThreads) {
  EXPECT_EQ(panic_thread_name(), "main");  // GoogleTest runs tests on the main thread
  std::string unnamed;
  // On Linux a new thread inherits its creator's name, so "unknown" shows that an inherited name
  // is not reported. The join makes the result ready to read.
  std::thread([&] { unnamed = panic_thread_name(); }).join();
  EXPECT_EQ(unnamed, "unknown");
  std::string named;
  std::thread([&] {
    // Linux allows 15 characters in a thread name; this one has 13, so it comes back whole.
    pthread_setname_np(pthread_self(), "vy-ide-worker");
    named = panic_thread_name();
  }).join();
  EXPECT_EQ(named, "vy-ide-worker");
}

TEST(PanicMessage, HasThreadLocationPayloadThenTheBacktrace) {
  const std::string trace = capture_backtrace();
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(trace.starts_with("  #0 ")) << trace;
  for (const auto& line : testing::lines_of(trace))
    EXPECT_TRUE(testing::is_frame_line(line)) << line;
  EXPECT_NE(trace.back(), '\n');
  EXPECT_EQ(panic_message("main", "src/x.cpp:1:2", "boom", "  #0 frame"),
            "panic thread=main location=src/x.cpp:1:2 payload=boom\n  #0 frame");
}

}  // namespace
}  // namespace vy::app
