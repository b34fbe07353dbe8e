#pragma once
// Our own folder dialog, for when the desktop has no folder picker: a modal layer over the whole
// window with the card look of the window's dialogs. It shows one folder at a time: a path field
// (Enter goes to the typed folder, relative to the shown one), ".." for the parent, the subfolders
// by name (a press selects, a double press or Enter opens), "Choose" and "Cancel". Up and Down in
// the path field highlight a subfolder, which Enter then opens; typing drops the highlight. Escape
// and a press on the backdrop cancel.
//
//   auto dialog = FolderDialog::create(window, app, state, "~/projects",
//       [](std::optional<std::string> folder) { /* apply it, then stop drawing the dialog */ });
//   root.child(dialog)                 // drawn above everything else while the pick runs
//
// The completion runs once, on the UI thread: the chosen folder, or nullopt for a cancel; the
// dialog ignores input afterwards. "Choose" gives the selected subfolder, else the shown folder.
// A start folder that is missing opens the home folder; a folder that cannot be read says so.
// Listings are read on the runtime's blocking pool; only the rows in view are built.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/components/folder_dialog/folder_listing.h"
#include "app/components/text_input/text_input.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class FolderDialog {
 public:
  using Completion = std::function<void(std::optional<std::string>)>;
  static constexpr float kWidth = 760;
  static constexpr float kHeight = 560;
  static constexpr float kRowHeight = 28;

  static ui::Entity<FolderDialog> create(ui::Window& window, ui::App& app,
                                         std::shared_ptr<AppState> state,
                                         std::optional<std::string> start_folder,
                                         Completion on_done);

  ui::AnyElement render(ui::Window& window, ui::Context<FolderDialog>& cx);

  // ---- What it shows ----
  const std::filesystem::path& folder() const { return folder_; }
  const std::vector<std::string>& subfolders() const { return subfolders_; }
  std::optional<std::size_t> selected() const { return selected_; }
  bool loading() const { return loading_; }
  std::optional<FolderListingProblem> problem() const { return problem_; }
  bool finished() const { return !on_done_; }
  const ui::Entity<TextInput>& path_input() const { return path_input_; }

  // ---- What its controls do ----
  void open_folder(std::filesystem::path folder, ui::Context<FolderDialog>& cx);
  void open_parent(ui::Context<FolderDialog>& cx);
  void open_selected(ui::Context<FolderDialog>& cx);
  void select(std::optional<std::size_t> row, ui::Context<FolderDialog>& cx);
  void choose(ui::Context<FolderDialog>& cx);
  void cancel(ui::Context<FolderDialog>& cx);

  FolderDialog(std::shared_ptr<AppState> state, ui::Entity<TextInput> path_input,
               ui::FocusHandle focus, Completion on_done);

 private:
  void finish(std::optional<std::string> folder, ui::Context<FolderDialog>& cx);
  void on_path_event(const TextInputEvent& event, ui::Context<FolderDialog>& cx);
  void on_key(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<FolderDialog>& cx);
  void move_selection(int step, ui::Context<FolderDialog>& cx);
  ui::AnyElement render_body(ui::Context<FolderDialog>& cx);
  ui::AnyElement render_list(ui::Context<FolderDialog>& cx);
  std::vector<ui::AnyElement> render_rows(std::size_t begin, std::size_t end,
                                          ui::Context<FolderDialog>& cx);

  std::shared_ptr<AppState> state_;
  ui::Entity<TextInput> path_input_;
  ui::FocusHandle focus_;
  ui::ScrollHandle scroll_;
  Completion on_done_;
  std::filesystem::path folder_;
  std::vector<std::string> subfolders_;
  std::optional<std::size_t> selected_;
  std::optional<FolderListingProblem> problem_;
  bool loading_ = false;
  std::uint64_t listing_generation_ = 0;
};

}  // namespace vy::app
