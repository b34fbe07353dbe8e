// The indexer's language table reaches the real registry: detection, traits, parsing, resolution.
#include "core/indexer/default_languages.h"

#include <gtest/gtest.h>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_index.h"
#include "core/parsing/registry.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

TEST(DefaultLanguages, UseTheRegistry) {
  const GraphLanguages& languages = default_graph_languages();
  EXPECT_EQ(languages.detect_language("src/lib.rs"), LanguageId::Rust);
  EXPECT_EQ(languages.detect_language("docs/openapi.yaml"), LanguageId::OpenApi);
  EXPECT_FALSE(languages.detect_language("README").has_value());
  // One trait is checked on each of three languages: OpenAPI counts as a schema, Python does not
  // link across files, and TSX has a module summary. The next test relies on the Python value.
  EXPECT_TRUE(languages.traits(LanguageId::OpenApi).schema);
  EXPECT_FALSE(languages.traits(LanguageId::Python).links_across_files);
  EXPECT_TRUE(languages.traits(LanguageId::Tsx).module_summary);
  auto parsed = languages.parse(LanguageId::TypeScript, "export const A = '/a';", "a.ts");
  ASSERT_TRUE(parsed.has_value());
  ASSERT_TRUE(parsed->module_summary.has_value());
  // The summary stores the constant's value without its quotes: '/a' in the source becomes /a.
  EXPECT_EQ(parsed->module_summary->constants.at("A"), "/a");
}

// Does by hand what a build does per file: parse the text, fill in an outcome, apply it to the
// graph.
TEST(DefaultLanguages, PythonFilesApplyThroughTheRegistry) {
  test::TempWorkspace workspace{"vy-default-languages"};
  const std::string models = "def load():\n    pass\n";
  const std::string main = "from app import models\n\ndef main():\n    load()\n";
  workspace.write_file("app/models.py", models);
  workspace.write_file("app/main.py", main);
  GraphIndex index = new_graph_index(workspace.root());
  // models.py goes first, so its file node is already in the graph when the import in main.py is
  // resolved.
  for (const std::string key : {"app/models.py", "app/main.py"}) {
    auto parsed =
        parse_with_language(LanguageId::Python, key == "app/main.py" ? main : models, key);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    FileParseOutcome outcome;
    outcome.path = index.root / key;
    outcome.relative_path = key;
    outcome.language = LanguageId::Python;
    outcome.parsed = *parsed;
    apply_parsed_file(index, std::move(outcome), default_graph_languages());
  }
  auto graph = index.graph->read();
  EXPECT_EQ(graph->find_function_nodes_by_name("load").size(), 1u);
  EXPECT_EQ(graph->find_function_nodes_by_name("main").size(), 1u);
  // The import resolves against the graph's files; Python links no call across files.
  EXPECT_EQ(graph->imported_file_paths(*graph->file_node("app/main.py")),
            (PathSet{"app/models.py"}));
  // main.py calls load(), yet no References edge may reach load, because Python has
  // links_across_files off. Edges of other kinds are allowed, so the loop looks at the kind and
  // does not just count edges.
  auto load = graph->find_function_nodes_by_name("load").at(0);
  bool referenced = false;
  graph->for_each_incoming(load, [&](EdgeIndex, const EdgeEnds& ends) {
    referenced = referenced || ends.kind == EdgeKind::References;
  });
  EXPECT_FALSE(referenced);
}

}  // namespace
}  // namespace vy
