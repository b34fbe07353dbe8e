// Frames of the workspace window at 1440 × 900 (every view rendered again, as the refresh loop
// does, then laid out and painted), over a state with 40 saved threads of 200 messages each and an
// app-kv.json of over 1 MB, against a state with neither. The frame copies only what it draws, so
// the saved data must not cost it. Goal: ratio ≤ 1.2.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/workspace/workspace_view.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/credential_store.h"
#include "app/state/kv_store.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;

// One window over its own temporary state folder, seeded with the given amount of saved data, so
// two instances differ only in that data.
struct WindowHarness {
  WindowHarness(ui::TestApp& t, std::size_t threads, std::size_t messages, std::size_t kv_bytes) {
    // mkdtemp replaces the six X's in place, so the template must be a writable string; state_dir
    // then copies the finished path.
    std::string dir = (std::filesystem::temp_directory_path() / "vy-ws-bench-XXXXXX").string();
    state_dir = ::mkdtemp(dir.data());
    ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
    state = load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                           std::make_shared<MemoryCredentialStore>());
    const std::string root = (state_dir / "ws").string();
    std::filesystem::create_directories(root);
    {
      // This write guard ends with the block, so it is released before persist_chat_threads is
      // handed the state.
      auto list = state->chat_threads.write();
      for (std::size_t i = 0; i < threads; ++i) {
        ChatThread thread;
        thread.id = "chat-" + std::to_string(i);
        thread.title = "Thread " + std::to_string(i);
        thread.workspace_root = root;
        thread.updated_at_ms = i;
        for (std::size_t m = 0; m < messages; ++m) {
          ChatMessageView message;
          // Even messages come from the user, odd ones from the assistant; message 0 is 9 + 200 =
          // 209 characters long.
          message.role = m % 2 ? ChatRole::Assistant : ChatRole::User;
          message.content = "message " + std::to_string(m) + std::string(200, 'x');
          thread.messages.push_back(std::move(message));
        }
        list->push_back(std::move(thread));
      }
    }
    persist_chat_threads(*state);
    // With 0 bytes no filler key is written, which keeps the empty case free of it.
    if (kv_bytes > 0) {
      (void)kv_set(*state->kv.write(), "bench.filler", std::string(kv_bytes, 'f'));
    }
    state->workspace.write()->workspace_root = root;
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{1440, 900}, [&](ui::Window& w, ui::App& app) {
          view = WorkspaceView::create(w, app, state);
          return ui::AnyView(view);
        });
    // One frame is drawn here so that first-frame work stays out of the timed ones.
    frame();
  }
  ~WindowHarness() {
    // The window goes first, while the state it draws from and the folder still exist; the other
    // members outlive this body.
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(state_dir, ignored);
  }
  void frame() {
    window->draw();
    window->render();
  }
  // On failure the error_code overload returns the largest uintmax_t instead of throwing, so a
  // missing file shows up as a huge kv_bytes counter.
  std::uintmax_t kv_file_size() const {
    std::error_code ignored;
    return std::filesystem::file_size(state_dir / "app-kv.json", ignored);
  }

  std::filesystem::path state_dir;
  std::shared_ptr<AppState> state;
  ui::Entity<WorkspaceView> view;
  std::unique_ptr<ui::TestWindow> window;
};

void BM_FrameWithSavedThreadsAndLargeStoreVsEmpty(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  WindowHarness loaded(t, 40, vy::bench::sized<std::size_t>(200, 4),
                       vy::bench::sized<std::size_t>(1 << 20, 1024));
  // Zero threads skip the seeding loop, yet this window has the same size, view and workspace
  // setup as the loaded one.
  WindowHarness empty(t, 0, 0, 0);
  vy::bench::time_pair(
      state, "loaded", [&] { loaded.frame(); }, "empty", [&] { empty.frame(); });
  state.counters["kv_bytes"] = static_cast<double>(loaded.kv_file_size());
  // The goal is only reported beside the timings; nothing here compares the measured ratio with
  // it.
  state.counters["goal_ratio"] = 1.2;
}

}  // namespace

BENCHMARK(BM_FrameWithSavedThreadsAndLargeStoreVsEmpty)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
