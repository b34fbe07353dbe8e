// A GraphQL schema split over files: the schema block in one file names the root types another
// declares. The build, and the watch once a change settles, give the root fields as endpoints in
// the file that declares them, as a fresh build does.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/indexer/graph_dump.h"
#include "core/indexer/index_test_helpers.h"
#include "core/indexer/watch_test_support.h"

namespace vy {
namespace {

using test::eventually;

// Whether the file has a node that reads so: "ApiEndpoint QUERY /graphql#me", "Interface User".
bool declares(const GraphIndex& index, const std::string& key, const std::string& node) {
  const std::string line = key + " | " + node;
  const std::vector<std::string> nodes = test::dump_graph(index).nodes;
  return std::any_of(nodes.begin(), nodes.end(), [&](const std::string& n) {
    return n.starts_with(line) && (n.size() == line.size() || n[line.size()] == ' ');
  });
}

TEST(WatchSchemaRoots, RootsNamedInAnotherFileFollowEveryChange) {
  test::WatchedWorkspace workspace("vy-watch-graphql");
  test::TempWorkspace& ws = workspace.files();
  ws.write_file("schema/schema.graphql", "schema {\n  query: RootQuery\n  mutation: Writes\n}\n");
  ws.write_file("schema/query.graphql", "type RootQuery {\n  me: User\n  users: [User]\n}\n");
  ws.write_file("schema/types.graphql",
                "type User { id: ID }\ntype Writes {\n  rename(id: ID): User\n}\n"
                "type Query {\n  stray: Int\n}\n");
  workspace.start();
  EXPECT_TRUE(declares(workspace.index(), "schema/query.graphql", "ApiEndpoint QUERY /graphql#me"));
  EXPECT_TRUE(
      declares(workspace.index(), "schema/query.graphql", "ApiEndpoint QUERY /graphql#users"));
  EXPECT_TRUE(
      declares(workspace.index(), "schema/types.graphql", "ApiEndpoint MUTATION /graphql#rename"));
  EXPECT_FALSE(
      declares(workspace.index(), "schema/types.graphql", "ApiEndpoint QUERY /graphql#stray"));
  EXPECT_TRUE(declares(workspace.index(), "schema/types.graphql", "Interface Query"));
  EXPECT_FALSE(declares(workspace.index(), "schema/types.graphql", "Interface Writes"));

  // The schema block names other roots: the files that did not change follow.
  ws.write_file("schema/schema.graphql", "schema {\n  query: Query\n}\n");
  EXPECT_TRUE(eventually([&] {
    return declares(workspace.index(), "schema/types.graphql", "ApiEndpoint QUERY /graphql#stray");
  }));
  EXPECT_TRUE(workspace.settles_on_fresh_build());
  EXPECT_TRUE(declares(workspace.index(), "schema/types.graphql", "Interface Writes"));
  EXPECT_FALSE(
      declares(workspace.index(), "schema/query.graphql", "ApiEndpoint QUERY /graphql#me"));

  // The schema block removed: the default roots again.
  ws.remove("schema/schema.graphql");
  EXPECT_TRUE(eventually(
      [&] { return declares(workspace.index(), "schema/query.graphql", "Interface RootQuery"); }));
  EXPECT_TRUE(workspace.settles_on_fresh_build());
  EXPECT_TRUE(workspace.deltas_tell_every_change());
}

}  // namespace
}  // namespace vy
