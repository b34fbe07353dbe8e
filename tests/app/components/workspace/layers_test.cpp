// The floating layers: modal frame sizes and presses, the order in which a backdrop press closes
// them, the close control's label, and the palette keys.
#include <gtest/gtest.h>

#include "app/components/workspace/workspace_elements.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

// Opens the floating layers by setting their flags in AppState or by keys and rail buttons, then
// checks which flags a press or Escape clears. flags() lists them from the top layer down, so in
// the expected tables the true values disappear from the left, one for each press. The point {6,
// 6} stands for the backdrop, being outside the cards. Flags set before open() are in the first
// frame; those set later need a refresh().
class Layers : public WorkspaceWindowTest {
 protected:
  void set(RwLock<bool>& flag) { *flag.write() = true; }
  // The layer flags, top-most as drawn first.
  std::vector<bool> flags() {
    return {*state->chat_history_modal.read(), *state->model_picker_modal.read(),
            *state->profile_modal.read(),      *state->create_project_modal.read(),
            *state->open_project_modal.read(), *state->settings_visible.read(),
            *state->palette_open.read()};
  }
};

TEST_F(Layers, ModalCardsKeepTheirWidthHeightAndMinimumWidth) {
  struct Case {
    // A pointer to member lets one loop switch a different layer on and off in the same state.
    RwLock<bool> AppState::*flag;
    float width, height, min_width;
  };
  // The minimum is 82% of the width but not below 560: 980 gives 803.6 and 820 gives 672.4, while
  // 620 would give 508.4 and is raised to 560.
  const Case cases[] = {
      {&AppState::palette_open, 980, 620, 803.6f},
      {&AppState::settings_visible, 960, 700, 787.2f},
      {&AppState::create_project_modal, 820, 520, 672.4f},
      {&AppState::chat_history_modal, 560, 620, 560},
      {&AppState::model_picker_modal, 620, 620, 560},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    *((*state).*c.flag).write() = true;
    // The case before left the window at 400 × 300, so the full size is set again before
    // measuring.
    window->resize({1440, 900});
    refresh();
    // These layers share the id "modal-card", so only one may be open while it is measured; the
    // flag is cleared at the end of each round for that reason.
    auto card = bounds("modal-card");
    ASSERT_TRUE(card);
    EXPECT_FLOAT_EQ(card->size.width, c.width);
    EXPECT_FLOAT_EQ(card->size.height, c.height);
    // The card is centred: a width of 980 leaves (1440 - 980) / 2 = 230 on its left.
    EXPECT_FLOAT_EQ(card->left(), (1440 - c.width) / 2);
    // A narrow window shrinks the card to its minimum width only; a short one keeps its height.
    window->resize({400, 300});
    refresh();
    // Read again after the redraw, as the bounds held so far describe the card in the wide window.
    card = bounds("modal-card");
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->size.width, c.min_width, 0.01);
    EXPECT_FLOAT_EQ(card->size.height, c.height);
    *((*state).*c.flag).write() = false;
  }
  EXPECT_NEAR(modal_min_width(980), 803.6, 1e-4);
  EXPECT_FLOAT_EQ(modal_min_width(560), 560);
  EXPECT_FLOAT_EQ(modal_min_width(620), 560);
}

TEST_F(Layers, OnlyALeftPressOutsideTheCardDismisses) {
  set(state->palette_open);
  open();
  auto card = bounds("modal-card");
  ASSERT_TRUE(card);
  window->click({card->left() + 4, card->top() + 4});
  EXPECT_TRUE(*state->palette_open.read()) << "a press inside the card";
  window->click({6, 6}, ui::MouseButton::Right);
  EXPECT_TRUE(*state->palette_open.read()) << "a right press";
  // The container's padding lets the press through to the backdrop.
  window->click({6, 6});
  EXPECT_FALSE(*state->palette_open.read());
  EXPECT_FALSE(has("modal-card"));
}

