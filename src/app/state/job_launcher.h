#pragma once
// The seam through which state operations start the background jobs of other subsystems (the
// workspace open and reindex jobs, the git-branch lookup, the file open and reload jobs and the
// language-server close). Each request carries the workspace generation it was made in, so a job
// can fence its writes, and everything else the job needs; the job gets its own reference to the
// state.
//
// The application installs the launcher of the real jobs; tests install a recording one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/graph/graph_index.h"
#include "core/runtime/task.h"

namespace vy::app {

struct AppState;

struct OpenWorkspaceJob {
  std::filesystem::path root;
  std::uint64_t generation = 0;
  bool russian = false;
};

struct ReindexWorkspaceJob {
  std::shared_ptr<GraphIndex> index;
  std::uint64_t generation = 0;  // the job drops its writes when the workspace changed meanwhile
  bool russian = false;
};

struct GitBranchJob {
  std::filesystem::path root;
  std::uint64_t generation = 0;  // the answer is dropped when the workspace changed meanwhile
};

struct OpenFileJob {
  std::string path;                // workspace-relative, as the caller gave it
  std::filesystem::path absolute;  // the root joined with it
  std::uint64_t generation = 0;
  bool russian = false;
  // The position asked for by open_file_at: the job leaves the cursor there instead of at 0:0.
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  // The column is a language server's (UTF-16 units): converted on the opened text's line.
  bool utf16_column = false;
};

struct ReloadFileJob {
  std::filesystem::path absolute;
  std::string path;
  std::uint64_t generation = 0;
  bool russian = false;
};

struct LspCloseJob {
  std::string path;
  std::uint64_t generation = 0;
};

class JobLauncher {
 public:
  virtual ~JobLauncher() = default;

  virtual TaskHandle open_workspace(std::shared_ptr<AppState> state, OpenWorkspaceJob job) = 0;
  virtual TaskHandle reindex_workspace(std::shared_ptr<AppState> state,
                                       ReindexWorkspaceJob job) = 0;
  virtual TaskHandle current_git_branch(std::shared_ptr<AppState> state, GitBranchJob job) = 0;
  virtual TaskHandle open_file(std::shared_ptr<AppState> state, OpenFileJob job) = 0;
  virtual TaskHandle reload_file_from_disk(std::shared_ptr<AppState> state, ReloadFileJob job) = 0;
  virtual TaskHandle lsp_did_close(std::shared_ptr<AppState> state, LspCloseJob job) = 0;
};

// The launcher until the owning subsystems plug in their jobs: every request is logged as not
// available in this build and nothing runs (the returned handle refers to no job).
std::shared_ptr<JobLauncher> unwired_job_launcher();

// What a stand-in gives for a job this build does not have: a warning naming it, and no task.
TaskHandle unavailable_job(const char* job);

}  // namespace vy::app
