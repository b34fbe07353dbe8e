#pragma once
// The whole workspace window over a state of its own, in a temporary folder of its own (its state
// folder inside), with one file of the workspace written, open in the editor and active: what the
// window-level typing benchmarks type into.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/components/workspace/workspace_view.h"
#include "app/state/buffer_revisions.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "app/state/lsp_session.h"
#include "ui/platform/qt/test_window.h"

namespace vy::bench {

struct WorkspaceWindow {
  // `folder_pattern` is a mkdtemp pattern ("/tmp/…-XXXXXX").
  WorkspaceWindow(ui::TestApp& t, std::string folder_pattern, std::string file, std::string text,
                  ui::Size size)
      : test(t), path(std::move(file)) {
    root = std::filesystem::canonical(::mkdtemp(folder_pattern.data()));
    std::filesystem::create_directories(root / "state");
    ::setenv("OSTREL_STATE_DIR", (root / "state").c_str(), 1);
    state = app::load_app_state(runtime, app::unwired_job_launcher(),
                                std::make_shared<app::MemoryCredentialStore>());
    std::ofstream(root / path) << text;
    state->workspace.write()->workspace_root = root;
    state->open_documents.write()->push_back(app::opened_document(*state, path, std::move(text)));
    *state->active_file.write() = path;
    window = std::make_unique<ui::TestWindow>(t, size, [&](ui::Window& w, ui::App& a) {
      view = app::WorkspaceView::create(w, a, state);
      return ui::AnyView(view);
    });
    frame();
  }
  ~WorkspaceWindow() {
    window.reset();
    app::shutdown_lsp_clients(*state);
    runtime->shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  WorkspaceWindow(const WorkspaceWindow&) = delete;
  WorkspaceWindow& operator=(const WorkspaceWindow&) = delete;

  void frame() {
    window->draw();
    window->render();
  }

  // Each key typed ("a", "b", … in turn) and its frame painted, in ms.
  std::vector<double> timed_keys(int count) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
      test.run_pending();
      const auto start = Clock::now();
      window->type(std::string(1, static_cast<char>('a' + i % 26)));
      window->render();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
  }

  ui::TestApp& test;
  std::string path;  // the open file, relative to the root
  std::filesystem::path root;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2);
  std::shared_ptr<app::AppState> state;
  ui::Entity<app::WorkspaceView> view;
  std::unique_ptr<ui::TestWindow> window;
};

}  // namespace vy::bench
