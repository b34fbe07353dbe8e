// Not a test: draws the workspace window's dialogs in a headless 1440 × 900 window and saves each
// as a PNG into the folder given, to look at (the dialogs' openers are other views).
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/assets/embedded_asset_source.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/components/workspace/workspace_keys.h"
#include "app/components/workspace/workspace_view.h"
#include "app/state/credential_store.h"
#include "ui/platform/qt/test_window.h"

using namespace vy;
using namespace vy::app;

// Returns 2 when the folder argument is missing or extra. One state and one window serve all the
// shots, so what one step puts into the state (the account message, the threads, the models) is
// still there for the later ones.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vy_workspace_window_pngs OUT_FOLDER\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // Missing parents are made too, so this one call also makes the output folder itself, which the
  // PNGs are written into.
  std::filesystem::create_directories(out / "state");
  ::setenv("OSTREL_STATE_DIR", (out / "state").c_str(), 1);
  auto state = load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                              std::make_shared<MemoryCredentialStore>());
  state->workspace.write()->workspace_root = out;
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  (void)bind_text_input_keys(t.app());
  (void)register_workspace_keys(t.app());
  ui::Entity<WorkspaceView> view;
  ui::TestWindow window(t, {1440, 900}, [&](ui::Window& w, ui::App& app) {
    view = WorkspaceView::create(w, app, state);
    return ui::AnyView(view);
  });
  // Raises one dialog's flag, takes the shot and lowers the flag again, so that no dialog shows up
  // in the next picture. The guard from write() is a temporary that ends with its statement, so
  // the lock is free again before the window draws.
  auto save = [&](RwLock<bool>& flag, const char* name) {
    *flag.write() = true;
    window.draw();
    window.draw();
    window.render();
    window.save_png((out / name).string());
    *flag.write() = false;
  };
  save(state->create_project_modal, "create.png");
  state->account.write()->message = "Authentication failed: invalid credentials";
  save(state->profile_modal, "profile.png");
  {
    ChatThread thread;
    thread.id = "chat-1";
    thread.title = "Why does the parser skip this file?";
    thread.workspace_root = path_text(out);
    thread.messages.resize(12);
    state->chat_threads.write()->push_back(thread);
    *state->active_thread_id.write() = "chat-1";
    // push_back copied the first thread, so the same object can be changed into the second one; it
    // keeps the workspace root set above.
    thread.id = "chat-2";
    thread.title = "Add a route for /api/users";
    thread.messages.resize(3);
    state->chat_threads.write()->push_back(thread);
  }
  save(state->chat_history_modal, "history.png");
  *state->allowed_models.write() = {{ProviderKind::DeepSeek, "deepseek-chat"},
                                    {ProviderKind::DeepSeek, "deepseek-reasoner"},
                                    {ProviderKind::Ollama, "llama3.1"}};
  save(state->model_picker_modal, "model.png");
  *state->project_menu_open.write() = true;
  window.draw();
  window.render();
  window.save_png((out / "project_panel.png").string());
  *state->project_menu_open.write() = false;
  state->open_documents.write()->push_back(OpenDocument{"src/main.rs", "edited", "", true});
  state->open_documents.write()->push_back(OpenDocument{"README.md", "edited", "", true});
  // This dialog is opened through the view and has no flag to lower, so save() does not fit.
  // Nothing here closes it again, which is why it comes last: it would cover any later shot.
  view.update(t.app(), [](WorkspaceView& v, ui::Context<WorkspaceView>& cx) {
    v.confirm_unsaved_changes([] {}, cx);
  });
  window.draw();
  window.render();
  window.save_png((out / "unsaved_changes.png").string());
  return 0;
}
