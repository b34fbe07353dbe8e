// The profile dialog's states, tabs, Logout and the password that never outlives the dialog.
#include <gtest/gtest.h>

#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

// Sets the account state by hand, draws the profile dialog and checks its texts, fields and boxes;
// clicks and keys then show what the dialog writes back. SetUp raises the modal flag before a test
// opens the window, so the first drawing already contains the dialog. State written after opening
// is drawn by a refresh, so that call comes before texts or positions are looked up.
class ProfileDialog : public WorkspaceWindowTest {
 protected:
  void SetUp() override {
    WorkspaceWindowTest::SetUp();
    *state->profile_modal.write() = true;
  }
};

TEST_F(ProfileDialog, WhatTheCardShowsFollowsTheSession) {
  struct Case {
    const char* token;
    std::uint8_t mode;
    bool busy;
    std::optional<AuthUser> user;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
  };
  // A token of spaces counts as a guest, so Logout stays hidden. With a token but no user the card
  // shows the validating line and a dash; once the user is set, the e-mail and role appear and the
  // validating line goes.
  const Case cases[] = {
      {"",
       kDialogLogin,
       false,
       std::nullopt,
       {"Guest · Login", "Email", "Password"},
       {"Invite code", "Logout"}},
      {"  ",
       kDialogRegister,
       false,
       std::nullopt,
       {"Guest · Register", "Invite code", "Register"},
       {"Logout"}},
      {"", kDialogLogin, true, std::nullopt, {"Working..."}, {"Logout"}},
      {"", kDialogProfile, false, std::nullopt, {"Guest · Account"}, {"Invite code", "Working..."}},
      {"tok",
       kDialogProfile,
       false,
       std::nullopt,
       {"Authenticated · Account", "Validating profile...", "-", "Logout"},
       {"Password"}},
      {"tok",
       kDialogProfile,
       false,
       AuthUser{"u1", "me@example.com", "admin"},
       {"me@example.com", "admin", "EMAIL", "ROLE"},
       {"Validating profile..."}},
  };
  open();
  for (const Case& c : cases) {
    {
      // The block ends the write handle before refresh reads the same account to draw it.
      auto account = state->account.write();
      account->token = c.token;
      account->dialog_mode = c.mode;
      account->busy = c.busy;
      account->user = c.user;
    }
    refresh();
    for (const char* text : c.shown) EXPECT_TRUE(shows(text)) << c.token << "|" << text;
    for (const char* text : c.hidden) EXPECT_FALSE(shows(text)) << c.token << "|" << text;
  }
}

TEST_F(ProfileDialog, TabsSwitchTheModeAndKeepTheMessageAndTheInviteCode) {
  state->account.write()->message = "Authentication failed: bad password";
  open();
  window->click(center_of_text("Register"));
  EXPECT_EQ(state->account.read()->dialog_mode, kDialogRegister);
  ASSERT_TRUE(has("invite-code-field"));
  window->click(center_of("invite-code-field"));
  window->type("INV-1");
  window->click(center_of_text("Login"));
  EXPECT_EQ(state->account.read()->dialog_mode, kDialogLogin);
  EXPECT_FALSE(has("invite-code-field"));
  // The mode change takes the field out of the window but leaves its input entity, so the text
  // typed in register mode is still there.
  EXPECT_EQ(input_text(workspace().invite_code_input), "INV-1");
  EXPECT_TRUE(shows("Authentication failed: bad password"));
  // The message sits below the form.
  EXPECT_GT(bounds("profile-message")->top(), bounds("profile-form-footer")->top());
}

