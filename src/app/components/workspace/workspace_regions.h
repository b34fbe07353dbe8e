#pragma once
// The regions and layers of the workspace window, each built from the frame's snapshot.

#include "app/components/workspace/workspace_snapshot.h"
#include "app/components/workspace/workspace_view.h"
#include "ui/ui.h"

namespace vy::app {

// The card in the centre column that invites to open, create or restore a project.
ui::AnyElement project_hub(const WorkspaceSnapshot& s, ui::Context<WorkspaceView>& cx);
// The icon strip at the main row's left edge.
ui::AnyElement activity_rail(const WorkspaceSnapshot& s, ui::Context<WorkspaceView>& cx);
// The floating panel of the current project, its actions and the recent workspaces.
ui::AnyElement project_panel(const WorkspaceSnapshot& s, WorkspaceView& view,
                             ui::Context<WorkspaceView>& cx);
// The settings view in a modal card with its close control.
ui::AnyElement settings_modal(const WorkspaceSnapshot& s, WorkspaceView& view,
                              ui::Context<WorkspaceView>& cx);
ui::AnyElement create_project_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                                     ui::Context<WorkspaceView>& cx);
ui::AnyElement profile_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                              ui::Context<WorkspaceView>& cx);
ui::AnyElement chat_history_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                                   ui::Context<WorkspaceView>& cx);
ui::AnyElement model_selection_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                                      ui::Context<WorkspaceView>& cx);
// The documents with unsaved changes and "Discard", "Cancel" and "Save all"; shown while
// view.unsaved_prompt is set.
ui::AnyElement unsaved_changes_dialog(const WorkspaceSnapshot& s, WorkspaceView& view,
                                      ui::Context<WorkspaceView>& cx);

// A dialog's header row: caption, title and subtitle beside the close control.
ui::Div dialog_header(const ThemePalette& p, ui::Context<WorkspaceView>& cx,
                      std::string_view caption, std::string_view title, std::string_view subtitle,
                      float title_size, ElementHandler close);

// A dialog's body: fills the card below the header, scrolls with the view's dialog scroll handle
// (or the given one) and stacks its children.
ui::Div dialog_body(std::string id, WorkspaceView& view);
ui::Div dialog_body(std::string id, const ui::ScrollHandle& scroll);

// A dialog's footer: its buttons at the right, above a top border.
ui::Div dialog_footer(const ThemePalette& p, std::string id);

}  // namespace vy::app
