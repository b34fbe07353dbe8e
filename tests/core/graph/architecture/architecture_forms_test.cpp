// The architecture check over small projects in the forms real frameworks use (TypeORM's
// decorators, NestJS's dotted file names, TypeScript's NodeNext ".js" specifiers, folder index
// files), over proposals that create or delete files, and over rule files and sources no real
// project holds. The index's own edges are read beside each verdict: both read the imports alike.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/architecture/architecture_check.h"
#include "core/graph/graph_index.h"
#include "core/indexer/build.h"
#include "core/runtime/runtime.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using test::TempWorkspace;

constexpr const char* kRule =
    "[architecture.rules.no_ui_to_db]\n"
    "from = [\"UiComponent\"]\n"
    "cannot_depend_on = [\"DbModel\"]\n";
const std::string kViolation = "Architectural Violation: no_ui_to_db";
constexpr const char* kPlainClass = "export class User {}\n";

std::string component(std::string_view specifier) {
  return "import { User } from \"" + std::string(specifier) +
         "\";\nexport function Card() {\n  return <div>user</div>;\n}\n";
}

Status check(const TempWorkspace& ws, std::vector<StagedChange> changes = {}) {
  return check_architecture(ArchitectureCheckRequest{ws.root(), "en-US", std::move(changes)});
}

// The files the index's graph says `from` imports.
PathSet index_imports(const TempWorkspace& ws, const std::string& from) {
  Runtime runtime(2);
  GraphIndex index = new_graph_index(ws.root());
  EXPECT_TRUE(build_index(runtime, index));
  auto graph = index.graph->read();
  auto node = graph->file_node(from);
  EXPECT_TRUE(node.has_value()) << from;
  return node ? graph->imported_file_paths(*node) : PathSet{};
}

struct FormCase {
  std::string name;
  std::string importer;   // the component's file
  std::string specifier;  // what it imports
  std::string target;     // the file the specifier names
  std::string model;      // the target's text when it holds a DbModel
};

TEST(ArchitectureForms, FrameworkFormsAreReadAsTheIndexReadsThem) {
  const std::vector<FormCase> cases = {
      {"@Entity() before export class", "card.tsx", "./db", "db.ts",
       "@Entity()\nexport class User {}\n"},
      {"@Entity() before export default class", "card.tsx", "./db", "db.ts",
       "@Entity()\nexport default class User {}\n"},
      {"@Entity() on a bare class", "card.tsx", "./db", "db.ts", "@Entity()\nclass User {}\n"},
      {"@Entity() with arguments over several lines", "card.tsx", "./db", "db.ts",
       "@Entity({\n  name: \"users\",\n  synchronize: false,\n})\nexport class User {}\n"},
      {"a dotted file name", "card.tsx", "./user.entity", "user.entity.ts",
       "@Entity()\nexport class User {}\n"},
      {"a .js specifier naming the .ts file", "card.tsx", "./db.js", "db.ts",
       "@Entity()\nexport class User {}\n"},
      {"a folder naming its index file", "card.tsx", "./dir", "dir/index.ts",
       "@Entity()\nexport class User {}\n"},
      {"a .mjs specifier naming the .mts file", "ui/card.tsx", "../x.mjs", "x.mts",
       "@Entity()\nexport class User {}\n"},
      {"a JSX component and a .js specifier", "card.jsx", "./db.js", "db.ts",
       "@Entity()\nexport class User {}\n"},
  };
  for (const FormCase& c : cases) {
    for (bool broken : {true, false}) {
      SCOPED_TRACE(c.name + (broken ? " (a model)" : " (a plain class)"));
      TempWorkspace ws;
      ws.write_file("vy-ide.toml", kRule);
      ws.write_file(c.importer, component(c.specifier));
      ws.write_file(c.target, broken ? c.model : kPlainClass);
      auto result = check(ws);
      if (broken) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), kViolation);
      } else {
        EXPECT_TRUE(result) << result.error().chain_text();
      }
      EXPECT_EQ(index_imports(ws, c.importer), PathSet{c.target});
    }
  }
}

struct ProposalCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> on_disk;
  std::vector<StagedChange> changes;
  bool violates;
};

// The apply-and-verify cycle's own call: the project as it would be after the proposal.
TEST(ArchitectureForms, AProposalIsCheckedAsTheProjectWouldBeAfterIt) {
  const std::string model = "@Entity()\nexport class User {}\n";
  const std::string card = component("./db");
  const std::vector<ProposalCase> cases = {
      {"creates the importer", {{"db.ts", model}}, {{"card.tsx", card, false}}, true},
      {"creates the imported file", {{"card.tsx", card}}, {{"db.ts", model, false}}, true},
      {"creates both", {}, {{"db.ts", model, false}, {"card.tsx", card, false}}, true},
      {"creates both, importer first",
       {},
       {{"card.tsx", card, false}, {"db.ts", model, false}},
       true},
      {"creates both, no model",
       {},
       {{"card.tsx", card, false}, {"db.ts", kPlainClass, false}},
       false},
      {"deletes the imported file",
       {{"db.ts", model}, {"card.tsx", card}},
       {{"db.ts", "", true}},
       false},
      {"deletes the importer",
       {{"db.ts", model}, {"card.tsx", card}},
       {{"card.tsx", "", true}},
       false},
      {"deletes and writes again",
       {{"card.tsx", card}},
       {{"db.ts", "", true}, {"db.ts", model, false}},
       true},
      {"names its file with backslashes, as staging reads them",
       {{"db.ts", model}},
       {{"ui\\card.tsx", component("../db"), false}},
       true},
      {"deletes a file named with backslashes",
       {{"lib/db.ts", model}, {"card.tsx", component("./lib/db")}},
       {{"lib\\db.ts", "", true}},
       false},
      {"changes nothing that matters",
       {{"db.ts", model}, {"card.tsx", card}},
       {{"other.ts", "export const x = 1;\n", false}},
       true},
  };
  for (const ProposalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkspace ws;
    ws.write_file("vy-ide.toml", kRule);
    for (const auto& [path, text] : c.on_disk) ws.write_file(path, text);
    auto result = check(ws, c.changes);
    if (c.violates) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), kViolation);
    } else {
      EXPECT_TRUE(result) << result.error().chain_text();
    }
  }
}

// A rule file that is no regular file is an error said at once, never waited on.
TEST(ArchitectureForms, ARuleFileThatIsNotAFileIsAnErrorAtOnce) {
  TempWorkspace ws;
  ASSERT_EQ(::mkfifo(ws.path("vy-ide.toml").c_str(), 0600), 0);
  auto result = check(ws);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "failed to read " + ws.path("vy-ide.toml").string());
  ASSERT_NE(result.error().cause(), nullptr);
  EXPECT_EQ(result.error().cause()->message(), "not a regular file");
}

// Sources no real project holds (100,000 unclosed brackets read as Rust, a file over the index's
// size limit) are parsed within the index's deadline and size limit, or not at all: the check
// still reads the rest of the project.
TEST(ArchitectureForms, SourcesNoProjectHoldsEndAsBareFiles) {
  TempWorkspace ws;
  ws.write_file("vy-ide.toml", kRule);
  ws.write_file("db.ts", "@Entity()\nexport class User {}\n");
  ws.write_file("card.tsx", component("./db"));
  ws.write_file("brackets.rs", std::string(100'000, '{'));
  ws.write_file("huge.rs", "pub fn f() {}\n" + std::string(600'000, ' '));
  auto result = check(ws, {{"staged.rs", std::string(600'000, '('), false}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), kViolation);
}

}  // namespace
}  // namespace vy