TEST_F(ProfileDialog, ClosingClearsThePasswordOnly) {
  open();
  window->click(center_of("email-field"));
  window->type("me@example.com");
  window->click(center_of("password-field"));
  window->type("secret");
  window->key("escape");
  EXPECT_FALSE(*state->profile_modal.read());
  EXPECT_EQ(input_text(workspace().password_input), "");
  EXPECT_EQ(input_text(workspace().email_input), "me@example.com");
  // Escape was the first way out; the close mark and a click near the window's corner, outside the
  // card, are the other two. The previous way lowered the flag, so it is raised again first.
  for (bool by_backdrop : {false, true}) {
    *state->profile_modal.write() = true;
    refresh();
    window->click(center_of("password-field"));
    window->type("secret");
    window->click(by_backdrop ? ui::Point{6, 6} : center_of_last_text("×"));
    EXPECT_FALSE(*state->profile_modal.read());
    EXPECT_EQ(input_text(workspace().password_input), "");
  }
}

// No wait stands between the click and the checks, so the token must be gone and the dialog closed
// by the time click returns.
TEST_F(ProfileDialog, LogoutSignsOutAndCloses) {
  state->account.write()->token = "tok";
  state->account.write()->user = AuthUser{"u1", "me@example.com", "admin"};
  open();
  window->click(center_of_text("Logout"));
  EXPECT_FALSE(*state->profile_modal.read());
  EXPECT_EQ(state->account.read()->token, "");
}

// Only a part of the card is translated: OSTREL IDE, Email and Invite code read the same in ru-RU,
// while the title, the password label and the button change.
TEST_F(ProfileDialog, RussianKeepsTheFixedWords) {
  state->provider_settings.write()->locale = "ru-RU";
  state->account.write()->dialog_mode = kDialogRegister;
  open();
  for (const char* text : {"OSTREL IDE", "Профиль", "Гость · Регистрация", "Email", "Пароль",
                           "Invite code", "Зарегистрироваться"}) {
    EXPECT_TRUE(shows(text)) << text;
  }
}

// What a server says is input: an error with line breaks, control characters, direction controls
// or 10 kB without a space stands on one line inside its red box, direction and invisible
// characters drawn visibly, and the whole text in a tip while the pointer rests on it.
TEST_F(ProfileDialog, AServersErrorStandsOnOneLineInsideItsBox) {
  struct Case {
    const char* name;
    std::string message;
    std::string shown_part;  // a part of the drawn text
  };
  // The shown part has the code point in place of the character: the bell must read ⟨U+0007⟩, and
  // a newline ⟨U+000A⟩ instead of breaking the line.
  const std::vector<Case> cases = {
      {"line breaks and a bell", "line1\nline2\u0007", "line1⟨U+000A⟩line2⟨U+0007⟩"},
      {"right-to-left override", "\u202Eevil", "⟨U+202E⟩evil"},
      {"zero-width space", "a\u200Bb", "a⟨U+200B⟩b"},
      {"10 kB without a space", std::string(10'000, 'w'), "wwwwwwwwww"},
  };
  for (ui::Size size : {ui::Size{1024, 700}, ui::Size{1920, 1080}}) {
    open(size);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width));
      state->account.write()->message = c.message;
      refresh();
      const auto box = window->find_by_id("profile-message");
      ASSERT_TRUE(box);
      std::optional<ui::ElementInfo> shown;
      // The drawn text may be longer than the part looked for, so all texts are searched and the
      // one containing it is then looked up by its whole content.
      for (const std::string& t : window->all_texts()) {
        if (t.find(c.shown_part) != std::string::npos) shown = window->find_by_text(t);
      }
      ASSERT_TRUE(shown) << "drawn visibly";
      EXPECT_LE(shown->bounds.size.height, 24) << "one line";
      EXPECT_LE(box->bounds.size.height, 40) << "the box keeps one line's height";
      const auto card = window->find_by_id("profile-card");
      ASSERT_TRUE(card);
      EXPECT_LE(box->bounds.right(), card->bounds.right() + 0.5f) << "inside the card";
      window->mouse_move(box->center());
      const auto tip = window->find_by_id("profile-message-tip");
      ASSERT_TRUE(tip) << "the whole text as the tip";
      // Takes the pointer off the box, so the next case has to raise its own tip.
      window->mouse_move({2, 2});
    }
    close_window();
  }
}

}  // namespace
}  // namespace vy::app
