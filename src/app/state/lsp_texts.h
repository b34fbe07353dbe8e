#pragma once
// The status texts of the language-server jobs: one table of English and Russian pairs, the
// Russian one chosen when the job's flag (the UI locale exactly "ru-RU") is set. "{}" marks where
// the values go, in order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/support/text_table.h"

namespace vy::app {

enum class LspText : std::uint8_t {
  SessionStarted,
  EditApplied,
  LspUpdated,
  SyncFailed,
  SyncFailedStatus,
  NoActiveFile,
  NoLanguageServer,
  RenameTargetEmpty,
  HoverJoinFailed,
  HoverTaskFailed,
  HoverFailed,
  HoverFailedStatus,
  HoverReady,
  NoHoverInfo,
  HoverReadyStatus,
  DefinitionJoinFailed,
  DefinitionTaskFailed,
  DefinitionFailed,
  DefinitionFailedStatus,
  DefinitionNoResults,
  DefinitionNotFound,
  DefinitionFound,
  ReferencesJoinFailed,
  ReferencesTaskFailed,
  ReferencesFailed,
  ReferencesFailedStatus,
  ReferencesFound,
  ReferencesFoundStatus,
  RenameJoinFailed,
  RenameTaskFailed,
  RenameFailed,
  RenameFailedStatus,
  RenameApplied,
  RenameAppliedAction,
  RenamedAcross,
  NothingToRename,
  CodeActionsJoinFailed,
  CodeActionsTaskFailed,
  CodeActionsFailed,
  CodeActionsFailedStatus,
  CodeActionsFound,
  CodeActionsFoundStatus,
  CodeActionJoinFailed,
  CodeActionTaskFailed,
  CodeActionFailed,
  CodeActionFailedStatus,
  CodeActionApplied,
  CodeActionUpdated,
  CodeActionExecuted,
  ProblemsSummary,
  NoProblemsFound,
  EditTargetUnwritable,
  EditTargetUnreadable,
  EditTargetChangedOnDisk,
  EditTargetTyped,
  EditNotPutBack,
  EditTypedCause,
  EditFailedStatus,
};

using LspTextRow = TextRow<LspText>;

// Every row, in the order of LspText.
std::span<const LspTextRow> lsp_text_table();

std::string_view lsp_text(LspText id, bool russian);

template <typename... Args>
std::string lsp_text(LspText id, bool russian, const Args&... args) {
  return fmt::format(fmt::runtime(lsp_text(id, russian)), args...);
}

}  // namespace vy::app
