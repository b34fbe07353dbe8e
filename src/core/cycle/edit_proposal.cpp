/*
 * Asks the model once for whole-file edits and pairs each with the file's present text for
 * comparison. The root is resolved first, then the prompt is built from the focus files and sent,
 * and each edit's path is checked before its file is read. One refused path gives up the whole
 * proposal.
 */
#include "core/cycle/edit_proposal.h"

#include <system_error>

#include "core/cycle/model_paths.h"
#include "core/fs_context/context_files.h"
#include "core/fs_context/path_confinement.h"
#include "core/prompts/architect_prompts.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

Result<std::string> read_current_text(const std::filesystem::path& root, std::string_view path) {
  auto target = confine_read_path(root, path);
  if (!target) return std::unexpected(std::move(target.error()));
  std::error_code error;
  if (!std::filesystem::exists(*target, error)) return std::string();
  // Something that exists but is no regular file, such as a directory, is an error and not an
  // empty text.
  if (!std::filesystem::is_regular_file(*target, error)) {
    return fail("not a regular file: " + std::string(path));
  }
  auto bytes = read_regular_file(*target);
  if (!bytes || !is_valid_utf8(*bytes)) {
    return fail("cannot read the current text of " + std::string(path));
  }
  return std::move(*bytes);
}

Result<EditProposal> request_edit_proposal_with(const EditProposalRequest& request,
                                                const ChatOnce& chat) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(request.workspace_root, error);
  if (error) return fail(error.message());
  llm::ChatRequest prompt = build_edit_prompt(
      request.instruction, request.locale, request.model,
      collect_file_context(root, request.focus_files, kContextFileChars), request.errors);
  apply_model_settings(prompt, request.settings);
  // The answer is let go once read: a proposal of a large file holds its text a few times over
  // as it is, and the whole answer twice more would double that.
  Result<EditReply> reply = [&]() -> Result<EditReply> {
    auto response = chat(std::move(prompt));
    if (!response) return std::unexpected(std::move(response.error()));
    return parse_edit_response(response->content, response->raw.value());
  }();
  if (!reply) return std::unexpected(std::move(reply.error()));
  // The summary is copied, not moved, because the whole reply is stored in the proposal at the
  // end.
  EditProposal proposal{reply->wire.summary, {}, {}};
  for (const FileEdit& edit : reply->wire.edits) {
    if (auto target = check_model_write_path(root, edit.path); !target) {
      return std::unexpected(std::move(target.error()));
    }
    std::string original;
    // An update or delete needs the present text, so a failed read ends the request; a create goes
    // on with an empty original.
    if (auto current = read_current_text(root, edit.path)) {
      original = std::move(*current);
    } else if (edit.operation != FileEditOperation::Create) {
      return std::unexpected(std::move(current.error()));
    }
    SharedText proposed =
        edit.operation == FileEditOperation::Delete ? SharedText() : SharedText(edit.contents);
    proposal.files.push_back({edit.path, std::move(original), std::move(proposed), edit.operation});
  }
  // Moved only after the loop, which still reads the edits out of the reply.
  proposal.reply = std::move(*reply);
  return proposal;
}

}  // namespace vy
