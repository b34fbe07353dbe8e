#include "core/treesitter/parse_arena.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

#if defined(__SANITIZE_ADDRESS__)
#define VY_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VY_TEST_ASAN 1
#endif
#endif
#ifdef VY_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Large enough that its tree spans several of the arena's chunks and grows blocks in place and by
// copying.
std::string many_functions(int count, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "export function " + prefix + std::to_string(i) +
            "(a, b) { return [a, b, {k: " + std::to_string(i) + "}].map((x) => x + " + prefix +
            std::to_string(i + 1) + "(a)); }\n";
  }
  return text;
}

// The tree as text. Inside an arena the string lies in the arena, so it is copied and left there.
std::string tree_text(const vy::ts::Tree& tree) {
  char* sexp = ts_node_string(tree.root());
  std::string text = sexp;
  if (!vy::ts::parse_arena_is_open()) free(sexp);
  return text;
}

std::string parse_text(vy::ts::Parser& parser, const std::string& source) {
  vy::ts::Tree tree = parser.parse(source);
  return tree ? tree_text(tree) : std::string();
}

std::string parse_with_malloc(const std::string& source) {
  vy::ts::Parser parser;
  parser.set_language(tree_sitter_javascript());
  return parse_text(parser, source);
}

std::string parse_in_arena(const std::string& source) {
  vy::ts::ParseArena arena;
  vy::ts::Parser parser;
  parser.set_language(tree_sitter_javascript());
  std::string text = parse_text(parser, source);
  EXPECT_GT(arena.allocated_bytes(), source.size());
  return text;
}

TEST(ParseArenaTest, TreesEqualThoseOfMalloc) {
  const std::string source = many_functions(1500, "f");
  const std::string expected = parse_with_malloc(source);
  ASSERT_NE(expected.find("function_declaration"), std::string::npos);
  EXPECT_EQ(parse_in_arena(source), expected);
  EXPECT_FALSE(vy::ts::parse_arena_is_open());
}

TEST(ParseArenaTest, ThreadsParseInArenasOfTheirOwn) {
  const std::string source = many_functions(400, "g");
  const std::string expected = parse_with_malloc(source);
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::string& result : results) {
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) result = parse_in_arena(source);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& result : results) EXPECT_EQ(result, expected);
}

TEST(ParseArenaTest, TheNextParseReusesTheMemoryOfTheLast) {
  const std::string source = many_functions(300, "h");
  (void)parse_in_arena(source);
  const size_t mapped = vy::ts::parse_arena_mapped_bytes();
  EXPECT_GT(mapped, 0u);
  EXPECT_LE(mapped, size_t{2} << 20);
  (void)parse_in_arena(source);
  EXPECT_EQ(vy::ts::parse_arena_mapped_bytes(), mapped);
}

TEST(ParseArenaTest, ALargeParseTakesTheChunksAnotherThreadLetGo) {
  // Beyond what one thread keeps: the chunks past it are spared for the next large parse, whose
  // tree is still the one malloc gives.
  const std::string source = many_functions(1000, "s");
  const std::string expected = parse_with_malloc(source);
  std::thread([&] { EXPECT_EQ(parse_in_arena(source), expected); }).join();
  const size_t spared = vy::ts::parse_arena_spare_bytes();
  EXPECT_GT(spared, 0u);
  std::thread([&] {
    vy::ts::ParseArena arena;
    vy::ts::Parser parser;
    parser.set_language(tree_sitter_javascript());
    EXPECT_EQ(parse_text(parser, source), expected);
    EXPECT_LT(vy::ts::parse_arena_spare_bytes(), spared);
  }).join();
  EXPECT_EQ(vy::ts::parse_arena_spare_bytes(), spared);
}

TEST(ParseArenaTest, AQueryCompiledDuringAParseOutlivesItsArena) {
  std::optional<vy::ts::Query> query;
  {
    vy::ts::ParseArena arena;
    auto compiled = vy::ts::Query::compile(tree_sitter_javascript(),
                                           "(function_declaration name: (identifier) @name)");
    ASSERT_TRUE(compiled) << compiled.error().message();
    query = std::move(*compiled);
  }
  // A parse that reuses (and overwrites) the memory the first arena handed out.
  vy::ts::ParseArena arena;
  vy::ts::Parser parser;
  parser.set_language(tree_sitter_javascript());
  vy::ts::Tree tree = parser.parse(many_functions(50, "q"));
  vy::ts::QueryCursor cursor;
  cursor.exec(*query, tree.root());
  TSQueryMatch match;
  int matches = 0;
  while (cursor.next_match(&match)) ++matches;
  EXPECT_EQ(matches, 50);
}

