#pragma once
// The window's recurring controls, rebuilt every frame: text buttons, activity rail buttons, the
// dialogs' close control and the modal frame (backdrop and centred card). Each control runs its
// handler on a left press over it, with the view borrowed for writing, then redraws the view; a
// press after the view is gone does nothing.

#include <functional>
#include <string>

#include "app/assets/theme_palette.h"
#include "ui/ui.h"

namespace vy::app {

class WorkspaceView;

using ButtonHandler = std::function<void(WorkspaceView&, ui::Window&, ui::Context<WorkspaceView>&)>;
using ElementHandler = std::function<void(WorkspaceView&, ui::Context<WorkspaceView>&)>;

// The modal backdrop, packed RGBA.
inline constexpr std::uint32_t kModalBackdrop = 0x0f172a88;
inline constexpr float kModalMinHeight = 240;

ui::Div workspace_button(const ThemePalette& palette, ui::Context<WorkspaceView>& cx,
                         std::string label, bool primary, ButtonHandler handler);

ui::Div activity_rail_button(const ThemePalette& palette, ui::Context<WorkspaceView>& cx,
                             std::string icon_path, bool active, ElementHandler handler);

// The label as given, or "×" when it is blank (Unicode white space only).
std::string modal_header_label(std::string label);

// Shows modal_header_label(label).
ui::Div modal_header(const ThemePalette& palette, ui::Context<WorkspaceView>& cx, std::string label,
                     ElementHandler handler);

// The card's minimum width: 0.82 of its width, at least 560.
float modal_min_width(float width);

// The whole-window layer of a dialog: a backdrop whose left press runs dismiss_top_modal, and a
// centred card of a fixed height clipping the body.
ui::Div modal_frame(ui::Context<WorkspaceView>& cx, const ThemePalette& palette, float width,
                    float height, ui::AnyElement body);

// The two black shadows at 10 % under floating panels.
std::vector<ui::BoxShadow> large_drop_shadow();

}  // namespace vy::app
