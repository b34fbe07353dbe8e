/*
 * Each test writes a tiny project into its own TempWorkspace, runs check_architecture over it
 * through the check helper, and reads the returned Status: true when no rule is broken, otherwise
 * an error whose message is compared. Rules come from a vy-ide.toml in the root being checked.
 * Proposed edits travel as StagedChange values and are judged in place of the text on disk. Tests
 * that need symbols from TypeScript or TSX sources skip themselves when the parsers find none.
 */
#include "core/architecture/architecture_check.h"

#include <gtest/gtest.h>

#include <string>

#include "core/parsing/registry.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using test::TempWorkspace;

// The table name no_ui_to_db comes back at the end of the error message, so kViolation has to
// change together with it.
constexpr const char* kRule =
    "[architecture.rules.no_ui_to_db]\n"
    "from = [\"UiComponent\"]\n"
    "cannot_depend_on = [\"DbModel\"]\n";
constexpr const char* kModel = "@Entity()\nclass User {\n  id: number;\n}\n";
// The specifier "./db" is relative to the importing file, so a test that uses this text must put
// db.ts in the same folder as the component.
constexpr const char* kComponent =
    "import { User } from \"./db\";\n"
    "export function UserCard() {\n  return <div>user</div>;\n}\n";
constexpr const char* kComponentWithoutImport =
    "export function UserCard() {\n  return <div>user</div>;\n}\n";
const std::string kViolation = "Architectural Violation: no_ui_to_db";

// The TypeScript/TSX parsers may still be placeholders that find nothing.
bool tsx_parser_available() {
  // Both ends of a forbidden import must yield symbols before a violation can show. With either
  // parser finding nothing, the tests that expect a failure would break for a reason unrelated to
  // the check.
  auto component = parse_with_language(LanguageId::Tsx, kComponent, "ui/UserCard.tsx");
  auto model = parse_with_language(LanguageId::TypeScript, kModel, "ui/db.ts");
  return component && model && !component->symbols.empty() && !model->symbols.empty();
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test body run on.
#define REQUIRE_TSX_PARSER() \
  if (!tsx_parser_available()) GTEST_SKIP() << "TSX parser not available"

// An empty root stands for the workspace's own root; only tests about a missing or nested root
// pass another one.
Status check(const TempWorkspace& ws, std::vector<StagedChange> changes = {},
             const std::filesystem::path& root = {}) {
  return check_architecture(
      ArchitectureCheckRequest{root.empty() ? ws.root() : root, "en-US", std::move(changes)});
}

TEST(ArchitectureCheck, NoRulesNoViolation) {
  TempWorkspace ws;
  ws.write_file("openapi.json", "{ broken");  // never read: there is nothing to check
  EXPECT_TRUE(check(ws));
  ws.write_file("vy-ide.toml", "[architecture.rules]\n");
  EXPECT_TRUE(check(ws));
  // A rule whose "from" list is empty matches no file, so it passes like having no rule at all.
  ws.write_file("vy-ide.toml",
                "[architecture.rules.empty]\nfrom = []\ncannot_depend_on = [\"DbModel\"]\n");
  EXPECT_TRUE(check(ws));
}

TEST(ArchitectureCheck, RuleFileAndRootErrors) {
  TempWorkspace ws;
  ws.write_file("vy-ide.toml", "[architecture\n");
  auto broken = check(ws);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "failed to parse vy-ide.toml");
  // A root that does not exist is an error, not an empty project that passes.
  EXPECT_FALSE(check(ws, {}, ws.path("missing-folder")));
}

TEST(ArchitectureCheck, ABrokenFileDoesNotFailTheCheck) {
  TempWorkspace ws;
  ws.write_file("vy-ide.toml", kRule);
  ws.write_file("openapi.json", "{ broken");
  // The model is here but no component imports it, so kRule has nothing to report and a failure
  // could only come from the broken openapi.json.
  ws.write_file("schema.prisma", "model User {\n  id Int @id\n}\n");
  EXPECT_TRUE(check(ws));
}

