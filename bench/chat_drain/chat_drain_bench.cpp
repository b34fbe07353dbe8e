// One drain tick of the chat view, its run's channel held by the benchmark:
//   - 96 text deltas into a streaming answer that holds 1 MB against one that starts empty.
//     Goal: ratio ≤ 1.5.
//   - 48 tool starts and their 48 results at the end of a 500-message conversation against a
//     5-message one. Goal: ratio ≤ 1.5.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/chat/chat_view.h"
#include "app/state/credential_store.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;

// Stands in for the code that launches runs. Each start method only opens a channel, keeps the
// sending end in `sender` and hands the receiving end to the view, so no job produces events: the
// view finds exactly what the ticks below have sent.
class HeldStarters final : public RunStarters {
 public:
  AssistantRunHandle start_assistant_run(std::shared_ptr<AppState>, std::vector<ChatMessageView>,
                                         std::string, ArchitectRequestKind) override {
    return held();
  }
  AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState>) override { return held(); }
  AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState>) override {
    return held();
  }
  std::optional<ChatRunSender> sender;

 private:
  // Each start replaces `sender`, so events go to the run started last. Until a first start it is
  // empty, and the ticks dereference it unchecked; the harness therefore sends a message while it
  // is being built.
  AssistantRunHandle held() {
    auto [tx, rx] = channel<ChatRunEvent>();
    sender = std::move(tx);
    return {std::move(rx), TaskHandle{}};
  }
};

// A view with a run in progress whose conversation holds `earlier` messages before the run's own.
struct DrainHarness {
  DrainHarness(ui::TestApp& t, std::size_t earlier, std::size_t answer_bytes) : t(t) {
    std::string dir = (std::filesystem::temp_directory_path() / "vy-chat-bench-XXXXXX").string();
    // mkdtemp rewrites the X's in place, which is why the template is held in a writable string.
    folder = ::mkdtemp(dir.data());
    ::setenv("OSTREL_STATE_DIR", folder.c_str(), 1);
    state = load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                           std::make_shared<MemoryCredentialStore>());
    state->workspace.write()->workspace_root = folder;
    for (std::size_t i = 0; i < earlier; ++i) {
      ChatMessageView m;
      // Roles alternate from User, so 5 earlier messages end with a User one.
      m.role = i % 2 == 0 ? ChatRole::User : ChatRole::Assistant;
      m.content = "message " + std::to_string(i) + " with a few words of text";
      state->chat_messages.write()->push_back(m);
    }
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{400, 600}, [&](ui::Window& w, ui::App& app) {
          ChatViewOptions options;
          options.starters = starters;
          // An hour between polls keeps the view's own timer out of the measurement, leaving
          // `drain` to take the events.
          options.poll_period = std::chrono::hours(1);
          view = ChatView::create(w, app, state, options);
          return ui::AnyView(view);
        });
    // Must follow the window, whose builder callback creates `view`.
    view.update(t.app(), [](ChatView& v, ui::Context<ChatView>& cx) {
      v.send_message("go", ArchitectRequestKind::Chat, cx);
    });
    base = std::string(answer_bytes, 'a');
    // The starting text is put straight into the last message instead of being streamed; `base`
    // stays as the record of its size.
    state->chat_messages.write()->back().content = base;
  }
  // The window goes before the folder is deleted, and the error code keeps a failed removal from
  // throwing out of a destructor.
  ~DrainHarness() {
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void drain() {
    view.update(t.app(),
                [](ChatView& v, ui::Context<ChatView>& cx) { (void)v.drain_run_events(cx); });
  }
  // One tick adds 96 × 6 = 576 bytes, so the large answer goes from 1,048,576 to 1,049,152 bytes
  // and is cut back at the start of the next tick.
  void delta_tick() {
    // Back to the answer's starting size, so every tick appends to the same amount of text.
    state->chat_messages.write()->back().content.resize(base.size());
    for (int i = 0; i < 96; ++i) (void)starters->sender->send(TextDelta{"token "});
    drain();
  }
  // Queues 96 events, as many as a delta tick, with each start directly followed by its result.
  void tool_tick() {
    for (int i = 0; i < 48; ++i) {
      (void)starters->sender->send(
          ToolCallStarted{{"read_file_excerpt", {{"path", "src/file" + std::to_string(i)}}}});
      (void)starters->sender->send(
          ToolCallFinished{{"read_file_excerpt", true, "line one\nline two", "", std::nullopt}});
    }
    drain();
  }

  // Held by reference, so the TestApp has to outlive the harness.
  ui::TestApp& t;
  std::filesystem::path folder;
  std::shared_ptr<AppState> state;
  std::shared_ptr<HeldStarters> starters = std::make_shared<HeldStarters>();
  std::string base;
  ui::Entity<ChatView> view;
  std::unique_ptr<ui::TestWindow> window;
};

void BM_DeltasInto1MBAnswerVsEmpty(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  // Both sides have 5 earlier messages, so they differ only in the answer's size.
  DrainHarness large(t, 5, vy::bench::sized<std::size_t>(1 << 20, 1 << 12));
  DrainHarness empty(t, 5, 0);
  vy::bench::time_pair(
      state, "answer_1mb", [&] { large.delta_tick(); }, "answer_empty",
      [&] { empty.delta_tick(); });
  // Only reported beside the timings; nothing here fails when the ratio is higher.
  state.counters["goal_ratio"] = 1.5;
}

void BM_ToolRowsAt500MessagesVs5(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  // Here both answers start empty and only the number of earlier messages differs.
  DrainHarness large(t, vy::bench::sized<std::size_t>(500, 50), 0);
  DrainHarness small(t, 5, 0);
  vy::bench::time_pair(
      state, "messages_500", [&] { large.tool_tick(); }, "messages_5", [&] { small.tool_tick(); });
  state.counters["goal_ratio"] = 1.5;
}

}  // namespace

BENCHMARK(BM_DeltasInto1MBAnswerVsEmpty)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_ToolRowsAt500MessagesVs5)->Unit(benchmark::kMicrosecond)->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
