#pragma once
// The change proposal under review (member review of the application state): the model's summary
// and, per file, the text before and after, with the user's hunk decisions.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/support/shared_text.h"

namespace vy::app {

// Owned by the tool layer's file edits: what an edit does to its file.
enum class FileEditOperation : std::uint8_t { Create = 0, Update = 1, Delete = 2 };

struct ProposalFile {
  std::string path;  // workspace-relative, compared byte for byte
  // Shared, never changed: a copy of the proposal (a frame's, a job's) copies no file text, and
  // the diff store knows the pair by identity.
  SharedText original;
  SharedText proposed;
  std::set<std::uint64_t> rejected_hunks;
  std::set<std::uint64_t> reviewed_hunks;
  FileEditOperation operation = FileEditOperation::Update;
  friend bool operator==(const ProposalFile&, const ProposalFile&) = default;
};

struct ProposalCommandResult {
  std::string label;
  bool failed = false;
  friend bool operator==(const ProposalCommandResult&, const ProposalCommandResult&) = default;
};

// A record without files and without an outcome counts as no proposal.
struct Proposal {
  std::string request;
  std::string summary;
  std::vector<ProposalFile> files;
  std::string apply_status;
  std::vector<ProposalCommandResult> command_results;
  std::optional<std::string> selected_file;
  std::optional<std::string> outcome;
  bool applying = false;
  friend bool operator==(const Proposal&, const Proposal&) = default;
};

}  // namespace vy::app
