// The editor in a headless 1100 × 760 window over a state with a temporary workspace, and the
// helpers its tests drive it with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {

using namespace std::chrono_literals;

// Binary mode keeps the bytes as they are on disk, so a test can compare them exactly. A file that
// can't be opened gives an empty string, not an error.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class EditorViewTest : public ::testing::Test {
 protected:
  EditorViewTest() {
    t.app().set_asset_source(make_embedded_asset_source());
    EXPECT_TRUE(bind_text_input_keys(t.app()));
    EXPECT_TRUE(bind_code_input_keys(t.app()));
    state->workspace.write()->workspace_root = ws.root();
  }
  ~EditorViewTest() override {
    // The window goes first, while the view, state and application it was built over still exist;
    // the runtime is then shut down before the members are destroyed.
    w.reset();
    runtime->shutdown();
  }

  void add_document(const std::string& path, const std::string& text, bool dirty = false) {
    // A dirty document gets an empty saved text: ("a.txt", "x", true) has the text "x" over a
    // saved "". A clean one has the same text in both.
    state->open_documents.write()->push_back(OpenDocument{path, text, dirty ? "" : text, dirty});
  }
  void activate(const std::string& path) { *state->active_file.write() = path; }
  void set_locale(const std::string& locale) { state->provider_settings.write()->locale = locale; }
  void open(ui::Size size = {1100, 760}) {
    w = std::make_unique<ui::TestWindow>(t, size, [this](ui::Window& window, ui::App& app) {
      // The view exists only once this callback has run, so editor() needs an open() before it.
      view = EditorView::create(window, app, state);
      return ui::AnyView(view);
    });
  }
  const EditorView& editor() { return view.read(t.app()); }
  ui::ElementInfo element(const std::string& id) {
    // Drawn anew so that the lookup sees the current state. A missing id fails the test without
    // stopping it, and the caller goes on with a default element.
    w->draw();
    auto found = w->find_by_id(id);
    EXPECT_TRUE(found) << id;
    return found.value_or(ui::ElementInfo{});
  }
  void press(const std::string& id) { w->click(element(id).center()); }
  std::string status() { return *state->status_text.read(); }
  std::optional<std::string> active() { return *state->active_file.read(); }
  const OpenDocument* document(const std::string& path) {
    for (const OpenDocument& d : *state->open_documents.read()) {
      // Copied into the fixture's one slot, so the pointer shows the document as it was at this
      // call, and the next call overwrites what an earlier pointer shows.
      if (d.path == path) documents_copy = d;
    }
    return &documents_copy;
  }
  // Clicks into the code input so keys reach it.
  void focus_code() { w->click(element("editor-code-viewport").center()); }
  bool has_text(const std::string& s) {
    w->draw();
    return w->find_by_text(s).has_value();
  }
  // The painted text run that shows exactly `s`, from the last frame.
  std::optional<ui::TextPrim> painted(const std::string& s) {
    for (const ui::Primitive& primitive : w->window().scene().primitives) {
      const auto* run = std::get_if<ui::TextPrim>(&primitive);
      if (run == nullptr) continue;
      const std::string& line = run->line->text();
      // A run may end past its line: over "hello", a run 2 to 9 is cut to 2 to 5 and compares as
      // "llo". One starting at 7 is skipped below, since substr would throw.
      const std::size_t end = std::min(run->end, line.size());
      if (run->start <= end && line.substr(run->start, end - run->start) == s) return *run;
    }
    return std::nullopt;
  }
  bool wait_for(const std::function<bool()>& done) {
    return t.run_until(
        [&] {
          // Each check follows a fresh frame, so the condition may look at what is painted as well
          // as at the state.
          w->draw();
          return done();
        },
        10s);
  }

  ui::TestApp t;
  test::TempWorkspace ws{"vy-editor-view"};
  // Declared before the state, whose initializer takes it.
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2);
  std::shared_ptr<AppState> state = std::make_shared<AppState>(
      runtime, unwired_job_launcher(), std::make_shared<MemoryCredentialStore>());
  ui::Entity<EditorView> view;
  std::unique_ptr<ui::TestWindow> w;
  OpenDocument documents_copy;
  const ThemePalette& palette = theme_palette("dark");
};

}  // namespace vy::app::testing
