#pragma once
// What one drawing of the editor prepares before it builds any element: copies of the state
// members it shows (each taken under its own read lock, one at a time) and the values several
// regions share.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/editor/active_file_review.h"
#include "app/state/proposal.h"
#include "app/state/state_records.h"

namespace vy::app {

// A tab: the document's path and whether it has unsaved changes (its text is not copied).
struct EditorTab {
  std::string path;
  bool dirty = false;
};

struct EditorFrame {
  ThemePalette palette{};
  bool russian = false;
  std::string active_path;              // "" when no file is active
  std::vector<EditorTab> tabs;          // open documents in tab order
  bool has_active_document = false;     // an open document has the active path
  bool dirty = false;                   // the active document's flag
  std::size_t document_line_count = 1;  // 1 + line feeds of the active document's text
  // The review member as last read and the active file's review in it (null without one), both
  // shared with the view's cache until the member is written.
  std::shared_ptr<const Proposal> proposal;
  std::shared_ptr<const ActiveFileReview> review;
  std::optional<EditorCursor> cursor;  // editor_cursor as read
  LspResults lsp;                      // lsp_results as read
  // The hover text and the last action came from a request made in the active file: only then
  // are their cards drawn (they tell of a symbol of that file).
  bool lsp_texts_of_active_file = false;
  std::string language_label;
  std::string position_label;               // "Ln 3, Col 5" or "Ln -, Col -"
  std::size_t line_count = 1;               // the review's line count, else the document's
  std::optional<std::uint32_t> caret_line;  // 1-based, when the cursor is the active file's

  // The code area's height: max(21 * line_count + 28, 420) px.
  float code_area_height() const;
};

}  // namespace vy::app
