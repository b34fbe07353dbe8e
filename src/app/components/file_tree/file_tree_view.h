#pragma once
// The explorer column of the workspace window: the workspace's folder name, the indexing progress
// while the workspace is indexed, and one scrolling list with the file tree rows, the hint shown
// without a workspace, and the recent projects.
//
//   ui::Entity<FileTreeView> explorer = FileTreeView::create(window, app, state);
//   div().w(px(256)).h_full().child(explorer)
//
// The rows are read from disk on the UI thread (file_tree_rows.h) when a drawing finds the
// workspace root or the state's tree_revision changed, or no rows, and whenever a folder is
// expanded or collapsed; the list builds only the rows in view and shares the row list with the
// drawing instead of copying it. A press on a folder row toggles it and redraws at once; a press
// on a file row starts the open-file job; a press on a recent project opens that folder (once the
// window has settled the open documents' unsaved changes).
//
// The rows never move under a pointer that may press them: the indexing card above them keeps one
// height (one line, cut with "…", the whole text shown while the pointer rests on it), and once
// indexing no longer shows, the card stays until the pointer is outside the explorer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/components/file_tree/file_tree_rows.h"
#include "app/state/app_state.h"
#include "app/state/leave_confirmation.h"
#include "ui/ui.h"

namespace vy::app {

class FileTreeView {
 public:
  static ui::Entity<FileTreeView> create(ui::Window& window, ui::App& app,
                                         std::shared_ptr<AppState> state);
  explicit FileTreeView(std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<FileTreeView>& cx);

  // Replaces the rows from the current workspace root.
  void rebuild_rows();
  // Rebuilds unless the rows are there and the root and the tree revision are those of the last
  // rebuild.
  void refresh_rows();
  // Expands or collapses the folder at the relative path, then rebuilds.
  void toggle_dir(const std::string& path);
  // Starts opening the file at the relative path; a row whose name no path can name says why in
  // the status line instead.
  void open_entry(const std::string& path);
  void open_row(const FileTreeRow& row);

  const std::vector<FileTreeRow>& rows() const { return *rows_; }
  const std::optional<std::string>& cached_root() const { return cached_root_; }
  const std::unordered_set<std::string>& expanded_dirs() const { return expanded_dirs_; }
  const ui::ScrollHandle& scroll_handle() const { return scroll_handle_; }

  // Set by the window: asks about unsaved changes before a recent project opens.
  ConfirmLeave confirm_leave;

  // The pointer came over the explorer or left it.
  void set_pointer_inside(bool inside, ui::Context<FileTreeView>& cx);
  void set_card_hovered(bool hovered, ui::Context<FileTreeView>& cx);

 private:
  std::shared_ptr<const std::vector<FileTreeRow>> rows_;
  std::optional<std::string> cached_root_;
  std::shared_ptr<AppState> state_;
  std::unordered_set<std::string> expanded_dirs_;
  ui::ScrollHandle scroll_handle_;
  std::uint64_t cached_tree_revision_ = 0;
  std::optional<std::string> shown_card_text_;
  float shown_card_fill_ = 0;
  bool pointer_inside_ = false;
  bool card_hovered_ = false;
};

}  // namespace vy::app