TEST(ParseArenaTest, ObjectsMadeOutsideAreFreedOutside) {
  // Made outside any arena and dropped inside one: their blocks go back to malloc (a leak checker
  // reports any that do not, and freeing an arena block with free() aborts).
  auto query = vy::ts::Query::compile(tree_sitter_javascript(), "(identifier) @name");
  ASSERT_TRUE(query);
  vy::ts::Parser parser;
  parser.set_language(tree_sitter_javascript());
  vy::ts::Tree tree = parser.parse(many_functions(100, "p"));
  {
    vy::ts::ParseArena arena;
    tree = vy::ts::Tree();
    query = vy::fail("dropped");
  }
  // The parser, untouched inside the arena, still parses.
  EXPECT_EQ(parse_text(parser, "let x = 1;"), parse_with_malloc("let x = 1;"));
}

TEST(ParseArenaTest, AnInnerArenaLeavesTheOuterOnesTreeAlone) {
  const std::string outer_source = many_functions(200, "o");
  const std::string expected = parse_with_malloc(outer_source);
  vy::ts::ParseArena outer;
  vy::ts::Parser parser;
  parser.set_language(tree_sitter_javascript());
  vy::ts::Tree tree = parser.parse(outer_source);
  const size_t before = outer.allocated_bytes();
  (void)parse_in_arena(many_functions(300, "i"));
  EXPECT_EQ(outer.allocated_bytes(), before);
  EXPECT_TRUE(vy::ts::parse_arena_is_open());
  EXPECT_EQ(tree_text(tree), expected);
  (void)tree.release();
}

// Text with errors throughout: recovery tries and drops many stack versions and subtrees, so most
// of what such a parse allocates it also frees.
std::string with_errors(std::string text, const std::string& insert, size_t every) {
  for (size_t at = 100; at < text.size(); at += every) text.insert(at, insert);
  return text;
}

size_t arena_bytes_of(const std::string& source) {
  vy::ts::ParseArena arena;
  vy::ts::Parser parser;
  parser.set_language(tree_sitter_javascript());
  vy::ts::Tree tree = parser.parse(source);
  EXPECT_TRUE(tree);
  (void)tree.release();
  return arena.allocated_bytes();
}

TEST(ParseArenaTest, AParseWithErrorsTakesAboutWhatACleanOneTakes) {
  // What a parse frees is handed out again: without that, recovery made the arena grow to many
  // times the tree (twenty times on the second text).
  const std::string clean = many_functions(400, "e");
  const size_t clean_bytes = arena_bytes_of(clean);
  const std::vector<std::string> broken = {
      with_errors(clean, "(", 97),
      with_errors(clean, "{ ) ; < ", 301),
      with_errors(clean, "`", 53),
  };
  for (const std::string& source : broken) {
    EXPECT_LE(arena_bytes_of(source), clean_bytes * 7 / 4) << source.substr(0, 200);
  }
}

TEST(ParseArenaTest, FreedAndDroppedBlocksArePoisonedForTheAddressSanitizer) {
#ifndef VY_TEST_ASAN
  GTEST_SKIP() << "only the address sanitizer build poisons arena blocks";
#else
  const void* freed = nullptr;
  const void* dropped = nullptr;
  {
    vy::ts::ParseArena arena;
    vy::ts::Parser parser;
    parser.set_language(tree_sitter_javascript());
    {
      vy::ts::Tree tree = parser.parse(many_functions(20, "d"));
      freed = tree.root().id;
      EXPECT_FALSE(__asan_address_is_poisoned(freed));
    }
    EXPECT_TRUE(__asan_address_is_poisoned(freed));
    vy::ts::Tree tree = parser.parse(many_functions(30, "k"));
    dropped = tree.root().id;
    EXPECT_FALSE(__asan_address_is_poisoned(dropped));
    EXPECT_EQ(tree_text(tree), parse_with_malloc(many_functions(30, "k")));
    (void)tree.release();
  }
  EXPECT_TRUE(__asan_address_is_poisoned(dropped));
  // The next parse of the thread reuses the memory, unpoisoned again where it hands it out.
  EXPECT_EQ(parse_in_arena(many_functions(30, "k")), parse_with_malloc(many_functions(30, "k")));
#endif
}

}  // namespace
