#pragma once
// The UI application's start: the program's key maps, then the main window with its root view.

#include <memory>
#include <vector>

#include "app/state/app_state.h"
#include "ui/app.h"
#include "ui/first_frame_work.h"
#include "ui/platform.h"

namespace vy::app {

// 1440 × 900 logical pixels, at least 1024 × 700, centred on the primary display.
ui::WindowOptions main_window_options();

// Binds the program's key maps, each once, in this order: the text input's, the code input's, the
// review hunks', the workspace's.
void bind_key_maps(ui::App& app);

// The images the main window's first frame shows (the toolbar's logo), from `assets`: they are
// decoded in the background while the program starts (ui/first_frame_work.h).
std::vector<ui::FirstFrameImage> first_frame_images(ui::AssetSource& assets);

// The start callback of the UI application: binds the key maps, opens the main window, whose root
// view is a WorkspaceView sharing `state`, and logs "main window shown"; once the window's first
// frame is painted it starts loading the secrets (secret_loading.h) and forwarding SIGINT and
// SIGTERM to the window (shutdown_signals.h; a second into the run at the latest).
void run_app(ui::App& app, std::shared_ptr<AppState> state);

}  // namespace vy::app
