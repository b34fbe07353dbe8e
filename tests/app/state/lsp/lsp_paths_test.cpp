/*
 * Checks the helpers that turn workspace paths, language names, URIs and editor positions into
 * what the language server protocol expects, and back. Most tests are tables of input and expected
 * output, with failures compared by error text. Paths go out as percent-encoded file URIs and come
 * back relative to the root, so the round trip matters as much as either direction. Positions
 * count UTF-16 units while offsets count bytes, which is why emoji and line ends recur in the
 * later tables.
 */
#include "app/state/lsp_paths.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace vy::app {
namespace {

TEST(NormalizeRelativePathTest, Table) {
  // The outer spaces go, backslashes become slashes and leading slashes are dropped. The result is
  // therefore relative even when the input looks absolute, and empty when it was nothing but
  // slashes.
  EXPECT_EQ(normalize_relative_path("  \\src\\main.rs "), "src/main.rs");
  EXPECT_EQ(normalize_relative_path("//"), "");
  EXPECT_EQ(normalize_relative_path("/a/b"), "a/b");
}

TEST(LanguageTest, ForPathAndIds) {
  struct Case {
    const char* path;
    std::optional<std::string> language;
  };
  // The extension decides, in any letter case. A leading dot does not start an extension, so ".py"
  // has no language, and a dot in a folder name, as in "dir.rs/file", does not count.
  const Case cases[] = {{"a.rs", "rust"},           {"A.TSX", "typescript"},
                        {"x.ts", "typescript"},     {"x.js", "javascript"},
                        {"x.jsx", "javascript"},    {"x.py", "python"},
                        {"Makefile", std::nullopt}, {"x.md", std::nullopt},
                        {".py", std::nullopt},      {"dir.rs/file", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(language_for_path(c.path), c.language) << c.path;
  EXPECT_EQ(normalize_language_id(" TS "), "typescript");
  EXPECT_EQ(normalize_language_id(" Rust\t"), "rust");
  // The given id is a fallback for paths whose extension is unknown. Where the extension is known
  // it wins, so "x.tsx" stays typescript even when the caller says python.
  EXPECT_EQ(document_language_id("x.md", " TS "), "typescript");
  EXPECT_EQ(document_language_id("x.tsx", "python"), "typescript");
  EXPECT_EQ(document_language_id("x.jsx", "typescript"), "javascript");
}

TEST(LspServerCommandTest, DefaultsAndVariables) {
  test::ScopedEnv env;
  // The variables are cleared first, because a value inherited from the shell that runs the tests
  // would replace the default programs expected below.
  env.unset("OSTREL_LSP_PYTHON_PROGRAM").unset("OSTREL_LSP_TYPESCRIPT_PROGRAM");
  env.unset("OSTREL_LSP_RUST_PROGRAM");
  EXPECT_EQ(lsp_server_command("Rust"), (LspServerCommand{"rust-analyzer", {}}));
  EXPECT_EQ(lsp_server_command("python"), (LspServerCommand{"pyright-langserver", {"--stdio"}}));
  EXPECT_EQ(lsp_server_command(" ts "),
            (LspServerCommand{"typescript-language-server", {"--stdio"}}));
  // javascript is a known language id, yet no server is configured for it, so callers must handle
  // an empty result.
  EXPECT_FALSE(lsp_server_command("javascript"));
  // The value is taken whole as the program: the space does not split it into arguments. A
  // variable set to an empty string still overrides the default, and the default arguments stay.
  env.set("OSTREL_LSP_RUST_PROGRAM", "/opt/fake server");
  env.set("OSTREL_LSP_PYTHON_PROGRAM", "");
  EXPECT_EQ(lsp_server_command("rust"), (LspServerCommand{"/opt/fake server", {}}));
  EXPECT_EQ(lsp_server_command("python"), (LspServerCommand{"", {"--stdio"}}));
}

TEST(FileUriTest, EncodingAndRoundTrip) {
  EXPECT_EQ(file_uri("/srv/app", "src/a b.rs").value(), "file:///srv/app/src/a%20b.rs");
  EXPECT_EQ(file_uri("/srv/app", "\\src\\a.rs").value(), "file:///srv/app/src/a.rs");
  // Dot segments are resolved before encoding, which leaves "y#?.rs". The "#" and "?" must be
  // escaped, or a reader would take them for the start of a fragment or a query.
  EXPECT_EQ(file_uri("/srv/app", "./x/../y#?.rs").value(), "file:///srv/app/y%23%3F.rs");
  EXPECT_EQ(file_uri("/srv/app", "папка/файл.py").value(),
            "file:///srv/app/%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0/%D1%84%D0%B0%D0%B9%D0%BB.py");
  EXPECT_EQ(file_uri("relative", "a.rs").error().message(), "invalid file path");
  EXPECT_EQ(root_uri("/srv/app").value(), "file:///srv/app/");
  EXPECT_EQ(root_uri("/srv/app/").value(), "file:///srv/app/");
  EXPECT_EQ(root_uri("").error().message(), "invalid root path");

  // These names hold characters that need escaping. The percent sign is the delicate one: left as
  // it is, "%b{" would be read back as a broken escape.
  for (const char* relative : {"src/a b.rs", "папка/файл с пробелом.py", "a%b{c}`d<e>.ts"}) {
    SCOPED_TRACE(relative);
    const std::string uri = file_uri("/srv/app", relative).value();
    EXPECT_EQ(uri_to_workspace_path("/srv/app", uri), relative);
  }
}

TEST(UriToWorkspacePathTest, Table) {
  struct Case {
    const char* uri;
    const char* path;
  };
  // Paths under the root become relative and other local files stay absolute. The comparison is by
  // whole path components, so "/srv/application" is not inside "/srv/app", and dot segments are
  // resolved before it. A URI comes back unchanged when it has another scheme or a remote host, or
  // when its escapes decode to invalid UTF-8, a slash or a zero byte.
  const Case cases[] = {
      {"file:///srv/app/src/a%20b.rs", "src/a b.rs"},
      {"file://localhost/srv/app/src/a.rs", "src/a.rs"},
      {"FILE://LOCALHOST/srv/app/src/a.rs", "src/a.rs"},
      {"file:///srv/other/y.rs", "/srv/other/y.rs"},
      {"file:///srv/application/y.rs", "/srv/application/y.rs"},
      {"file:///srv/app/../etc/passwd", "/srv/etc/passwd"},
      {"file://server/share/a.rs", "file://server/share/a.rs"},
      {"file:///srv/app/%FF.rs", "file:///srv/app/%FF.rs"},
      {"file:///srv/app/a%2F..%2Fb.rs", "file:///srv/app/a%2F..%2Fb.rs"},
      {"file:///srv/app/a%00.rs", "file:///srv/app/a%00.rs"},
      {"untitled:Untitled-1", "untitled:Untitled-1"},
      {"file:///srv/app/a.rs?x#y", "a.rs"},
  };
  for (const auto& c : cases) EXPECT_EQ(uri_to_workspace_path("/srv/app", c.uri), c.path) << c.uri;
}

TEST(LspPositionToOffsetTest, Table) {
  const std::string crlf = "ab\r\ncd";
  // A character past the end stops before the line feed, and the carriage return counts as part of
  // the line, which gives 3. A line past the end gives the size of the text.
  EXPECT_EQ(lsp_position_to_offset(crlf, 0, 9).value(), 3U);
  EXPECT_EQ(lsp_position_to_offset(crlf, 5, 0).value(), crlf.size());
  EXPECT_EQ(lsp_position_to_offset("a\n", 1, 4).value(), 2U);
  const std::string emoji_last = "a\xF0\x9F\x98\x80";  // 'a' + U+1F600
  // The emoji takes four bytes but two UTF-16 units, so character 3 is byte 1 + 4 = 5. Character 2
  // lies between its two halves and is an error here, where no text follows.
  const std::pair<std::uint32_t, std::size_t> expected[] = {{0, 0}, {1, 1}, {3, 5}, {9, 5}};
  for (const auto& [character, offset] : expected)
    EXPECT_EQ(lsp_position_to_offset(emoji_last, 0, character).value(), offset) << character;
  EXPECT_EQ(lsp_position_to_offset(emoji_last, 0, 2).error().message(),
            "cannot translate LSP position");
  // The literal is split because the hex escape would otherwise swallow the "a". Character 1 is
  // inside the pair again, but with text after it the offset moves on to the end of the emoji, 4.
  EXPECT_EQ(lsp_position_to_offset("\xF0\x9F\x98\x80"
                                   "a",
                                   0, 1)
                .value(),
            4U);
}

lsp::TextEdit edit(std::uint32_t l1, std::uint32_t c1, std::uint32_t l2, std::uint32_t c2,
                   std::string text) {
  return lsp::TextEdit{{{l1, c1}, {l2, c2}}, std::move(text)};
}

TEST(ApplyLspTextEditsTest, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<lsp::TextEdit> edits;
    std::string result;  // or the error text
    bool fails = false;
  };
  // Positions refer to the text before any edit: "B" goes in before the original "8" although "A"
  // has already lengthened the line. Edits that merely touch are allowed, as with a replacement of
  // 0 to 5 and an insert at 5, while 0 to 3 and 2 to 4 share a character and fail.
  const Case cases[] = {
      {"inserts at one position keep their order",
       "xy",
       {edit(0, 1, 0, 1, "a"), edit(0, 1, 0, 1, "b")},
       "xaby"},
      {"ascending inserts on one line",
       "0123456789",
       {edit(0, 2, 0, 2, "A"), edit(0, 8, 0, 8, "B")},
       "01A234567B89"},
      {"replace and insert at its end",
       "hello",
       {edit(0, 0, 0, 5, "bye"), edit(0, 5, 0, 5, "!")},
       "bye!"},
      {"line past the end", "a\nb", {edit(1000, 0, 1000, 0, "Z")}, "a\nbZ"},
      {"character past the line end", "ab\ncd", {edit(0, 50, 0, 50, "!")}, "ab!\ncd"},
      {"after an emoji", "\xF0\x9F\x98\x80x", {edit(0, 2, 0, 2, "|")}, "\xF0\x9F\x98\x80|x"},
      {"end before start", "abc", {edit(0, 2, 0, 1, "x")}, "invalid LSP edit range", true},
      {"overlapping",
       "abcdef",
       {edit(0, 0, 0, 3, "x"), edit(0, 2, 0, 4, "y")},
       "overlapping LSP edit ranges",
       true},
      {"inside the last pair",
       "a\xF0\x9F\x98\x80",
       {edit(0, 2, 0, 2, "x")},
       "cannot translate LSP position",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = apply_lsp_text_edits(c.text, c.edits);
    if (c.fails) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.result);
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.result);
    }
  }
}

TEST(HoverTextAndDefinitionTargetsTest, ReadReplies) {
  auto text =
      hover_text(lsp::Json::parse(R"x({"contents":["a",{"language":"rust","value":"fn f()"}]})x"));
  EXPECT_EQ(text.value(), "a\n\n```rust\nfn f()\n```");
  // The position comes from the start of targetRange, 10:4, and not from targetSelectionRange,
  // 12:0. A target outside the root keeps its absolute path.
  auto targets = definition_targets(
      "/srv/app",
      lsp::Json::parse(
          R"([{"targetUri":"file:///srv/app/b.rs","targetRange":{"start":{"line":10,"character":4},"end":{"line":11,"character":0}},"targetSelectionRange":{"start":{"line":12,"character":0},"end":{"line":12,"character":1}}},
                           {"targetUri":"file:///lib/x.rs","targetRange":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"targetSelectionRange":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}}])"));
  ASSERT_TRUE(targets);
  EXPECT_EQ(*targets, (std::vector<LspTarget>{{"b.rs", 10, 4}, {"/lib/x.rs", 0, 0}}));
}

}  // namespace
}  // namespace vy::app
