#pragma once
// The main window's title bar: the drag area (logo, product badge, workspace path), back and
// forward over the file navigation history, the project picker that opens the project menu, and
// the minimise, maximise and close buttons. Every render reads what it shows from the state; the
// view keeps only whether a press on the drag area still waits for the pointer to move.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/assets/theme_palette.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

// The caption buttons' labels.
inline constexpr std::string_view kMinimizeLabel = "-";
inline constexpr std::string_view kMaximizeLabel = "\u25A1";  // □
inline constexpr std::string_view kCloseLabel = "\u00D7";     // ×
// The close button's hover colours, the same in both themes.
inline constexpr std::uint32_t kCloseHoverBackground = 0xE81123;
inline constexpr std::uint32_t kCloseHoverText = 0xFFFFFF;
// The logo's bitmap, an embedded asset.
inline constexpr std::string_view kToolbarLogoImage = "icons/app-logo.png";

class Toolbar {
 public:
  static ui::Entity<Toolbar> create(ui::Window& window, ui::App& app,
                                    std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<Toolbar>& cx);

  std::shared_ptr<AppState> state;
  // A left press on the drag area that has not started a window move yet.
  bool drag_pending = false;
};

// The project label's text: the root's last component when it is a plain name (lossy text), else
// "vy-ide".
std::string toolbar_project_name(const std::filesystem::path& root);

// The glyph, its size and the element id a caption button label gives: "-" minimises, "□"
// maximises, anything else closes.
struct WindowControlGlyph {
  std::string_view glyph;
  float size = 0;
  std::string_view id;
};
WindowControlGlyph window_control_glyph(std::string_view label);

// One 46 × 38 caption button that runs the handler on a left press.
ui::Div window_controls(const ThemePalette& palette, std::string_view label, bool is_close,
                        std::function<void(ui::Window&)> on_press);

}  // namespace vy::app
