#pragma once
// The editor's own texts: English and Russian pairs, the Russian one used when the UI locale is
// exactly "ru-RU". Templates hold "{}" where a value goes, filled in order by fill_text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/support/text_table.h"

namespace vy::app {

enum class EditorText : std::uint8_t {
  CodePlaceholder,
  RenamePlaceholder,
  // Action bar and rename row.
  HoverInformation,
  GoToDefinition,
  ShowReferences,
  CodeActions,
  RenameSymbol,
  ConfirmRename,
  ReloadFromDisk,
  Save,
  ApplyNewName,
  CloseRename,
  // Status texts of the editor's own operations.
  SaveFailed,
  Saved,
  ChangedOnDisk,
  OpenFileFirst,
  EnterNewName,
  // Empty state.
  EditorCaption,
  EmptyTitle,
  EmptyDescription,
  LocalEdits,
  ConflictControl,
  NoFileSelected,
  WaitingForSelection,
  // Tab strip, header and status line.
  WorkingFile,
  NoOpenTabs,
  ReviewingBadge,
  Position,
  NoPosition,
  StatusLeftReview,
  StatusRight,
  StatusRightReview,
  Dirty,
  SavedWord,
  // Info panel.
  HoverTitle,
  LastAction,
  ReferencesTitle,
  CodeActionsTitle,
  // Review header of the code area.
  KindNewFile,
  KindModified,
  KindDeleted,
  ReviewSummary,
  ReviewInProgress,
  ReviewCompleted,
  OpenFileWithChanges,
  PreviousHunk,
  NextHunk,
  JumpToNextPending,
  ExpandActiveHunk,
  CollapseActiveHunk,
  AcceptActiveHunk,
  RejectActiveHunk,
};

using EditorTextRow = TextRow<EditorText>;

// Every row, in the order of EditorText.
std::span<const EditorTextRow> editor_text_table();

std::string_view editor_text(EditorText id, bool russian);

// The template with each "{}" replaced by the next value, in order; extra "{}" stay as they are.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values);

// Why a save failed, as the writer said it ("not a regular file", "No space left on device (os
// error 28)"), in Russian when asked: the known causes reworded, the error number kept.
std::string save_failure_reason(std::string_view reason, bool russian);

}  // namespace vy::app
