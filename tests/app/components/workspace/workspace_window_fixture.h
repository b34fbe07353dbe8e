// The workspace window in a headless 1440 × 900 window over a real state in a private state
// folder, with a folder picker the test answers.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/components/workspace/workspace_keys.h"
#include "app/components/workspace/workspace_view.h"
#include "app/state/recording_launcher.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {

// Records where each pick starts and answers when the test says so.
class ScriptedFolderPicker final : public FolderPicker {
 public:
  OneShotReceiver<FolderPickAnswer> pick(std::optional<std::string> start_folder) override {
    starts.push_back(std::move(start_folder));
    OneShot<FolderPickAnswer> channel;
    pending.push_back(std::move(channel.sender));
    return std::move(channel.receiver);
  }
  void answer(FolderPickAnswer::Kind kind, std::string folder = {}) {
    pending.front().send(FolderPickAnswer{kind, std::move(folder)});
    pending.pop_front();
  }
  std::vector<std::optional<std::string>> starts;
  std::deque<OneShotSender<FolderPickAnswer>> pending;
};

class WorkspaceWindowTest : public ::testing::Test, protected StateFixture {
 protected:
  void SetUp() override {
    t.app().set_asset_source(make_embedded_asset_source());
    ASSERT_TRUE(bind_text_input_keys(t.app()));
    ASSERT_TRUE(register_workspace_keys(t.app()));
  }
  // Jobs still queued hold the state, and the state holds the runtime: the workers stop first, so
  // the last reference never goes on one of them.
  void TearDown() override {
    window.reset();
    runtime->shutdown();
  }

  void open(ui::Size size = {1440, 900}) {
    window = std::make_unique<ui::TestWindow>(t, size, [this](ui::Window& w, ui::App& app) {
      WorkspaceOptions options;
      options.folder_picker = picker;
      options.refresh_period = refresh_period;
      options.pick_poll_period = std::chrono::milliseconds(1);
      view = WorkspaceView::create(w, app, state, options);
      return ui::AnyView(view);
    });
    window->draw();
  }

  // Closes the window as the user would; the view goes with it.
  void close_window() {
    t.app().close_window(window->window());
    window.reset();
    view = {};
    t.run_pending();
  }

  void set_workspace(const std::filesystem::path& root) {
    state->workspace.write()->workspace_root = root;
  }
  // State changed outside the view: the refresh loop renders every view again.
  void refresh() { window->draw(); }

  template <class F>
  void with_view(F f) {
    view.update(t.app(), [&](WorkspaceView& v, ui::Context<WorkspaceView>& cx) { f(v, cx); });
    window->draw_if_needed();
  }
  const WorkspaceView& workspace() { return view.read(t.app()); }

  std::optional<ui::Bounds> bounds(const std::string& id) {
    auto e = window->find_by_id(id);
    if (!e) return std::nullopt;
    return e->bounds;
  }
  ui::Point center_of(const std::string& id) {
    auto e = window->find_by_id(id);
    EXPECT_TRUE(e) << id;
    return e ? e->center() : ui::Point{};
  }
  ui::Point center_of_text(const std::string& text) {
    auto e = window->find_by_text(text);
    EXPECT_TRUE(e) << text;
    return e ? e->center() : ui::Point{};
  }
  // The last element with the text: a dialog's "×" rather than the toolbar's close button.
  ui::Point center_of_last_text(const std::string& text) {
    auto all = window->find_all_by_text(text);
    EXPECT_FALSE(all.empty()) << text;
    return all.empty() ? ui::Point{} : all.back().center();
  }
  bool shows(const std::string& text) { return window->find_by_text(text).has_value(); }
  bool has(const std::string& id) { return window->find_by_id(id).has_value(); }
  std::string input_text(const ui::Entity<TextInput>& input) {
    return input.read(t.app()).content();
  }
  // Runs the UI thread until the pending pick's answer has been taken.
  bool settle_pick() {
    return t.run_until([&] { return !workspace().pending_pick.has_value(); });
  }

  ui::TestApp t;
  std::shared_ptr<ScriptedFolderPicker> picker = std::make_shared<ScriptedFolderPicker>();
  std::chrono::milliseconds refresh_period{150};
  ui::Entity<WorkspaceView> view;
  std::unique_ptr<ui::TestWindow> window;
};

}  // namespace vy::app::testing
