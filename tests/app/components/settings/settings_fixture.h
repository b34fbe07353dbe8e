// The settings panel in a headless window the size of the settings modal's body (960 × 700), over
// an application state loaded from a private state folder with the real account and update jobs,
// a fake keyring, and loopback fakes of the gateway and of the update server. restart() drops the
// window and the state and loads both again from the same folder, as a new start of the program.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/settings/settings_texts.h"
#include "app/components/settings/settings_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/services/service_fixture.h"
#include "app/state/secret_loading.h"
#include "support/fake_http_server.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {

inline constexpr const char* kCatalogueJson =
    R"({"models":[{"provider":"deepseek","model":"deepseek-chat"},)"
    R"({"provider":"deepseek","model":"deepseek-reasoner"},)"
    R"({"provider":"OLLAMA","model":"llama3.1"},{"provider":"ollama","model":"qwen2"}]})";

class SettingsFixture : public ::testing::Test {
 protected:
  SettingsFixture() {
    env.set("OSTREL_STATE_DIR", state_folder().string());
    t.app().set_asset_source(make_embedded_asset_source());
    EXPECT_TRUE(bind_text_input_keys(t.app()));
    load();
  }
  ~SettingsFixture() override {
    window.reset();
    view = {};
    settle();
  }

  std::filesystem::path state_folder() const { return folder.path() / "state"; }

  void load() {
    state = load_app_state(runtime, nullptr, keyring);
    tracked = std::make_shared<TrackedServiceJobs>(make_service_jobs(test_service_job_options()));
    install_service_jobs(*state, tracked);
  }
  // A new start of the program over the same state folder (the secrets are read again).
  void restart() {
    window.reset();
    view = {};
    settle();
    state.reset();
    load();
    start_loading_secrets(state);
    settle();
  }

  // Every job has ended and every credential call has been answered.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      tracked->wait_idle();
      state->credentials->wait_until_idle();
    }
  }

  void sign_in(const std::string& token, std::optional<std::string> server = std::nullopt) {
    auto account = state->account.write();
    account->server_url = server.value_or(gateway.url());
    account->token = token;
  }

  // The panel shown in the modal (or not: the view lives on while the modal is closed).
  struct Modal {
    ui::Entity<SettingsView> view;
    bool open = true;
    ui::AnyElement render(ui::Window&, ui::Context<Modal>&) {
      ui::Div root = ui::div().id("modal-body").size_full().flex_col();
      if (open) root.child(view);
      return root;
    }
  };

  void open() {
    window = std::make_unique<ui::TestWindow>(
        t, ui::Size{960, 700}, [this](ui::Window& w, ui::App& app) {
          view = SettingsView::create(w, app, state);
          modal = app.new_entity<Modal>([&](ui::Context<Modal>&) { return Modal{view}; });
          return ui::AnyView(modal);
        });
    window->draw();
  }
  void set_modal_open(bool open) {
    modal.update(t.app(), [&](Modal& m, ui::Context<Modal>& cx) {
      m.open = open;
      cx.notify();
    });
    window->draw_if_needed();
  }

  // What the workspace window's refresh loop does: once the jobs started since the revision
  // `before` have written (and raised the UI revision), every view renders again.
  void refresh(std::uint64_t before) {
    settle();
    EXPECT_GT(state->ui_revision.load(), before) << "the jobs' writes raise the UI revision";
    window->draw();
  }

  template <class F>
  void act(F f) {
    view.update(t.app(), [&](SettingsView& v, ui::Context<SettingsView>& cx) { f(v, cx); });
    window->draw_if_needed();
  }

  bool shows(const std::string& text) { return window->find_by_text(text).has_value(); }
  std::optional<ui::ElementInfo> text_element(const std::string& text) {
    return window->find_by_text(text);
  }
  // A left press (down and up) on the text, as a user clicks it.
  void press(const std::string& text, ui::MouseButton button = ui::MouseButton::Left) {
    auto e = window->find_by_text(text);
    ASSERT_TRUE(e) << "no text " << text;
    window->click(e->center(), button);
  }
  std::string panel_text(SettingsText id, bool russian = false) {
    return std::string(settings_text(id, russian));
  }

  std::string status() const { return *state->status_text.read(); }
  const TextInput& input() { return view.read(t.app()).instruction_input.read(t.app()); }
  std::string input_text() { return input().content(); }

  std::optional<std::string> on_disk(std::string_view key) const {
    auto file = kv_read_file(state_folder() / "app-kv.json");
    if (!file) return std::nullopt;
    auto found = file->entries.find(std::string(key));
    if (found == file->entries.end()) return std::nullopt;
    return found->second;
  }
  std::string disk_text() const {
    auto text = read_whole_file(state_folder() / "app-kv.json");
    return text ? *text : std::string();
  }

  std::size_t catalogue_requests() const {
    std::size_t n = 0;
    for (const auto& r : gateway.requests()) n += r.path == "/api/models";
    return n;
  }

  TempFolder folder;
  ScopedEnv env;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2);
  std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
  test::FakeHttpServer gateway;
  std::shared_ptr<AppState> state;
  std::shared_ptr<TrackedServiceJobs> tracked;
  ui::TestApp t;
  ui::Entity<SettingsView> view;
  ui::Entity<Modal> modal;
  std::unique_ptr<ui::TestWindow> window;
};

}  // namespace vy::app::testing
