// The default GraphLanguages reaches the real registry: detection, parsing, resolution and linking.
#include <gtest/gtest.h>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/test_languages.h"

namespace vy {
namespace {

// The OpenAPI answer comes from a .yaml path, and a name without an extension gives no language
// instead of a default one.
TEST(GraphRegistryWiring, DefaultLanguagesUseTheRegistry) {
  const GraphLanguages& languages = default_graph_languages();
  EXPECT_EQ(languages.detect_language("src/lib.rs"), LanguageId::Rust);
  EXPECT_EQ(languages.detect_language("docs/openapi.yaml"), LanguageId::OpenApi);
  EXPECT_FALSE(languages.detect_language("README").has_value());
}

// Takes two files through parsing and apply_parsed_file, with main.py importing the module that
// defines load.
TEST(GraphRegistryWiring, PythonFilesApplyThroughTheRegistry) {
  test::TempWorkspace workspace;
  workspace.write("app/models.py", "def load():\n    pass\n");
  workspace.write("app/main.py", "from app import models\n\ndef main():\n    load()\n");
  GraphIndex index = new_graph_index(workspace.root());
  // models.py is applied first, so load already has its node when main.py, which calls it,
  // arrives.
  for (const std::string key : {"app/models.py", "app/main.py"}) {
    // Must stay the same text as the files written above, since the parser gets this string and
    // not the file.
    std::string text = key == "app/models.py"
                           ? "def load():\n    pass\n"
                           : "from app import models\n\ndef main():\n    load()\n";
    auto parsed = parse_with_language(LanguageId::Python, text, key);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    FileParseOutcome outcome;
    outcome.path = workspace.root() / key;
    outcome.relative_path = key;
    outcome.language = LanguageId::Python;
    outcome.parsed = ParsedText{text, *parsed};
    ASSERT_TRUE(apply_parsed_file(index, outcome).has_value());
  }
  auto graph = index.graph->read();
  // Still one node: the call to load() in main.py must not create a second function.
  EXPECT_EQ(graph->find_function_nodes_by_name("load").size(), 1u);
  EXPECT_EQ(graph->find_function_nodes_by_name("main").size(), 1u);
  ASSERT_TRUE(graph->file_node("app/main.py").has_value());
}

}  // namespace
}  // namespace vy
