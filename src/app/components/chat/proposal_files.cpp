/*
 * Copies each proposed change into a review record, with its paths and texts unchanged and its
 * operation mapped from the core enum to the app's.
 */
#include "app/components/chat/proposal_files.h"

namespace vy::app {

// Inside vy::app the bare enum name means this namespace's own type, so the parameter must spell
// out vy:: to name the other.
FileEditOperation to_proposal_operation(vy::FileEditOperation operation) {
  switch (operation) {
    case vy::FileEditOperation::Create:
      return FileEditOperation::Create;
    case vy::FileEditOperation::Update:
      return FileEditOperation::Update;
    case vy::FileEditOperation::Delete:
      return FileEditOperation::Delete;
  }
  // Reached only by a value outside the three enumerators.
  return FileEditOperation::Update;
}

std::vector<ProposalFile> proposal_files_from_changes(
    const std::vector<ProposedFileChange>& changes) {
  std::vector<ProposalFile> files;
  files.reserve(changes.size());
  for (const ProposedFileChange& change : changes) {
    files.push_back(ProposalFile{change.path,
                                 change.original,
                                 change.proposed,
                                 {},
                                 {},
                                 to_proposal_operation(change.operation)});
  }
  return files;
}

}  // namespace vy::app
