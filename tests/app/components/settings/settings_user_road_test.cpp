// The settings panel over a restart: what the user chose in the panel is loaded again from the
// same state folder, the restarted panel draws in that palette and language, and the automatic
// update check at the start follows the saved switch.

#include <gtest/gtest.h>

#include <string>

#include "app/assets/theme_palette.h"
#include "app/components/input_window.h"
#include "app/components/settings/settings_fixture.h"
#include "app/state/account_ops.h"
#include "app/state/update_ops.h"

namespace vy::app {
namespace {

using test::ScriptedAnswer;

class SettingsUserRoad : public testing::SettingsFixture {
 protected:
  SettingsUserRoad() {
    gateway.answer("GET", "/api/models", ScriptedAnswer::json(200, testing::kCatalogueJson));
  }
  // Signed in the way a sign-in leaves it: the token in the keyring, the server in app-kv.json.
  void signed_in() {
    sign_in("tok-road");
    persist_account_credentials(*state);
    settle();
  }
};

TEST_F(SettingsUserRoad, ChoicesSurviveARestartOnTheSameStateFolder) {
  signed_in();
  auto before = state->ui_revision.load();
  open();
  refresh(before);
  press("Ollama");
  press("qwen2");
  press(panel_text(SettingsText::TabInterface));
  press("Light");
  press("Русский");
  press(panel_text(SettingsText::AutoCheckOn, true));

  restart();
  ASSERT_EQ(state->account.read()->token, "tok-road") << "the secrets were read again";
  before = state->ui_revision.load();
  open();
  refresh(before);
  EXPECT_EQ(*state->theme_mode.read(), "light");
  const ProviderSettings settings = *state->provider_settings.read();
  EXPECT_EQ(settings.locale, "ru-RU");
  EXPECT_EQ(settings.kind, ProviderKind::Ollama);
  EXPECT_EQ(settings.model, "qwen2");
  EXPECT_FALSE(state->update_state.read()->settings.auto_check);

  EXPECT_TRUE(shows("Настройки IDE"));
  EXPECT_TRUE(shows("ПРОВАЙДЕРЫ"));
  EXPECT_EQ(text_element("qwen2")->text_style.color, ui::rgb(kLightPalette.accent));
  window->render();
  EXPECT_TRUE(testing::close_to(window->pixel(4, 400), ui::rgb(kLightPalette.bg_sidebar)));
  press(panel_text(SettingsText::TabInterface, true));
  EXPECT_TRUE(shows("Автопроверка выключена"));
  EXPECT_EQ(text_element("Светлая")->text_style.color, ui::rgb(kLightPalette.accent));
}

TEST_F(SettingsUserRoad, TheStartChecksForUpdatesOnlyWithAutoCheckOn) {
  for (const bool auto_check : {true, false}) {
    SCOPED_TRACE(auto_check);
    test::FakeHttpServer updates;
    updates.answer_any(ScriptedAnswer::whole(204, ""));
    state->update_state.write()->settings.server_url = updates.url();
    open();
    press(panel_text(SettingsText::TabInterface));
    // Each press saves the switch and the server; two presses end where they began.
    auto switch_on = [&] { return state->update_state.read()->settings.auto_check; };
    press(switch_on() ? "Auto-check on" : "Auto-check off");
    if (switch_on() != auto_check) press(switch_on() ? "Auto-check on" : "Auto-check off");
    ASSERT_EQ(on_disk(keys::kUpdateAutoCheck), auto_check ? "true" : "false");

    restart();
    state->update_state.write()->updater_supported = true;
    open();
    auto_check_updates_once(state);  // what the workspace window does when it is built
    settle();
    EXPECT_EQ(updates.request_count(), auto_check ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vy::app
