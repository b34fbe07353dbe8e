/*
 * Adds scripted files to a graph through add_file_to_graph and checks the nodes and edges that
 * result. TestLanguages supplies the parse result by workspace key and the import target by file
 * name and specifier, while Files decides which targets exist. The tests cover an import with and
 * without its target, links inside one file, a failed parse, a skipped file and a second add of
 * the same file.
 */
#include "core/graph/apply_parsed_file.h"

#include <gtest/gtest.h>

#include <set>

#include "core/graph/test_languages.h"

namespace vy {
namespace {

// The files a test's check sees.
class Files final : public FileProbe {
 public:
  explicit Files(std::set<std::string> keys) : keys_(std::move(keys)) {}
  bool is_file(std::string_view key) const override { return keys_.contains(std::string(key)); }

 private:
  std::set<std::string> keys_;
};

// Imports resolve through the language's own resolver, asked of the files the caller gives.
TEST(AddFileToGraph, ResolvesImportsAgainstTheGivenFiles) {
  // The resolver names src/b.ts in both rounds; only the given file set differs, so the file edge
  // must depend on is_file and not on the resolver alone.
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    test::TempWorkspace workspace;
    test::TestLanguages languages;
    ParsedFile parsed;
    parsed.imports = {"./b"};
    languages.parse_results["src/a.ts"] = parsed;
    languages.imports[{"a.ts", "./b"}] = "src/b.ts";
    SemanticGraph graph;
    const Files files(present ? std::set<std::string>{"src/b.ts"} : std::set<std::string>{});
    ASSERT_TRUE(add_file_to_graph(workspace.root(), graph, workspace.root() / "src" / "a.ts", "",
                                  languages, files));
    NodeIndex a = *graph.file_node("src/a.ts");
    auto out = graph.outgoing_edge_targets(a);
    std::optional<std::string> linked;
    for (auto [to, kind] : out) {
      if (graph.node(to)->tag == NodeKindTag::File) linked = graph.node(to)->text;
    }
    EXPECT_EQ(linked, present ? std::optional<std::string>("src/b.ts") : std::nullopt);
    // Import node first, then the file edge (so the file edge is the newest).
    ASSERT_FALSE(out.empty());
    // Targets are listed newest first, so back() is the oldest edge. It is there in both rounds:
    // an import with no file behind it still gets its Import node.
    EXPECT_EQ(graph.node(out.back().first)->tag, NodeKindTag::Import);
    EXPECT_EQ(graph.node(out.back().first)->text, "./b");
  }
}

TEST(AddFileToGraph, BuildsOnlyTheFilesOwnSubgraph) {
  const Files kNoFiles({});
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
  languages.imports[{"view.rs", "crate::x"}] = "src/x.rs";  // not among the files
  parsed.imports = {"crate::x"};
  // The table holds a copy, so the result is stored again once its imports are set.
  languages.parse_results["src/view.rs"] = parsed;

  SemanticGraph graph;
  // The ./ inside the path must not reach the key: the node is looked up as src/view.rs.
  ASSERT_TRUE(add_file_to_graph(workspace.root(), graph, workspace.root() / "src/./view.rs", "",
                                languages, kNoFiles));
  NodeIndex file = *graph.file_node("src/view.rs");
  NodeIndex view = graph.find_nodes_by_name(NodeKindTag::UiComponent, "view").at(0);
  NodeIndex load = graph.find_function_nodes_by_name("load").at(0);
  // The relation to elsewhere names no symbol of this file, so it leaves no edge.
  EXPECT_EQ(graph.outgoing_edge_targets(view),
            (std::vector<std::pair<NodeIndex, EdgeKind>>{{load, EdgeKind::References}}));
  EXPECT_TRUE(graph.imported_file_paths(file).empty());
  EXPECT_EQ(graph.node_count(), 4u);  // File, Import, two symbols

  // A parse error changes nothing; a file without language is skipped.
  languages.parse_results["src/broken.rs"] = fail("failed to parse Rust");
  auto broken = add_file_to_graph(workspace.root(), graph, workspace.root() / "src/broken.rs", "",
                                  languages, kNoFiles);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(), "failed to parse Rust");
  EXPECT_FALSE(graph.file_node("src/broken.rs").has_value());
  ASSERT_TRUE(add_file_to_graph(workspace.root(), graph, workspace.root() / "README", "", languages,
                                kNoFiles));
  EXPECT_EQ(graph.node_count(), 4u);

  // Adding the file again replaces its children.
  ASSERT_TRUE(add_file_to_graph(workspace.root(), graph, workspace.root() / "src/view.rs", "",
                                languages, kNoFiles));
  // Had the old children stayed, the count would be 7: one File node plus Import, view and load
  // twice. The File node keeps its index, so an index taken before the second add still names it.
  EXPECT_EQ(graph.node_count(), 4u);
  EXPECT_EQ(*graph.file_node("src/view.rs"), file);
}

}  // namespace
}  // namespace vy
