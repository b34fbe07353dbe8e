/*
 * Checks which nodes a named relation from one file may reach in others. The fixture builds a
 * small graph in which the same names recur across files and kinds, and each test asks
 * link_relation through the link helper. Functions and components are sought in the files the
 * asking file imports, while endpoints and database models are sought in the whole graph. No match
 * gives an empty optional, not an empty list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/graph/relation_linking.h"
#include "core/graph/semantic_graph.h"

namespace {

using vy::EdgeKind;
using vy::NodeIndex;
using vy::NodeKind;
using vy::NodeKindTag;
using vy::SymbolCategory;
using Nodes = std::optional<std::vector<NodeIndex>>;

class RelationLinkingTest : public testing::Test {
 protected:
  // app.ts imports util.ts and helpers.ts, other.ts holds targets that app.ts does not import, and
  // lonely.ts imports nothing. Expected lists below follow the order in which nodes are added
  // here.
  void SetUp() override {
    app_ = graph_.get_or_add_file_node("src/app.ts");
    util_ = graph_.get_or_add_file_node("src/util.ts");
    helpers_ = graph_.get_or_add_file_node("src/helpers.ts");
    other_ = graph_.get_or_add_file_node("src/other.ts");
    lonely_ = graph_.get_or_add_file_node("src/lonely.ts");
    graph_.add_graph_edge(app_, util_, EdgeKind::Imports);
    graph_.add_graph_edge(app_, helpers_, EdgeKind::Imports);
    // This import edge ends in an Import node and not in a File, so the search through imported
    // files has to cope with a target that has no file.
    graph_.add_graph_edge(app_, graph_.add_node(NodeKind::import("react")), EdgeKind::Imports);

    b_in_util_ = add(util_, NodeKind::named(NodeKindTag::Function, "b"));
    b_in_helpers_ = add(helpers_, NodeKind::named(NodeKindTag::Function, "b"));
    add(other_, NodeKind::named(NodeKindTag::Function, "b"));  // not imported
    card_ = add(util_, NodeKind::named(NodeKindTag::UiComponent, "Card"));
    // Same name and same file as the component, so only the category can tell the two apart.
    add(util_, NodeKind::named(NodeKindTag::Function, "Card"));
    get_users_ = add(other_, NodeKind::api_endpoint("GET", "/api/users", "list"));
    bare_ = add(other_, NodeKind::api_endpoint(std::nullopt, "/api/bare", std::nullopt));
    users_model_ = add(other_, NodeKind::named(NodeKindTag::DbModel, "users"));
    users_model2_ = add(lonely_, NodeKind::named(NodeKindTag::DbModel, "users"));
    // The class and the struct share the models' name and sit in a file app.ts imports, yet a Type
    // lookup must pass over them.
    add(util_, NodeKind::named(NodeKindTag::Class, "users"));
    add(util_, NodeKind::named(NodeKindTag::Struct, "users"));
  }

  NodeIndex add(NodeIndex file, NodeKind kind) {
    return graph_.add_symbol_node(file, std::move(kind), std::nullopt);
  }
  // Defaults to References because that is the edge kind the successful lookups need.
  Nodes link(NodeIndex file, std::string_view name, SymbolCategory category,
             EdgeKind kind = EdgeKind::References) {
    return vy::link_relation(graph_, file, vy::RelationEnd{name, category}, kind);
  }

  vy::SemanticGraph graph_;
  NodeIndex app_{}, util_{}, helpers_{}, other_{}, lonely_{};
  NodeIndex b_in_util_{}, b_in_helpers_{}, card_{}, get_users_{}, bare_{}, users_model_{},
      users_model2_{};
};

TEST_F(RelationLinkingTest, FunctionsAndComponentsInImportedFilesOnly) {
  EXPECT_EQ(link(app_, "b", SymbolCategory::Function), (Nodes{{b_in_util_, b_in_helpers_}}));
  EXPECT_EQ(link(app_, "Card", SymbolCategory::UiComponent), (Nodes{{card_}}));
  EXPECT_EQ(link(app_, "missing", SymbolCategory::Function), std::nullopt);
  // Three functions named b exist, but lonely.ts has no imports through which to reach one.
  EXPECT_EQ(link(lonely_, "b", SymbolCategory::Function), std::nullopt);
  EXPECT_EQ(link(app_, "B", SymbolCategory::Function), std::nullopt);
  // An unknown category links like a function.
  EXPECT_EQ(link(app_, "b", static_cast<SymbolCategory>(9)), (Nodes{{b_in_util_, b_in_helpers_}}));
}

// Asks mostly from lonely.ts to show that imports play no part here. An endpoint is matched by its
// exact key: "GET /api/users" with the method's case kept, or the bare path when it has no method.
// So "/api/users" misses the GET endpoint.
TEST_F(RelationLinkingTest, EndpointsAndModelsAnywhere) {
  EXPECT_EQ(link(lonely_, "GET /api/users", SymbolCategory::Endpoint), (Nodes{{get_users_}}));
  EXPECT_EQ(link(lonely_, "get /api/users", SymbolCategory::Endpoint), std::nullopt);
  EXPECT_EQ(link(lonely_, "/api/bare", SymbolCategory::Endpoint), (Nodes{{bare_}}));
  EXPECT_EQ(link(lonely_, "/api/users", SymbolCategory::Endpoint), std::nullopt);
  EXPECT_EQ(link(app_, "users", SymbolCategory::Type), (Nodes{{users_model_, users_model2_}}));
}

// Uses two names that do link from app.ts under References, so an empty answer here comes from the
// edge kind alone.
TEST_F(RelationLinkingTest, OnlyReferencesCrossFiles) {
  for (EdgeKind kind :
       {EdgeKind::Contains, EdgeKind::Inherits, EdgeKind::Implements, EdgeKind::Instantiates}) {
    EXPECT_EQ(link(app_, "b", SymbolCategory::Function, kind), std::nullopt);
    EXPECT_EQ(link(app_, "users", SymbolCategory::Type, kind), std::nullopt);
  }
}

// Removal must also clear the name lookups behind linking. Dropping util.ts leaves the b of
// helpers.ts; dropping other.ts takes one users model and the GET endpoint, and the model in
// lonely.ts stays.
TEST_F(RelationLinkingTest, RemovedFilesNoLongerMatch) {
  ASSERT_TRUE(graph_.remove_file_from_graph("src/util.ts"));
  EXPECT_EQ(link(app_, "b", SymbolCategory::Function), (Nodes{{b_in_helpers_}}));
  ASSERT_TRUE(graph_.remove_file_from_graph("src/other.ts"));
  EXPECT_EQ(link(app_, "users", SymbolCategory::Type), (Nodes{{users_model2_}}));
  EXPECT_EQ(link(app_, "GET /api/users", SymbolCategory::Endpoint), std::nullopt);
}

}  // namespace