TEST_F(Layers, ABackdropPressClosesTheTopMostLayerAsDrawn) {
  open();
  // history, model, profile, create, open, settings, palette
  set(state->palette_open);
  set(state->settings_visible);
  set(state->open_project_modal);
  set(state->create_project_modal);
  set(state->profile_modal);
  set(state->model_picker_modal);
  refresh();
  // The history was not set, so the first press already takes the model picker. Each row differs
  // from the one before in a single flag: one press must never close two layers.
  const std::vector<std::vector<bool>> after = {
      {false, false, true, true, true, true, true},
      {false, false, false, true, true, true, true},
      {false, false, false, false, true, true, true},
      {false, false, false, false, false, true, true},
      {false, false, false, false, false, false, true},
      {false, false, false, false, false, false, false},
  };
  for (const std::vector<bool>& expected : after) {
    window->click({6, 6});
    EXPECT_EQ(flags(), expected);
  }
  // Counted once all layers are closed, so the comparison covers just the one press that has
  // nothing to close.
  const std::uint64_t frames = window->window().frame_count();
  window->click({6, 6});
  EXPECT_EQ(window->window().frame_count(), frames) << "nothing open: no redraw";
}

TEST_F(Layers, EscapeClosesTheTopMostLayerAsDrawn) {
  open();
  set(state->palette_open);
  set(state->settings_visible);
  set(state->create_project_modal);
  set(state->profile_modal);
  set(state->chat_history_modal);
  refresh();
  // history, model, profile, create, open, settings, palette
  const std::vector<std::vector<bool>> after = {
      {false, false, true, true, false, true, true},
      {false, false, false, true, false, true, true},
      {false, false, false, false, false, true, true},
      {false, false, false, false, false, false, true},
      {false, false, false, false, false, false, false},
  };
  // The open-project flag is not set in this test and its column stays false: Escape has to step
  // from the create dialog straight to the settings.
  for (const std::vector<bool>& expected : after) {
    window->key("escape");
    EXPECT_EQ(flags(), expected);
  }
}

// Opened by their rail buttons, with the keyboard in one of their fields, Settings and the profile
// dialog close on Escape too.
TEST_F(Layers, EscapeClosesSettingsAndTheProfileDialogOpenedFromTheRail) {
  struct Case {
    const char* button;
    RwLock<bool> AppState::*flag;
    const char* field;  // the id of one of its fields, or none
  };
  for (ui::Size size : {ui::Size{1024, 700}, ui::Size{1920, 1080}}) {
    open(size);
    for (const Case& c :
         {Case{"activity-rail-button-4", &AppState::settings_visible, nullptr},
          Case{"activity-rail-button-3", &AppState::profile_modal, "email-field"}}) {
      SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(size.width));
      window->click(center_of(c.button));
      ASSERT_TRUE(*((*state).*c.flag).read());
      // A press on the dialog's first field puts the keyboard there.
      if (c.field) {
        window->click(center_of(c.field));
        window->type("x");
      }
      // Settings gets the key with no field pressed, the profile dialog with the keyboard in its
      // email field, so both ways for Escape to arrive are covered.
      window->key("escape");
      EXPECT_FALSE(*((*state).*c.flag).read());
      EXPECT_FALSE(has("modal-card"));
    }
    // The next size opens a window of its own on the same state, in which both flags are false
    // again by now.
    close_window();
  }
}

TEST_F(Layers, TheAssistantDialogsCloseTogetherBeforeThePalette) {
  set(state->palette_open);
  set(state->chat_history_modal);
  open();
  window->click({6, 6});
  EXPECT_FALSE(*state->chat_history_modal.read());
  EXPECT_FALSE(*state->model_picker_modal.read());
  EXPECT_TRUE(*state->palette_open.read());
}

TEST_F(Layers, TheCloseControlShowsTheMultiplicationSignForABlankLabel) {
  set(state->settings_visible);
  open();
  EXPECT_TRUE(shows("×"));
  window->click(center_of_last_text("×"));
  EXPECT_FALSE(*state->settings_visible.read());
  // A label that is empty or only whitespace becomes the sign; any other comes back as it is, its
  // outer spaces included.
  EXPECT_EQ(modal_header_label(""), "×");
  EXPECT_EQ(modal_header_label(" \t\n"), "×");
  EXPECT_EQ(modal_header_label(" a "), " a ");
}

