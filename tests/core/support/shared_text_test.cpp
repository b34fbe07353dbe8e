#include "core/support/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vy {
namespace {

TEST(SharedText, CopiesShareOneBlockAndCompareAsText) {
  const std::string source(40, 'x');
  SharedText text(source);
  SharedText copy = text;
  EXPECT_EQ(copy.data(), text.data());
  EXPECT_NE(text.data(), source.data());
  EXPECT_EQ(copy, source);
  EXPECT_EQ(copy.str(), source);

  SharedText moved = std::move(copy);
  EXPECT_EQ(moved.data(), text.data());
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  EXPECT_EQ(copy, "");

  static constexpr std::string_view kLabel = "UI Component";
  EXPECT_EQ(SharedText::of_static(kLabel).data(), kLabel.data());
  EXPECT_EQ(SharedText::filled(3, [](char* at) { at[0] = 'a', at[1] = 'b', at[2] = 'c'; }), "abc");
  EXPECT_LT(SharedText("abc"), SharedText("abd"));
  EXPECT_EQ(std::string("path: ") + SharedText("a.ts"), "path: a.ts");
}

// Copies made and dropped on several threads at once leave the text intact and free it once (the
// sanitizer build checks the count).
TEST(SharedText, CopiesOnManyThreads) {
  SharedText text(std::string(100, 'q'));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([text] {
      for (int i = 0; i < 10000; ++i) {
        SharedText copy = text;
        ASSERT_EQ(copy.size(), 100u);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(text, std::string(100, 'q'));
}

}  // namespace
}  // namespace vy
