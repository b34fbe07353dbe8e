#include "app/main/run_app.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_review_regions.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/components/toolbar/toolbar.h"
#include "app/components/workspace/workspace_keys.h"
#include "app/components/workspace/workspace_view.h"
#include "app/main/shutdown_signals.h"
#include "app/main/test_hooks.h"
#include "app/services/folder_picker/portal_folder_picker.h"
#include "app/state/document_saves.h"
#include "app/state/secret_loading.h"
#include "ui/view.h"
#include "ui/window.h"

namespace vy::app {

namespace {

// Runs `task` once, right after the window's first frame is painted: a frame is drawn and painted
// within one paint event, and a task posted while it is drawn runs after that event.
void after_first_frame(ui::App& app, ui::Window& window, std::function<void()> task) {
  auto pending = std::make_shared<std::function<void()>>(std::move(task));
  window
      .before_frame([ui = app.executor(), pending](ui::Window&) {
        if (*pending) ui.post([run = std::exchange(*pending, nullptr)](ui::App&) { run(); });
        return false;
      })
      .detach();
}

}  // namespace

ui::WindowOptions main_window_options() {
  ui::WindowOptions options;
  options.title = "Ostrel";
  options.size = ui::Size{1440, 900};
  // Narrow screens: the window's columns give way down to their minimum widths.
  options.min_size = ui::Size{1024, 700};
  options.centered = true;
  options.frameless = true;  // the workspace window draws its own title bar
  return options;
}

std::vector<ui::FirstFrameImage> first_frame_images(ui::AssetSource& assets) {
  return {{std::string(kToolbarLogoImage), assets.load(kToolbarLogoImage)}};
}

void bind_key_maps(ui::App& app) {
  // The key maps are bound here, each exactly once and in this order, as their widgets arrive:
  //   1. bind_text_input_keys(app)       — the single-line text input
  //   2. bind_code_input_keys(app)       — the multi-line code input
  //   3. register_review_hunk_keys(app)  — hunk review in the editor
  //   4. register_workspace_keys(app)    — the workspace window and its palette
  // The tables are fixed, so a refusal is a programming error: it is logged and the others bound.
  for (vy::Status bound : {bind_text_input_keys(app), bind_code_input_keys(app),
                           register_review_hunk_keys(app), register_workspace_keys(app)}) {
    if (!bound) spdlog::error("key map not bound: {}", bound.error().message());
  }
}

void run_app(ui::App& app, std::shared_ptr<AppState> state) {
  bind_key_maps(app);
  ui::Window& window = app.open_window(main_window_options(), [state](ui::Window& w, ui::App& a) {
    WorkspaceOptions options;
    options.folder_picker = system_folder_picker();
    return ui::AnyView(WorkspaceView::create(w, a, state, std::move(options)));
  });
  spdlog::info("main window shown");
  install_test_hooks(app, window, state);
  // Only once the window is painted: the Secret Service may prompt or never answer, and the window
  // must not wait on it, nor its first frame on the loading of libsecret and gio.
  after_first_frame(app, window, [state] { start_loading_secrets(state); });
  // The thread that turns a signal into a close is not started before the first frame either (a
  // signal that comes meanwhile waits in its pipe), nor later than a second into the run, for a
  // window that is not painted.
  auto forward_signals = [&app, state, forwarding = std::make_shared<bool>(false)] {
    if (std::exchange(*forwarding, true)) return;
    // A signal closes without asking: what it throws away is in the log.
    forward_shutdown_signals(app, [state] { log_discarded_documents(*state); });
  };
  after_first_frame(app, window, forward_signals);
  app.set_timeout(std::chrono::seconds(1), [forward_signals](ui::App&) { forward_signals(); })
      .detach();
}

}  // namespace vy::app
