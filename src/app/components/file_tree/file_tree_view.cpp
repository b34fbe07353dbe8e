/*
 * Keeps the explorer's row list and the pointer flags its drawing depends on. A drawing calls
 * refresh_rows, which goes on to rebuild_rows when the root or revision differs from the cached
 * one or the list is empty; toggle_dir rebuilds straight away. The list is replaced as a whole, so
 * a drawing that still shares the old one is not disturbed.
 */
#include "app/components/file_tree/file_tree_view.h"

#include <utility>

#include "app/components/file_tree/explorer_texts.h"
#include "app/state/document_ops.h"
#include "app/state/workspace_job_texts.h"

namespace vy::app {

ui::Entity<FileTreeView> FileTreeView::create(ui::Window&, ui::App& app,
                                              std::shared_ptr<AppState> state) {
  return app.new_entity<FileTreeView>(
      [&](ui::Context<FileTreeView>&) { return FileTreeView(std::move(state)); });
}

FileTreeView::FileTreeView(std::shared_ptr<AppState> state)
    : rows_(std::make_shared<const std::vector<FileTreeRow>>()), state_(std::move(state)) {}

void FileTreeView::rebuild_rows() {
  std::optional<std::filesystem::path> root = state_->workspace.read()->workspace_root;
  if (!root) {
    rows_ = std::make_shared<const std::vector<FileTreeRow>>();
    cached_root_.reset();
    return;
  }
  cached_root_ = path_text(*root);
  // Read before the folders are listed: if the revision rises during the listing, the cached value
  // is already behind and the next refresh rebuilds.
  cached_tree_revision_ = state_->tree_revision.load();
  auto rows = std::make_shared<std::vector<FileTreeRow>>();
  build_file_tree(*root, "", 0, expanded_dirs_, *rows);
  rows_ = std::move(rows);
}

void FileTreeView::refresh_rows() {
  std::optional<std::string> root;
  if (auto r = state_->workspace.read()->workspace_root) root = path_text(*r);
  const std::uint64_t revision = state_->tree_revision.load();
  // An empty list does not count as current, so an empty folder is listed again at each drawing.
  if (!rows_->empty() && cached_root_ == root && cached_tree_revision_ == revision) return;
  rebuild_rows();
}

void FileTreeView::toggle_dir(const std::string& path) {
  // erase returns 0 when the folder was not expanded, and only then is it inserted. Expanded
  // folders below a collapsed one stay in the set and show expanded again when it reopens.
  if (!expanded_dirs_.erase(path)) expanded_dirs_.insert(path);
  rebuild_rows();
}

void FileTreeView::open_entry(const std::string& path) {
  open_path(state_, path);
}

void FileTreeView::open_row(const FileTreeRow& row) {
  if (row.fault == NameFault::None) {
    open_entry(row.path);
    return;
  }
  const bool russian = ui_locale_is_russian(*state_);
  const ExplorerText cause = row.fault == NameFault::NotUtf8 ? ExplorerText::NameNotUtf8
                                                             : ExplorerText::NameControlCharacter;
  set_status_string(*state_, workspace_job_text(WorkspaceJobText::OpenFailed, russian, row.path,
                                                explorer_text(cause, russian)));
}

void FileTreeView::set_pointer_inside(bool inside, ui::Context<FileTreeView>& cx) {
  if (pointer_inside_ == inside) return;
  pointer_inside_ = inside;
  // A card kept for the pointer can go now that no press can meet the rows' move.
  if (!inside && shown_card_text_) cx.notify();
}

void FileTreeView::set_card_hovered(bool hovered, ui::Context<FileTreeView>& cx) {
  if (card_hovered_ == hovered) return;
  card_hovered_ = hovered;
  cx.notify();
}

}  // namespace vy::app
