/*
 * Compares TreeWalk with the tree-sitter cursor by running the same forward traversal over both
 * and recording each stop as a Visit. The cursor's list is the reference: with all leaf symbols
 * wanted the two lists must match, and with fewer wanted the reference is filtered to what
 * TreeWalk should still visit. A last test checks moves that have nowhere to go.
 */
#include "core/treesitter/tree_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

namespace {

// What a walk visits: every node as its TSNode value, its depth and its symbol.
struct Visit {
  // Identifies the syntax node inside its tree, so Visits compare equal only when they come from
  // the same tree, and the id is usable only while that tree lives.
  const void* id;
  uint32_t start_byte;
  TSPoint start;
  uint32_t alias;
  uint32_t depth;
  TSSymbol symbol;

  // TSPoint is a plain C struct without operator==, so its row and column are compared separately.
  friend bool operator==(const Visit& a, const Visit& b) {
    return a.id == b.id && a.start_byte == b.start_byte && a.start.row == b.start.row &&
           a.start.column == b.start.column && a.alias == b.alias && a.depth == b.depth &&
           a.symbol == b.symbol;
  }
};

void PrintTo(const Visit& v, std::ostream* os) {
  *os << "symbol " << v.symbol << " at " << v.start_byte << " depth " << v.depth;
}

// Depth is passed in because a TSNode doesn't carry it. Of the context words, 0 is the start byte
// and 3 the alias symbol; the test below rebuilds nodes from the same layout.
Visit visit_of(TSNode node, uint32_t depth) {
  return {node.id,         node.context[0], ts_node_start_point(node),
          node.context[3], depth,           ts_node_symbol(node)};
}

// The forward walk the parsers run: first child, else next sibling, else up until a sibling.
template <class Walk, class Node, class Depth>
std::vector<Visit> walk_all(Walk& walk, Node node, Depth depth) {
  // Node and depth are callables, read afresh at each stop, so one loop serves both walkers.
  // Visits are recorded in pre-order, a parent before its children.
  std::vector<Visit> visits;
  for (;;) {
    visits.push_back(visit_of(node(), depth()));
    if (walk.goto_first_child()) continue;
    // After the last child of a node this climbs until some ancestor has a next sibling. The
    // failing goto_parent at the root is the only way out of the loop.
    while (!walk.goto_next_sibling()) {
      if (!walk.goto_parent()) return visits;
    }
  }
}

std::vector<Visit> cursor_visits(TSNode root) {
  vy::ts::TreeCursor cursor(root);
  return walk_all(
      cursor, [&] { return cursor.node(); }, [&] { return cursor.depth(); });
}

// The leaves table is indexed by symbol, and a nonzero byte asks for leaves of that symbol. An
// empty table asks for none.
std::vector<Visit> tree_walk_visits(TSNode root, const std::vector<uint8_t>& leaves) {
  vy::ts::TreeWalk walk(root, leaves);
  return walk_all(
      walk, [&] { return walk.node(); }, [&] { return walk.depth(); });
}

struct WalkCase {
  const char* name;
  const TSLanguage* (*language)();
  const char* source;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.name;
}

class TreeWalkTest : public testing::TestWithParam<WalkCase> {};

// Hidden nodes, aliased nodes, extras (comments) between any two tokens, error recovery and
// missing tokens, JSX and template substitutions: each changes how a cursor steps.
TEST_P(TreeWalkTest, VisitsWhatTheCursorVisitsLessTheUnwantedLeaves) {
  const WalkCase& c = GetParam();
  vy::ts::Parser parser;
  ASSERT_TRUE(parser.set_language(c.language()));
  vy::ts::Tree tree = parser.parse(c.source);
  ASSERT_TRUE(tree);
  const std::vector<Visit> expected = cursor_visits(tree.root());
  const uint32_t symbols = ts_language_symbol_count(c.language());

  EXPECT_EQ(tree_walk_visits(tree.root(), std::vector<uint8_t>(symbols, 1)), expected);

  std::vector<Visit> no_leaves;
  for (const Visit& v : expected) {
    // Rebuilds the node from the recorded values in the order visit_of read them, so that its
    // child count can be asked for. The tree must still be alive here.
    TSNode node{{v.start_byte, v.start.row, v.start.column, v.alias}, v.id, tree.get()};
    // Depth 0 is the root, which is expected even if it had no children.
    if (v.depth == 0 || ts_node_child_count(node) > 0) no_leaves.push_back(v);
  }
  // Makes sure the source has leaves to drop; otherwise the comparison below would prove nothing
  // about skipping.
  ASSERT_LT(no_leaves.size(), expected.size());
  EXPECT_EQ(tree_walk_visits(tree.root(), {}), no_leaves);

  // Leaves of the wanted kinds only: the named ones here.
  std::vector<uint8_t> named(symbols, 0);
  // TSSymbolTypeRegular marks named symbols, so tokens such as "(" or ";" keep a 0 and their
  // leaves are skipped.
  for (uint32_t s = 0; s < symbols; ++s) {
    named[s] =
        ts_language_symbol_type(c.language(), static_cast<TSSymbol>(s)) == TSSymbolTypeRegular;
  }
  std::vector<Visit> named_leaves;
  for (const Visit& v : expected) {
    TSNode node{{v.start_byte, v.start.row, v.start.column, v.alias}, v.id, tree.get()};
    // Inner nodes stay whether named or not, since the table restricts leaves only.
    if (v.depth == 0 || ts_node_child_count(node) > 0 || ts_node_is_named(node))
      named_leaves.push_back(v);
  }
  EXPECT_EQ(tree_walk_visits(tree.root(), named), named_leaves);
}

// The case called errors uses the TypeScript grammar on broken text, so the walk also meets error
// nodes. Case names become test name suffixes and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Grammars, TreeWalkTest,
    testing::Values(
        WalkCase{
            "javascript", tree_sitter_javascript,
            "import a, { b as c } from './m';\n"
            "/* lead */ export default class K extends B { #p = 1; get x() { return this.#p; } }\n"
            "const f = async (x, { y = 2 } = {}) => /* in */ x?.[y] ?? `t${g(x)}u`;\n"
            "label: for (const k in o) { if (k) continue label; else break; }\n"
            "function C() { return <div a=\"1\" {...p}>{x}<br/>text</div>; }\n"},
        WalkCase{"typescript", tree_sitter_typescript,
                 "declare module 'm' { export function f<T>(x: T): typeof import('./a'); }\n"
                 "abstract class A<T extends object> implements I { abstract m(): void; }\n"
                 "enum E { A = 1, B }\n"
                 "type U = { [K in keyof T]?: T[K] } | ((a: string) => void);\n"
                 "const v = <T,>(x: T) => x as unknown satisfies T; // trailing\n"},
        WalkCase{
            "tsx", tree_sitter_tsx,
            "export const App = (p: P) => <Foo.Bar x={p.x as number}>{p.children}</Foo.Bar>;\n"},
        WalkCase{"errors", tree_sitter_typescript,
                 "function (a, { return 1 + ; class { m( }\n const = ;\n if (x { y(\n"},
        WalkCase{"rust", tree_sitter_rust,
                 "#[derive(Debug)]\nstruct S<'a> { r: &'a str }\n"
                 "impl<'a> S<'a> { fn f(&self) -> Option<u8> { let x = 1; /* c */ Some(x) } }\n"
                 "macro_rules! m { ($e:expr) => { $e }; }\n"}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(TreeWalkMovesTest, StaysAtTheRootAndAtTheLastSibling) {
  vy::ts::Parser parser;
  ASSERT_TRUE(parser.set_language(tree_sitter_javascript()));
  vy::ts::Tree tree = parser.parse("a(b); c;");
  const std::vector<uint8_t> all(ts_language_symbol_count(tree_sitter_javascript()), 1);
  vy::ts::TreeWalk walk(tree.root(), all);
  // The root has neither sibling nor parent. Both failed moves must leave the walk where it is, or
  // the descent to the first child below would go wrong.
  EXPECT_FALSE(walk.goto_next_sibling());
  EXPECT_FALSE(walk.goto_parent());
  ASSERT_TRUE(walk.goto_first_child());   // a(b);
  ASSERT_TRUE(walk.goto_next_sibling());  // c;
  // Taken before the failing move, to show that the walk still stands on c; afterwards.
  const TSNode last = walk.node();
  EXPECT_FALSE(walk.goto_next_sibling());
  EXPECT_TRUE(ts_node_eq(walk.node(), last));
  EXPECT_EQ(walk.depth(), 1u);
  ASSERT_TRUE(walk.goto_parent());
  EXPECT_TRUE(ts_node_eq(walk.node(), tree.root()));
  EXPECT_EQ(walk.depth(), 0u);
}

}  // namespace
