// A large, deeply nested file must parse without exhausting the thread's stack or taking long:
// every walk over a syntax tree keeps its own stack.
#include <gtest/gtest.h>

#include <string>

#include "core/parsing/css.h"
#include "core/parsing/html.h"
#include "core/parsing/rust.h"

namespace {

constexpr size_t kSize = 400 * 1024;

std::string repeat(std::string_view piece, size_t total) {
  std::string text;
  text.reserve(total + piece.size());
  while (text.size() < total) text += piece;
  return text;
}

TEST(DeepNestingTest, Rust) {
  size_t depth = kSize / 8;
  std::string text =
      "fn deep() { " + repeat("f(", depth) + "Foo::new()" + std::string(depth, ')') + "; }\n";
  text += "fn blocks() { " + repeat("{", depth / 4) + "x();" + std::string(depth / 4, '}') + " }\n";
  auto parsed = vy::parse_rust(text, "src/deep.rs");
  ASSERT_TRUE(parsed.has_value());
  ASSERT_GE(parsed->symbols.size(), 1u);
  EXPECT_EQ(parsed->symbols[0].name, "deep");
}

TEST(DeepNestingTest, Html) {
  // The grammar's scanner restores its whole tag stack for every token, so the cost grows with the
  // square of the depth; long tags keep the depth (about ten thousand) deep but the test quick.
  std::string text = repeat("<div class=\"a\" data-padding=\"0123456789\">", kSize) + "<p id=x>";
  auto parsed = vy::parse_html(text, "deep.html");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->symbols.size(), 3u);  // the document, .a and #x
}

TEST(DeepNestingTest, Css) {
  std::string text = repeat(".a{", kSize) + std::string(kSize / 3, '}');
  auto parsed = vy::parse_css(text, "deep.css");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->symbols.size(), 1u);
}

}  // namespace
