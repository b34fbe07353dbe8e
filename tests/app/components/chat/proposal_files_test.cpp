// Proposed file changes as review files.

#include "app/components/chat/proposal_files.h"

#include <gtest/gtest.h>

namespace vy::app {
namespace {

// Checks that proposed changes become review files one for one and in the same order, with path,
// both texts and operation carried over and the two fields between them left empty. An empty list
// of changes gives no files.
TEST(ProposalFiles, KeepOrderTextsAndOperation) {
  const std::vector<ProposedFileChange> changes = {
      {"new.txt", "", "hello\n", vy::FileEditOperation::Create},
      {"src/a.rs", "old\n", "new\n", vy::FileEditOperation::Update},
      {"gone.txt", "bye\n", "", vy::FileEditOperation::Delete},
  };
  const std::vector<ProposalFile> expected = {
      {"new.txt", "", "hello\n", {}, {}, FileEditOperation::Create},
      {"src/a.rs", "old\n", "new\n", {}, {}, FileEditOperation::Update},
      {"gone.txt", "bye\n", "", {}, {}, FileEditOperation::Delete},
  };
  EXPECT_EQ(proposal_files_from_changes(changes), expected);
  EXPECT_TRUE(proposal_files_from_changes({}).empty());
}

}  // namespace
}  // namespace vy::app
