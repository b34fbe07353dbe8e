/*
 * Gathers what a background job needs from AppState into values, spawns the job and returns its
 * event receiver with its task handle. The three starters share one path: open a channel, copy the
 * settings, account, root or proposal they need, then move the copies and the sender into the
 * task's lambda. A job therefore works on the state as it was at the start, and later changes to
 * the settings or the review do not reach it. The write turns are the exception: they stay shared
 * with the application.
 */
#include "app/llm_bridge/assistant_runs.h"

#include <algorithm>

#include "app/llm_bridge/apply_job.h"
#include "app/llm_bridge/cycle_job.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace {

struct AccountCopy {
  std::string server_url;
  std::string token;
};

// One read guard covers both strings, so the URL and the token come from the same moment.
AccountCopy copy_account(const AppState& state) {
  auto account = state.account.read();
  return {account->server_url, account->token};
}

// The application's write turns, for a job that outlives this call: they keep the state alive.
std::shared_ptr<WriteTurns> write_turns_of(const std::shared_ptr<AppState>& state) {
  // The aliasing constructor: the pointer leads to document_writes, while the reference count is
  // that of the whole AppState.
  return {state, &state->document_writes};
}

// The temporary read guard lasts until the return value has been built, so the path is copied
// while it is still held.
std::optional<std::filesystem::path> copy_workspace_root(const AppState& state) {
  return state.workspace.read()->workspace_root;
}

// An ordered list of distinct paths. add() does not enforce the limit; take() cuts the list to it,
// so 5 open documents and 10 other files with problems make 15 entries, of which the last 3 are
// dropped.
class FocusFiles {
 public:
  void add(const std::string& path) {
    // A repeated path keeps its first place, which ranks it by the most important source that
    // named it.
    if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  }
  bool full() const { return paths_.size() >= kFocusFileLimit; }
  std::vector<std::string> take() {
    if (paths_.size() > kFocusFileLimit) paths_.resize(kFocusFileLimit);
    // Moves the list out, so this must be the last call on the object.
    return std::move(paths_);
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace

std::vector<std::string> agent_focus_files(const AppState& state) {
  FocusFiles files;
  if (auto active = *state.active_file.read()) files.add(*active);
  for (const OpenDocument& document : *state.open_documents.read()) files.add(document.path);
  for (const Problem& problem : state.problems.read()->problems) {
    // A problem with a blank path points to no file and would only use up a place.
    if (!trim_white_space(problem.file_path).empty()) files.add(problem.file_path);
  }
  const auto graph = state.graph_snapshot.read();
  for (const GraphNode& node : graph->nodes) {
    // The graph comes last and may be long, so the walk stops once the limit is reached; with 12
    // paths already found, no node is added.
    if (files.full()) break;
    if (node.kind.tag == NodeKindTag::File) files.add(node.kind.text);
  }
  return files.take();
}

std::string problems_digest(const AppState& state) {
  const auto problems = state.problems.read();
  if (problems->problems.empty()) return problems->summary;
  std::string digest;
  const std::size_t count = std::min(problems->problems.size(), kDigestProblemLimit);
  for (std::size_t i = 0; i < count; ++i) {
    const Problem& problem = problems->problems[i];
    if (i > 0) digest += '\n';
    digest += problem.file_path + ":" + std::to_string(problem.line + 1) + ":" +
              std::to_string(problem.column + 1) + " " + problem.message;
  }
  return digest;
}

AssistantRunHandle start_assistant_run(std::shared_ptr<AppState> state,
                                       std::vector<ChatMessageView> history,
                                       std::string instruction, ArchitectRequestKind kind) {
  auto [sender, receiver] = channel<ChatRunEvent>();
  ArchitectRequest request;
  // The reads below are separate, so the settings, the graph and the problems need not belong to
  // one instant.
  request.settings = *state->provider_settings.read();
  const AccountCopy account = copy_account(*state);
  request.server_url = account.server_url;
  request.token = account.token;
  request.graph = *state->graph_snapshot.read();
  request.workspace_root = copy_workspace_root(*state);
  request.history = std::move(history);
  request.instruction = std::move(instruction);
  request.focus_files = agent_focus_files(*state);
  request.problems_digest = problems_digest(*state);
  request.kind = kind;
  request.events = std::move(sender);
  request.write_turns = write_turns_of(state);
  // The lambda is mutable because it moves its captured request onward, so its body can run only
  // once.
  TaskHandle task = state->runtime->spawn(
      "assistant-run", [request = std::move(request)](std::stop_token stop) mutable {
        run_architect_request(std::move(request), stop);
      });
  return {std::move(receiver), std::move(task)};
}

AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState> state) {
  auto [sender, receiver] = channel<ChatRunEvent>();
  Proposal proposal = *state->review.read();
  auto root = copy_workspace_root(*state);
  // The runtime is captured as well, because apply_accepted_changes spawns the staged write on it
  // as a second, blocking task.
  TaskHandle task = state->runtime->spawn(
      "apply-proposal",
      [proposal = std::move(proposal), root = std::move(root), sender = std::move(sender),
       runtime = state->runtime, turns = write_turns_of(state)](std::stop_token stop) mutable {
        apply_accepted_changes(std::move(proposal), std::move(root), std::move(sender), runtime,
                               stop, std::move(turns));
      });
  return {std::move(receiver), std::move(task)};
}

AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState> state) {
  auto [sender, receiver] = channel<ChatRunEvent>();
  CycleJobRequest request;
  // Unlike the plain apply, this job also takes the settings and the account, since
  // run_cycle_request has to choose a provider.
  request.settings = *state->provider_settings.read();
  const AccountCopy account = copy_account(*state);
  request.server_url = account.server_url;
  request.token = account.token;
  request.proposal = *state->review.read();
  request.workspace_root = copy_workspace_root(*state);
  request.events = std::move(sender);
  request.write_turns = write_turns_of(state);
  TaskHandle task = state->runtime->spawn(
      "apply-auto-heal", [request = std::move(request)](std::stop_token stop) mutable {
        run_cycle_request(std::move(request), stop);
      });
  return {std::move(receiver), std::move(task)};
}

}  // namespace vy::app
