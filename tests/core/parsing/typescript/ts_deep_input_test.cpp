// Large, deep inputs must parse without exhausting the stack or hanging: every walk keeps its own
// stack and every alias chain is bounded.
#include <gtest/gtest.h>

#include <string>

#include "core/parsing/typescript/module_summary.h"
#include "core/parsing/typescript/parser.h"

namespace vy::typescript {
namespace {

constexpr size_t kSize = 400 * 1024;

std::string repeat(std::string_view piece, size_t total) {
  std::string text;
  text.reserve(total + piece.size());
  while (text.size() < total) text += piece;
  return text;
}

TEST(TypeScriptDeepInput, LongMemberChain) {
  std::string chain = "const x = a" + repeat(".b", kSize) + ";\nfunction f() {}\n";
  std::string mounted = "app.use(a" + repeat(".b", kSize / 4) + ", r);\nr.get('/x', h);\n";
  auto ts = parse_typescript(chain, "deep.ts", false);
  ASSERT_TRUE(ts);
  EXPECT_EQ(ts->symbols.back().name, "f");
  ASSERT_TRUE(parse_javascript(chain, "deep.js"));
  ASSERT_TRUE(parse_typescript_imports(chain, false));
  // A mount prefix that is a long chain: resolved through bounded lookups.
  ASSERT_TRUE(parse_typescript(mounted, "deep.ts", false));
  ASSERT_TRUE(parse_typescript_imports(mounted, false));
}

TEST(TypeScriptDeepInput, NestedObjectLiteral) {
  size_t depth = kSize / 8;
  std::string text = "const cfg = { s: '/s', n: " + repeat("{ a: ", depth) + "'/x'" +
                     std::string(depth, '}') + "};\n" +
                     "function f() { fetch(cfg.a.a); }\nconst resolvers = { Query: cfg };\n";
  auto ts = parse_typescript(text, "deep.ts", true);
  auto js = parse_javascript(text, "deep.js");
  ASSERT_TRUE(ts && js);
  auto summary = parse_typescript_imports(text, false);
  ASSERT_TRUE(summary);
  // Members nested deeper than the walkers read are left out; the shallow ones are there.
  EXPECT_EQ(summary->constants.at("cfg.s"), "/s");
  EXPECT_EQ(summary->constants.size(), 1u);
}

TEST(TypeScriptDeepInput, NestedCallsAndFunctions) {
  size_t depth = kSize / 16;
  std::string calls =
      "function f() { " + repeat("g(", depth) + "'/api/x'" + std::string(depth, ')') + "; }\n";
  std::string functions =
      repeat("function a() { ", depth / 2) + "return <b/>;" + std::string(depth / 2, '}');
  for (const std::string& text : {calls, functions}) {
    ASSERT_TRUE(parse_typescript(text, "deep.tsx", true));
    ASSERT_TRUE(parse_javascript(text, "deep.jsx"));
  }
}

}  // namespace
}  // namespace vy::typescript
