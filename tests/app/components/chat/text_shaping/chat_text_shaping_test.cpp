// The chat's text shaping functions.

#include "app/components/chat/text_shaping/chat_text_shaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vy::app {
namespace {

// Covers the functions that reduce chat text to plain, compact pieces: the markdown normaliser for
// whole and for streamed text, previews, the test for fragmented text, Russian stop words, list
// markers, and the flushing of pending lines into blocks. The whole-text normaliser serves as the
// reference for the streaming one, which must agree with it at every prefix tried. The flush
// functions take the pending lines by reference and leave them empty for the next block. This case
// type is shared by the normaliser and list marker tests.
struct TextCase {
  const char* name;
  std::string text;
  std::string result;
};

TEST(NormalizeChatMarkdown, RemovesMarkersLinksAndRaggedBreaks) {
  // Markers go in pairs from the left, so "***x***" loses two asterisks on each side and keeps
  // "*x*". An escaped marker loses only its backslash. A link needs "[", "](" and ")", and without
  // all of them the text stays. The first "[" pairs with the next "](", so in "a [b [c](d) e" the
  // label is "b [c" and the inner bracket survives. A keycap becomes "1." only with its variation
  // selector. Runs of whitespace, Unicode spaces included, end as one space, and the ends are
  // trimmed.
  const std::vector<TextCase> cases = {
      {"bold", "a **word** b", "a word b"},
      {"underline", "__word__", "word"},
      {"inline code", "run `make` now", "run make now"},
      {"fence", "```\ncode\n```", "code"},
      {"escaped asterisk", "2 \\* 3", "2 * 3"},
      {"escaped underscore", "snake\\_case", "snake_case"},
      {"keycaps", "1\uFE0F\u20E3 Install\n2\uFE0F\u20E3 Run", "1. Install 2. Run"},
      {"keycap without selector", "1\u20E3 x", "1\u20E3 x"},
      {"link", "see [the docs](https://x.y/z) here", "see the docs here"},
      {"two links", "[a](1) and [b](2)", "a and b"},
      {"label without closing parenthesis", "[label](target", "[label](target"},
      {"label without target", "[label] text", "[label] text"},
      {"empty label", "x [](https://t) y", "x y"},
      {"lone bracket before a link", "a [b [c](d) e", "a b [c e"},
      {"odd asterisks", "***x***", "*x*"},
      {"unicode spaces", "\u00A0a\u2003\u2028b\u3000", "a b"},
      {"empty", "", ""},
      {"blank", " \t\r\n\u00A0", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(normalize_chat_markdown(c.text), c.result) << c.name;
  }
}

// Texts of tens of kilobytes from pieces that markers, keycaps and links are made of, so the
// growing normaliser keeps prefixes while links open in them and close far later.
std::string markdown_soup(std::uint32_t seed, std::size_t bytes) {
  static const std::vector<std::string> pieces = {"word ",
                                                  "more words ",
                                                  "**",
                                                  "__",
                                                  "`",
                                                  "\\*",
                                                  "\\_",
                                                  "[",
                                                  "](",
                                                  ")",
                                                  "x[y ",
                                                  "a](b) ",
                                                  "1\uFE0F\u20E3 ",
                                                  "\n",
                                                  "  ",
                                                  "\u00A0",
                                                  "label",
                                                  "]",
                                                  "(",
                                                  "[a](b) ",
                                                  "\"tags\": [\"a\"], "};
  std::string s;
  // The length is checked before each piece is added, so the text can run past the wanted size by
  // part of the last piece.
  while (s.size() < bytes) {
    // Unsigned 32-bit arithmetic wraps by definition, so a seed gives the same text on every
    // platform and a failure can be repeated.
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after short cycles.
    // The 12 indexes past the end of the table stand for ordinary words, about 12 in 33 draws, so
    // that markers do not crowd out everything else.
    const std::size_t i = (seed >> 16) % (pieces.size() + 12);
    s += i < pieces.size() ? pieces[i] : std::string("plain ");
  }
  return s;
}

TEST(GrowingChatMarkdown, StreamedInPiecesNormalisesAsTheWholeText) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The first text is left empty here and filled by the loop below. The second keeps a link open
  // for some 50,000 characters, so its "[" can be settled only near the end.
  std::vector<Case> cases = {
      {"json on one line", ""},
      {"a link that opens at the start and closes at the end",
       "[" + std::string(30'000, 'a') + " " + std::string(20'000, 'b') + " ](target) tail"},
      {"a lone bracket and later links", "a [b " + markdown_soup(1, 10'000) + " [c](d) e"},
      {"soup 1", markdown_soup(7, 40'000)},
      {"soup 2", markdown_soup(42, 40'000)},
      {"soup 3", markdown_soup(1234, 40'000)},
  };
  // Many square brackets but never a "](", so none of them turns into a link however long the text
  // grows.
  for (std::size_t i = 0; cases[0].text.size() < 40'000; ++i) {
    cases[0].text += "{\"id\": " + std::to_string(i) + ", \"tags\": [\"a\", \"b\"]}, ";
  }
  for (const Case& c : cases) {
    // One object lives through all prefixes of a text, since what it keeps between calls is the
    // thing under test.
    GrowingChatMarkdown growing;
    std::size_t at = 0;
    for (std::size_t step = 1; at < c.text.size(); ++step) {
      // Steps vary from 97 to 679 bytes, so cuts can fall inside markers, keycaps and multi-byte
      // characters. The minimum makes the last prefix the whole text.
      at = std::min(c.text.size(), at + 97 * (step % 7 + 1));
      const std::string_view prefix = std::string_view(c.text).substr(0, at);
      // Stops at the first prefix that differs, since its position is the useful one and later
      // prefixes would mostly repeat the failure.
      ASSERT_EQ(growing.normalize(prefix), normalize_chat_markdown(prefix))
          << c.name << " at " << at;
    }
    // Another text starts afresh.
    EXPECT_EQ(growing.normalize("**new** text"), "new text") << c.name;
  }
}

TEST(CompactPreview, CutsAfterCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t max_chars;
    std::string result;
  };
  // The limit applies to the normalised text and counts characters: six letters of "Привет" are
  // twelve bytes. The dots come on top of the limit and only when something was cut, so "abcdef"
  // at 6 has none, and at 0 "x" gives "..." while the empty text stays empty.
  const std::vector<Case> cases = {
      {"abcdef", 3, "abc..."},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 7, "abcdef"},
      {"Привет мир", 6, "Привет..."},
      {"**bold**\n\n  text", 80, "bold text"},
      {"", 0, ""},
      {"x", 0, "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact_preview(c.text, c.max_chars), c.result) << c.text << " / " << c.max_chars;
  }
}

TEST(LooksFragmented, ShortWordsOrShortLines) {
  struct Case {
    const char* name;
    std::string text;
    bool fragmented;
  };
  // Seven short words are too few to judge, eight are enough. A word with a digit or an apostrophe
  // does not count as short, so "can't" and "x2" do not add up. Long words still count as
  // fragmented when short lines prevail: two short lines of three do, one of three does not. A
  // carriage return before the break must not change the result.
  const std::vector<Case> cases = {
      {"seven short words", "a b c d e f g", false},
      {"eight short letter words", "I am so ok to go now too", true},
      {"eight long words on one line",
       "international arrangements between neighbouring countries require careful negotiation "
       "always",
       false},
      {"non-letters are not short words", "can't x2 can't x2 can't x2 can't longerword anotherword",
       false},
      {"short Cyrillic words", "я и ты мы вы он она они", true},
      {"long words on short lines",
       "Something\nwonderful\nhappened\nyesterday\nbetween\nfriends\nalready\nsomewhere", true},
      {"long words, one short line of three",
       "international arrangements between\nneighbouring countries require careful\nx "
       "negotiation",
       false},
      {"two short lines of three",
       "important\narrangements\nbetween neighbouring countries require careful negotiation "
       "always",
       true},
      {"CR LF lines",
       "Something\r\nwonderful\r\nhappened\r\nyesterday\r\nbetween\r\nfriends\r\n"
       "already\r\nsomewhere\r\n",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks_fragmented(c.text), c.fragmented) << c.name;
  }
}

TEST(RussianStopWord, ExactBytes) {
  // Both spellings, "её" and "ее", are entries of their own, because the lookup does not fold one
  // letter into the other.
  for (const char* word : {"и", "у", "её", "ее", "ни", "для", "это", "про", "если"}) {
    EXPECT_TRUE(is_russian_stop_word(word)) << word;
  }
  // There is no case folding or trimming, so "Для" and "и " with its space fail. A caller has to
  // pass the bare word in lower case.
  for (const char* word : {"Для", "тот", "", "и ", "лишь", "всегда"}) {
    EXPECT_FALSE(is_russian_stop_word(word)) << word;
  }
}

TEST(ListItemText, RemovesTheMarker) {
  // A bullet needs a space after it, so "-x" stays whole, while a number needs only its dot, so
  // "3.x" gives "x". Digits without a dot are text. Leading spaces always go, but trailing ones
  // are dropped only together with a marker or when the text is blank.
  const std::vector<TextCase> cases = {
      {"bullet", "  -  item  ", "item"},
      {"star", "* star item", "star item"},
      {"number", "12. Run tests", "Run tests"},
      {"number without space", "3.x", "x"},
      {"parenthesis number", "7) step", "7) step"},
      {"dash without space", "-x", "-x"},
      {"lone dash", " -", "-"},
      {"digits only", "2026", "2026"},
      {"trailing space kept", "  plain text  ", "plain text  "},
      {"blank", "   ", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(list_item_text(c.text), c.result) << c.name;
  }
}

TEST(FlushLineBlock, TakesAllPendingLines) {
  std::vector<ChatBlock> blocks;
  std::vector<std::string> pending;
  // With nothing pending, neither kind of list may add an empty block.
  flush_line_block(blocks, pending, true);
  flush_line_block(blocks, pending, false);
  EXPECT_TRUE(blocks.empty());

  pending = {"1. One", "2. Two"};
  flush_line_block(blocks, pending, true);
  // The same vector is filled again, as a caller would do between two lists.
  pending = {"- a", "* b"};
  flush_line_block(blocks, pending, false);
  EXPECT_TRUE(pending.empty());
  // The flag chose the kind of list, and the items have lost their markers.
  const std::vector<ChatBlock> expected = {chat_blocks::NumberedList{{"One", "Two"}},
                                           chat_blocks::BulletList{{"a", "b"}}};
  EXPECT_EQ(blocks, expected);
}

TEST(FlushTableBlock, TableOrVerbatimCode) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    ChatBlock block;
  };
  // A table needs a second line whose cells are made of dashes, with colons or spaces allowed
  // among them but no cell blank. Bars at the edges are stripped, even doubled ones. Rows keep
  // their own width: under a one-column header an empty line becomes one empty cell and "|x|y|z|"
  // keeps three. Everything else turns into code with its lines unchanged, outer spaces included.
  const std::vector<Case> cases = {
      {"table",
       {"| a | b |", "|---|:-:|", "| 1 | 2 |"},
       chat_blocks::Table{{"a", "b"}, {{"1", "2"}}}},
      {"header only", {"a | b", "- -"}, chat_blocks::Table{{"a", "b"}, {}}},
      {"runs of bars and an empty row",
       {"||a||", "|:--:|", "", "|x|y|z|"},
       chat_blocks::Table{{"a"}, {{""}, {"x", "y", "z"}}}},
      {"single line", {"| a |"}, chat_blocks::Code{{"| a |"}}},
      {"no separator", {"a|b", "c|d"}, chat_blocks::Code{{"a|b", "c|d"}}},
      {"empty separator cell", {" |a|b| ", "|--| |"}, chat_blocks::Code{{" |a|b| ", "|--| |"}}},
      {"equals signs", {"a|b", "==|=="}, chat_blocks::Code{{"a|b", "==|=="}}},
      {"letter in separator", {"a|b", "--x|--"}, chat_blocks::Code{{"a|b", "--x|--"}}},
  };
  for (const Case& c : cases) {
    std::vector<ChatBlock> blocks;
    // A copy, because the flush empties the vector it is given and the cases are const.
    std::vector<std::string> pending = c.lines;
    flush_table_block(blocks, pending);
    EXPECT_TRUE(pending.empty()) << c.name;
    // Must stop here on a wrong count, since the next line reads the first block.
    ASSERT_EQ(blocks.size(), 1U) << c.name;
    EXPECT_EQ(blocks[0], c.block) << c.name;
  }
  std::vector<ChatBlock> blocks;
  std::vector<std::string> none;
  // No pending lines means no block, not an empty code block.
  flush_table_block(blocks, none);
  EXPECT_TRUE(blocks.empty());
}

}  // namespace
}  // namespace vy::app
