#pragma once
// The status texts of the workspace open, reindex and file open/reload jobs: one table of English
// and Russian pairs, the Russian one chosen when the job's flag (the UI locale exactly "ru-RU" when
// it was started) is set. "{}" marks where the values go, in order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/support/text_table.h"

namespace vy::app {

enum class WorkspaceJobText : std::uint8_t {
  LspIdle,
  Indexing,
  IndexingProgress,
  IndexFailed,
  Indexed,
  ReindexFailed,
  Reindexed,
  OpenFailed,
  OpenedPreview,
  OpenedKeptUnsaved,
  Opened,
  ReloadFailed,
  Reloaded,
  RestoredInterruptedApply,
  KeptLaterChanges,
  PutBackCutSave,
  DamagedCutSaveRecord,
  WorkspaceFolderGone,
  RolledBackCutAutoFix,
};

using WorkspaceJobTextRow = TextRow<WorkspaceJobText>;

// Every row, in the order of WorkspaceJobText.
std::span<const WorkspaceJobTextRow> workspace_job_text_table();

std::string_view workspace_job_text(WorkspaceJobText id, bool russian);

template <typename... Args>
std::string workspace_job_text(WorkspaceJobText id, bool russian, const Args&... args) {
  return fmt::format(fmt::runtime(workspace_job_text(id, russian)), args...);
}

}  // namespace vy::app
