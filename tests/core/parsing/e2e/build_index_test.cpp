// The indexer's full build over the fixture workspace ends in the graph that applying the files
// one by one gives: its parallel pass and its one link pass leave no link missing and none extra.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_index.h"
#include "core/indexer/build.h"
#include "core/indexer/default_languages.h"
#include "core/parsing/e2e/e2e_graph.h"
#include "core/runtime/runtime.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using namespace e2e;

std::vector<std::string> only_in(const std::vector<std::string>& a,
                                 const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::ranges::set_difference(a, b, std::back_inserter(out));
  return out;
}

TEST(BuildIndexOverFixture, GivesTheGraphOfApplyingEachFileInIndexingOrder) {
  test::TempWorkspace workspace{"vy-parsing-e2e-index"};
  std::filesystem::copy(fixture_dir(), workspace.root(), std::filesystem::copy_options::recursive);

  GraphIndex walked = new_graph_index(workspace.root());
  for (const std::string& key : walk(workspace.root())) {
    apply_parsed_file(walked, parse_outcome(walked.root, key), default_graph_languages());
  }

  GraphIndex built = new_graph_index(workspace.root());
  Runtime runtime(2);
  ASSERT_TRUE(build_index(runtime, built).has_value());

  auto walked_edges = described_edges(snapshot_graph_index(walked));
  auto built_edges = described_edges(snapshot_graph_index(built));
  EXPECT_EQ(only_in(walked_edges, built_edges), std::vector<std::string>{})
      << "missing after build";
  EXPECT_EQ(only_in(built_edges, walked_edges), std::vector<std::string>{}) << "extra after build";
  // The cross-file links this is about are really there.
  for (const char* edge :
       {"References: Function `list_users` in src/db.rs -> DbModel `users` in schema.sql",
        "References: Function `list_users_handler` in src/main.rs -> Function `list_users` in "
        "src/db.rs",
        "Implements: ApiEndpoint `GET /api/users` in src/main.rs -> ApiEndpoint `GET /api/users` "
        "in openapi.yaml",
        "References: UiComponent `document:index.html` in index.html -> ApiEndpoint `POST "
        "/api/users` in openapi.yaml"}) {
    EXPECT_TRUE(std::ranges::binary_search(built_edges, std::string(edge))) << edge;
  }
}

}  // namespace
}  // namespace vy