TEST_F(Layers, LaterLayersPaintOverEarlierOnes) {
  set(state->palette_open);
  set(state->chat_history_modal);
  open();
  window->render();
  const ThemePalette& p = theme_palette("dark");
  // The history card (560 wide) is opaque; the palette card beside it lies under the history's
  // translucent backdrop.
  const ui::Rgba on_top = window->pixel(720, 700);
  // With x 720 as the centre, this point is 420 to its left: beyond the history card's half width
  // of 280, but within the palette card's 490.
  const ui::Rgba covered = window->pixel(300, 700);
  EXPECT_NEAR(on_top.r, ui::rgb(p.bg).r, 2.f / 255);
  EXPECT_NEAR(on_top.b, ui::rgb(p.bg).b, 2.f / 255);
  // The difference must exceed 4/255, twice the tolerance allowed above, so rounding alone can't
  // pass for the backdrop's tint.
  EXPECT_GT(std::abs(covered.b - ui::rgb(p.bg).b), 4.f / 255);
  // A press there lands on the history's backdrop, not on the palette's card.
  window->click({300, 700});
  EXPECT_FALSE(*state->chat_history_modal.read());
  EXPECT_TRUE(*state->palette_open.read());
}

TEST_F(Layers, PaletteKeys) {
  open();
  EXPECT_TRUE(window->key("ctrl-p"));
  EXPECT_TRUE(*state->palette_open.read());
  EXPECT_TRUE(has("palette-slot"));
  EXPECT_TRUE(window->key("ctrl-p"));
  EXPECT_FALSE(*state->palette_open.read());
  EXPECT_TRUE(window->key("super-p"));
  EXPECT_TRUE(*state->palette_open.read());
  set(state->settings_visible);
  refresh();
  // Settings is drawn above the palette, yet the palette goes first: it was opened by its key and
  // its query line takes the Escape. With both opened by flags alone, as in
  // EscapeClosesTheTopMostLayerAsDrawn, settings closes first.
  window->key("escape");
  EXPECT_FALSE(*state->palette_open.read());
  EXPECT_TRUE(*state->settings_visible.read()) << "escape closes only the palette";
  window->key("escape");
  EXPECT_FALSE(*state->settings_visible.read()) << "then the settings under it";
  const std::uint64_t frames = window->window().frame_count();
  window->key("escape");
  EXPECT_EQ(window->window().frame_count(), frames) << "nothing open: nothing to redraw";
}

TEST_F(Layers, OpeningThePaletteTakesBackThePaletteClosedStatusOnly) {
  open();
  for (const char* locale : {"en", "ru-RU"}) {
    SCOPED_TRACE(locale);
    // Changed with no refresh(): the status written at the next dismissal must already be in this
    // language, and opening the palette must recognise it in either one.
    state->provider_settings.write()->locale = locale;
    EXPECT_TRUE(window->key("ctrl-p"));
    EXPECT_TRUE(window->key("escape"));  // the query line's dismissal
    EXPECT_FALSE(*state->palette_open.read());
    EXPECT_EQ(*state->status_text.read(),
              std::string(locale) == "en" ? "Palette closed" : "Палитра закрыта");
    EXPECT_TRUE(window->key("ctrl-p"));
    EXPECT_TRUE(*state->palette_open.read());
    EXPECT_EQ(*state->status_text.read(), "");
    EXPECT_TRUE(window->key("ctrl-p"));
  }
  // Any other message has to outlive the opening; clearing the status each time would lose it.
  set_status(*state, "Saved a.txt");
  EXPECT_TRUE(window->key("ctrl-p"));
  EXPECT_EQ(*state->status_text.read(), "Saved a.txt");
}

TEST_F(Layers, EscapeInADialogInputClosesThatDialogAndKeepsItsText) {
  set(state->create_project_modal);
  set(state->palette_open);
  open();
  // The press puts the keyboard in the dialog's field, so Escape starts from there and must not
  // reach the palette underneath.
  window->click(center_of("project-name-box"));
  window->type("demo");
  window->key("escape");
  EXPECT_FALSE(*state->create_project_modal.read());
  EXPECT_TRUE(*state->palette_open.read());
  // The input belongs to the workspace view and outlives the dialog's frame, so the typed name is
  // still there after closing.
  EXPECT_EQ(input_text(workspace().project_name_input), "demo");
}

}  // namespace
}  // namespace vy::app
