#include "core/graph/apply_parsed_file.h"

#include <gtest/gtest.h>

#include "core/graph/test_languages.h"

namespace vy {
namespace {

struct ImportCase {
  std::string name;
  std::vector<std::string> files;  // present in the workspace
  std::string specifier;
  std::optional<std::string> target;  // File key the import links to
};

// The architecture check's own resolution of relative TypeScript imports, from src/a.ts.
TEST(AddFileToGraph, ResolvesRelativeTypeScriptImports) {
  const std::vector<ImportCase> cases = {
      {"ts first", {"src/b.ts", "src/b.tsx", "src/b/index.ts"}, "./b", "src/b.ts"},
      {"then tsx", {"src/b.tsx", "src/b/index.ts"}, "./b", "src/b.tsx"},
      {"then index.ts", {"src/b/index.ts", "src/b/index.tsx"}, "./b", "src/b/index.ts"},
      {"then index.tsx", {"src/b/index.tsx"}, "./b", "src/b/index.tsx"},
      {"up a folder is normalised", {"lib/x.ts"}, "../lib/x", "lib/x.ts"},
      {"extension tried as written only", {"src/util.js.ts"}, "./util.js", std::nullopt},
      {"extension as written", {"src/util.js"}, "./util.js", "src/util.js"},
      {"bare specifier", {"src/react.ts"}, "react", std::nullopt},
      {"missing", {}, "./none", std::nullopt},
      {"outside the workspace", {}, "../../outside", std::nullopt},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempWorkspace workspace;
    for (const auto& f : c.files) workspace.write(f, "");
    test::TestLanguages languages;
    ParsedFile parsed;
    parsed.imports = {c.specifier};
    languages.parse_results["src/a.ts"] = parsed;
    SemanticGraph graph;
    ASSERT_TRUE(add_file_to_graph(workspace.root(), graph, workspace.root() / "src" / "a.ts", "",
                                  languages));
    NodeIndex a = *graph.file_node("src/a.ts");
    auto out = graph.outgoing_edge_targets(a);
    std::optional<std::string> linked;
    for (auto [to, kind] : out) {
      if (graph.node(to)->tag == NodeKindTag::File) linked = graph.node(to)->text;
    }
    EXPECT_EQ(linked, c.target);
    // Import node first, then the file edge (so the file edge is the newest).
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(graph.node(out.back().first)->tag, NodeKindTag::Import);
    EXPECT_EQ(graph.node(out.back().first)->text, c.specifier);
  }
}

TEST(AddFileToGraph, BuildsOnlyTheFilesOwnSubgraph) {
  test::TempWorkspace workspace;
  test::TestLanguages languages;
  ParsedFile parsed;
  parsed.symbols = {
      {"view", SymbolCategory::UiComponent, NodeKind::named(NodeKindTag::UiComponent, "view"), {}},
      {"load", SymbolCategory::Function, NodeKind::named(NodeKindTag::Function, "load"), {}}};
  parsed.relations = {
      {"view", SymbolCategory::UiComponent, "load", SymbolCategory::Function, EdgeKind::References},
      {"view", SymbolCategory::UiComponent, "elsewhere", SymbolCategory::Function,
       EdgeKind::References}};
  languages.parse_results["src/view.rs"] = parsed;
  languages.imports[{"view.rs", "crate::x"}] =
      "src/x.rs";  // the registry resolver is not used here
  parsed.imports = {"crate::x"};
  languages.parse_results["src/view.rs"] = parsed;

  SemanticGraph graph;
  ASSERT_TRUE(add_file_to_graph(workspace.root(), graph, workspace.root() / "src/./view.rs", "",
                                languages));
  NodeIndex file = *graph.file_node("src/view.rs");
  NodeIndex view = graph.find_nodes_by_name(NodeKindTag::UiComponent, "view").at(0);
  NodeIndex load = graph.find_function_nodes_by_name("load").at(0);
  EXPECT_EQ(graph.outgoing_edge_targets(view),
            (std::vector<std::pair<NodeIndex, EdgeKind>>{{load, EdgeKind::References}}));
  EXPECT_TRUE(graph.imported_file_paths(file).empty());
  EXPECT_EQ(graph.node_count(), 4u);  // File, Import, two symbols

  // A parse error changes nothing; a file without language is skipped.
  languages.parse_results["src/broken.rs"] = fail("failed to parse Rust");
  auto broken =
      add_file_to_graph(workspace.root(), graph, workspace.root() / "src/broken.rs", "", languages);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(), "failed to parse Rust");
  EXPECT_FALSE(graph.file_node("src/broken.rs").has_value());
  ASSERT_TRUE(
      add_file_to_graph(workspace.root(), graph, workspace.root() / "README", "", languages));
  EXPECT_EQ(graph.node_count(), 4u);

  // Adding the file again replaces its children.
  ASSERT_TRUE(
      add_file_to_graph(workspace.root(), graph, workspace.root() / "src/view.rs", "", languages));
  EXPECT_EQ(graph.node_count(), 4u);
  EXPECT_EQ(*graph.file_node("src/view.rs"), file);
}

}  // namespace
}  // namespace vy
