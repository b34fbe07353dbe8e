#pragma once
// What choosing a palette entry does. Every action first closes the palette (and hands the focus
// back), resets the selection and then runs; failures become status texts, never errors. Opening
// or creating another workspace goes through the palette's confirm_leave (leave_confirmation.h).

#include <filesystem>
#include <memory>

#include "app/components/palette/palette_items.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class CommandPaletteView;

inline constexpr std::string_view kNewProjectName = "new-project";
inline constexpr std::string_view kNewProjectTemplate = "rust-binary";

void run_palette_action(CommandPaletteView& view, PaletteAction action,
                        ui::Context<CommandPaletteView>& cx);

// Opening the palette takes back the "Palette closed" that the status line may still show, which
// would say the opposite of what the window shows.
void forget_palette_closed_status(AppState& state);

// The job behind "Create project": "new-project" from "rust-binary" in the parent folder, then
// "Created <path>" and the new folder opens, or "Create project failed: <reason>".
void create_template_project(const std::filesystem::path& parent,
                             const std::shared_ptr<AppState>& state);

}  // namespace vy::app
