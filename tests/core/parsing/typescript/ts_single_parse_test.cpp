// The one-parse entry point must give exactly what the two separate parses give.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/parsing/typescript/module_summary.h"
#include "core/parsing/typescript/parser.h"

namespace vy::typescript {
namespace {

// Combines the import, mount and export forms that the summary reads: default, namespace and
// renamed imports, a mount with a constant prefix and one with a literal, and local, renamed and
// star exports. SummaryOfTheServerFileIsNotEmpty needs routes, mounts, exports, re-exports and
// constants from this text, and API is its only string constant.
constexpr std::string_view kServer = R"(import express, { Router } from 'express';
import * as users from './users';
import { handler as onGet, other } from "./handlers";
const API = '/api';
const router = Router();
router.get('/items/:id', onGet);
router.post('/items', (req, res) => res.send(1));
const app = express();
app.use(API, users.router);
app.use('/v1', router);
export default router;
export { onGet as get, other };
export * from './shared';
export { a as b, c } from './more';
export function helper() { return 1; }
export class Item {}
)";

constexpr std::string_view kComponent = R"(import React from 'react';
import { Button } from './button';
export const Panel = () => <div><Button label="x" /></div>;
export function Page({ id }: { id: string }) { return <Panel key={id} />; }
export interface Props { id: string }
)";

// Ends in the middle of a call, so the entry points have to agree on input with syntax errors too.
constexpr std::string_view kBroken =
    "import { a from 'x';\nexport { a ;\nfunction (\nrouter.get('/x', ";

TEST(TsSinglePass, MatchesTheSeparateParses) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view path;
  };
  // The route file case reuses the server text under an app/api path. The path goes to
  // parse_typescript and parse_typescript_module but not to parse_typescript_imports, so only the
  // ParsedFile part may depend on it.
  const Case cases[] = {{"server", kServer, "src/server.ts"},
                        {"component", kComponent, "src/panel.tsx"},
                        {"route file", kServer, "app/api/items/route.ts"},
                        {"broken", kBroken, "src/broken.ts"},
                        {"empty", "", "src/empty.ts"}};
  for (const Case& c : cases) {
    // Both grammars run on every text whatever its file ending, which makes ten comparisons and
    // includes JSX read without the tsx grammar.
    for (bool tsx : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (tsx ? " (tsx)" : " (ts)"));
      Result<ParsedFile> file = parse_typescript(c.text, c.path, tsx);
      Result<ModuleSummary> summary = parse_typescript_imports(c.text, tsx);
      Result<ParsedFile> both = parse_typescript_module(c.text, c.path, tsx);
      // Fatal assertions, because the results are dereferenced below; all three calls must succeed
      // or fail together.
      ASSERT_EQ(both.has_value(), file.has_value());
      ASSERT_EQ(both.has_value(), summary.has_value());
      if (!file) continue;
      ASSERT_TRUE(both->module_summary.has_value());
      EXPECT_EQ(*both->module_summary, *summary);
      // The summary is compared first and then cleared, since the plain parse is expected to carry
      // none. Without the reset the whole-file comparison would fail on that one field.
      both->module_summary.reset();
      EXPECT_EQ(*both, *file);
    }
  }
}

TEST(TsSinglePass, SummaryOfTheServerFileIsNotEmpty) {
  // Guards the comparison above against two equally empty results.
  Result<ParsedFile> both = parse_typescript_module(kServer, "src/server.ts", false);
  ASSERT_TRUE(both.has_value());
  ASSERT_TRUE(both->module_summary.has_value());
  EXPECT_FALSE(both->module_summary->routes.empty());
  EXPECT_FALSE(both->module_summary->mounts.empty());
  EXPECT_FALSE(both->module_summary->exports.empty());
  EXPECT_FALSE(both->module_summary->reexports.empty());
  EXPECT_FALSE(both->module_summary->constants.empty());
  EXPECT_FALSE(both->symbols.empty());
}

}  // namespace
}  // namespace vy::typescript