TEST(ArchitectureCheck, ComponentImportingAModelViolates) {
  REQUIRE_TSX_PARSER();
  TempWorkspace ws;
  ws.write_file("vy-ide.toml", kRule);
  ws.write_file("ui/db.ts", kModel);
  ws.write_file("ui/UserCard.tsx", kComponent);
  auto result = check(ws);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), kViolation);

  // The same change without the import passes although the file on disk still has it.
  EXPECT_TRUE(check(ws, {{"ui/UserCard.tsx", kComponentWithoutImport, false}}));

  // The display label is not a rule name.
  ws.write_file("vy-ide.toml",
                "[architecture.rules.no_ui_to_db]\nfrom = [\"UI Component\"]\n"
                "cannot_depend_on = [\"DbModel\"]\n");
  EXPECT_TRUE(check(ws));
}

TEST(ArchitectureCheck, ChangeThatAddsTheImportViolates) {
  REQUIRE_TSX_PARSER();
  TempWorkspace ws;
  ws.write_file("vy-ide.toml", kRule);
  ws.write_file("db.ts", kModel);
  ws.write_file("UserCard.tsx", kComponentWithoutImport);
  // Passing first shows that the files on disk are fine, so the failure below can only come from
  // the staged text.
  EXPECT_TRUE(check(ws));
  auto result = check(ws, {{"UserCard.tsx", kComponent, false}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), kViolation);
}

TEST(ArchitectureCheck, ImportThroughParentFolderIsSeen) {
  REQUIRE_TSX_PARSER();
  TempWorkspace ws;
  ws.write_file("vy-ide.toml", kRule);
  ws.write_file("lib/db.ts", kModel);
  // From ui/cards, "../.." climbs to the workspace root, so the specifier names lib/db.ts.
  ws.write_file("ui/cards/UserCard.tsx",
                "import { User } from \"../../lib/db\";\n"
                "export function UserCard() {\n  return <div>user</div>;\n}\n");
  auto result = check(ws);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), kViolation);
}

TEST(ArchitectureCheck, WorkspaceBelowAFolderNamedBuildIsChecked) {
  REQUIRE_TSX_PARSER();
  TempWorkspace ws;
  ws.write_file("build/app/vy-ide.toml", kRule);
  ws.write_file("build/app/db.ts", kModel);
  ws.write_file("build/app/UserCard.tsx", kComponent);
  // Below the root the skipped names still count: this copy is never read.
  ws.write_file("build/app/dist/Other.tsx", kComponent);
  // The root handed over is build/app itself, so the "build" above it must not count as a skipped
  // folder.
  auto result = check(ws, {}, ws.path("build/app"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), kViolation);
}

TEST(ArchitectureCheck, OnlyDirectImportsCount) {
  REQUIRE_TSX_PARSER();
  TempWorkspace ws;
  ws.write_file("vy-ide.toml", kRule);
  ws.write_file("db.ts", kModel);
  // UserCard.tsx imports middle.ts and middle.ts imports db.ts. The model is two steps away from
  // the component, and middle.ts declares none itself, so the rule is not broken.
  ws.write_file("middle.ts", "import { User } from \"./db\";\nexport const x = 1;\n");
  ws.write_file("UserCard.tsx",
                "import { x } from \"./middle\";\n"
                "export function UserCard() {\n  return <div>{x}</div>;\n}\n");
  EXPECT_TRUE(check(ws));
}

// A skipped name matches a whole path component at any depth, as in a/node_modules/b.ts, and case
// matters: "Build" is not skipped.
TEST(IsArchWalkSkipped, ExactComponents) {
  EXPECT_TRUE(is_arch_walk_skipped("a/node_modules/b.ts"));
  EXPECT_TRUE(is_arch_walk_skipped(".next"));
  EXPECT_TRUE(is_arch_walk_skipped(".ostrel-staging/tx-AAAAAA/__backup/a.ts"));
  EXPECT_TRUE(is_arch_walk_skipped("a/.ostrel/x.ts"));
  EXPECT_FALSE(is_arch_walk_skipped("out/a.ts"));  // the check's list is shorter
  EXPECT_FALSE(is_arch_walk_skipped("Build/a.ts"));
}

}  // namespace
}  // namespace vy
