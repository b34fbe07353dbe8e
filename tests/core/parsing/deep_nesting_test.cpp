// A large, deeply nested file must parse without exhausting the thread's stack or taking long:
// every walk over a syntax tree keeps its own stack.
#include <gtest/gtest.h>

#include <string>

#include "core/parsing/css.h"
#include "core/parsing/html.h"
#include "core/parsing/registry.h"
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

// Text no real file holds: 100,000 unclosed brackets. The Rust grammar's tree is quick to build,
// but walking its matches costs the square of the depth (half a minute): the deadline reaches that
// walk too, so the file ends at its deadline as one that cannot be parsed. The other grammars'
// walks are linear and read such text at once.
TEST(DeepNestingTest, UnclosedBracketsEndWithinTheDeadline) {
  struct Case {
    vy::LanguageId language;
    std::string path;
    bool cancelled;
  };
  const Case cases[] = {
      {vy::LanguageId::Rust, "a.rs", true},    {vy::LanguageId::TypeScript, "a.ts", false},
      {vy::LanguageId::Tsx, "a.tsx", false},   {vy::LanguageId::JavaScript, "a.js", false},
      {vy::LanguageId::Html, "a.html", false}, {vy::LanguageId::Css, "a.css", false},
  };
  for (char bracket : {'{', '(', '['}) {
    const std::string text(100'000, bracket);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + " of " + std::string(1, bracket));
      vy::ParseDeadline deadline;
      if (c.cancelled) deadline.at = vy::ParseClock::now() + std::chrono::milliseconds(300);
      auto parsed = vy::parse_with_language(c.language, text, c.path, deadline);
      if (!c.cancelled) {
        EXPECT_TRUE(parsed.has_value()) << parsed.error().chain_text();
        continue;
      }
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().message(), "failed to parse Rust");
      ASSERT_NE(parsed.error().cause(), nullptr);
      EXPECT_EQ(parsed.error().cause()->message(), "parse cancelled after its time budget");
    }
  }
}

}  // namespace
