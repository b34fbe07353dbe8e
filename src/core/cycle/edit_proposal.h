#pragma once
// The Edit request: one model call without tools, whose whole-file edits become a reviewable
// proposal carrying each file's current text beside the proposed one. Nothing is written.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/llm/chat_records.h"
#include "core/llm/llm_provider.h"
#include "core/prompts/model_settings.h"
#include "core/prompts/structured_reply.h"
#include "core/support/result.h"
#include "core/support/shared_text.h"

namespace vy {

inline constexpr std::size_t kContextFileChars = 16000;

struct EditProposalRequest {
  std::filesystem::path workspace_root;
  std::string model;
  std::string locale;
  std::string instruction;
  std::vector<std::string> focus_files;
  std::string errors;
  ModelSettings settings;
};

struct ProposedFileChange {
  std::string path;  // as the model wrote it
  // Shared, so the review takes them without a copy (made here, off the UI thread).
  SharedText original;  // the whole current text; empty when there is no file
  SharedText proposed;  // empty for a delete
  FileEditOperation operation = FileEditOperation::Update;

  friend bool operator==(const ProposedFileChange&, const ProposedFileChange&) = default;
};

struct EditProposal {
  std::string summary;
  std::vector<ProposedFileChange> files;
  EditReply reply;

  friend bool operator==(const EditProposal&, const EditProposal&) = default;
};

using ChatOnce = std::function<Result<llm::ChatResponse>(llm::ChatRequest)>;

Result<EditProposal> request_edit_proposal_with(const EditProposalRequest& request,
                                                const ChatOnce& chat);

template <llm::LlmProvider Provider>
Result<EditProposal> request_edit_proposal(const Provider& provider,
                                           const EditProposalRequest& request,
                                           std::stop_token stop = {}) {
  return request_edit_proposal_with(
      request, [&](llm::ChatRequest chat) { return provider.chat(std::move(chat), stop); });
}

// The file's whole text through the confined read: empty when there is no file; an error naming
// the path when a file is there but is not readable UTF-8 text.
Result<std::string> read_current_text(const std::filesystem::path& root, std::string_view path);

}  // namespace vy
