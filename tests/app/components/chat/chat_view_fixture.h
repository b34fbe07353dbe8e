// A chat view in a headless window over a real state with an open temporary workspace, whose runs
// start on channels the test holds: the test sends the events and ticks the view.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/chat/chat_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/recording_launcher.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {

// Hands out channels: the receiver to the view, the sender kept for the test.
class HeldRunStarters final : public RunStarters {
 public:
  struct Start {
    std::string what;  // "assistant", "apply" or "auto-fix"
    std::vector<ChatMessageView> history;
    std::string instruction;
    ArchitectRequestKind kind = ArchitectRequestKind::Chat;
  };

  AssistantRunHandle start_assistant_run(std::shared_ptr<AppState>,
                                         std::vector<ChatMessageView> history,
                                         std::string instruction,
                                         ArchitectRequestKind kind) override {
    return held({"assistant", std::move(history), std::move(instruction), kind});
  }
  AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState>) override {
    return held({"apply", {}, {}, {}});
  }
  AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState>) override {
    return held({"auto-fix", {}, {}, {}});
  }

  std::vector<Start> starts;
  std::optional<ChatRunSender> sender;

 private:
  AssistantRunHandle held(Start start) {
    starts.push_back(std::move(start));
    auto [tx, rx] = channel<ChatRunEvent>();
    sender = std::move(tx);
    return {std::move(rx), TaskHandle{}};
  }
};

class ChatViewTest : public ::testing::Test, protected StateFixture {
 protected:
  void SetUp() override {
    t.app().set_asset_source(make_embedded_asset_source());
    ASSERT_TRUE(bind_text_input_keys(t.app()));
    state->workspace.write()->workspace_root = ws.root();
    window = std::make_unique<ui::TestWindow>(t, ui::Size{400, 600},
                                              [this](ui::Window& w, ui::App& app) {
                                                ChatViewOptions options;
                                                options.starters = starters;
                                                options.clock = &clock;
                                                // The test ticks the view itself.
                                                options.poll_period = std::chrono::hours(1);
                                                view = ChatView::create(w, app, state, options);
                                                return ui::AnyView(view);
                                              });
  }

  // The jobs the test started (a thread's save on a worker) end here, while the state folder
  // and the logger are still there.
  void TearDown() override { runtime->shutdown(); }

  template <class F>
  decltype(auto) with_view(F f) {
    return view.update(t.app(), [&](ChatView& v, ui::Context<ChatView>& cx) { return f(v, cx); });
  }
  const ChatView& chat() { return view.read(t.app()); }
  bool drain() {
    return with_view([](ChatView& v, ui::Context<ChatView>& cx) { return v.drain_run_events(cx); });
  }
  void tick() {
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.run_poll_loop(cx); });
  }
  void send(std::string text, ArchitectRequestKind kind = ArchitectRequestKind::Chat) {
    with_view([&](ChatView& v, ui::Context<ChatView>& cx) { v.send_message(text, kind, cx); });
  }
  void stop() {
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.stop_run(cx); });
  }
  void event(ChatRunEvent e) { ASSERT_TRUE(starters->sender->send(std::move(e))); }
  // Drops the test's sending end: the run's channel breaks once it is drained.
  void hang_up() { starters->sender.reset(); }
  void set_input(std::string text) {
    chat().input.update(t.app(), [&](TextInput& in, ui::Context<TextInput>& icx) {
      in.set_text(std::move(text), icx);
    });
  }
  std::string input_text() { return chat().input.read(t.app()).content(); }
  void set_russian() { state->provider_settings.write()->locale = "ru-RU"; }

  std::vector<ChatMessageView> messages() { return *state->chat_messages.read(); }
  std::string status() { return *state->status_text.read(); }
  std::size_t saved_threads() { return state->chat_threads.read()->size(); }
  Proposal proposal() { return *state->review.read(); }

  test::TempWorkspace ws{"vy-chat"};
  ManualClock clock;
  std::shared_ptr<HeldRunStarters> starters = std::make_shared<HeldRunStarters>();
  ui::TestApp t;
  ui::Entity<ChatView> view;
  std::unique_ptr<ui::TestWindow> window;
};

}  // namespace vy::app::testing
