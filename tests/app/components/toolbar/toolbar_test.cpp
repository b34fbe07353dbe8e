// The toolbar in a headless window over a real state: texts per locale and workspace, the status
// dot, the navigation buttons over real stacks, the project picker, the caption buttons and the
// window drag through the framework's window seam.
#include <gtest/gtest.h>

#include <memory>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/input_window.h"
#include "app/components/toolbar/toolbar.h"
#include "app/state/recording_launcher.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

using testing::close_to;
using testing::StateFixture;

// Drives a live Toolbar entity in a headless window 1200 by 38 and checks what it paints and what
// it writes back. The usual path is to write shared state through its locks, redraw with
// refresh(), find elements by id or text, then compare pixels, styles or state after simulated
// mouse input. Input goes to coordinates taken from the drawn layout, so changed state has to be
// redrawn before it is looked up. The two plain table tests need no window and call the project
// name and caption glyph helpers directly.
class ToolbarTest : public ::testing::Test, protected StateFixture {
 protected:
  // The first draw happens here, so a test that changes no state can look up and click elements
  // straight away.
  void SetUp() override {
    t.app().set_asset_source(make_embedded_asset_source());
    window = std::make_unique<ui::TestWindow>(t, ui::Size{1200, 38},
                                              [this](ui::Window& w, ui::App& app) {
                                                // The entity is kept in the fixture as well as
                                                // handed to the window, which lets view() read
                                                // toolbar fields that no element shows.
                                                toolbar = Toolbar::create(w, app, state);
                                                return ui::AnyView(toolbar);
                                              });
    window->draw();
  }

  // Tests write straight into the state's locks, so they ask for the new frame themselves.
  void refresh() { window->draw(); }
  // A missing id records a failure and gives a default point, so the test runs on instead of
  // reading an empty optional.
  ui::Point center(const std::string& id) {
    auto e = window->find_by_id(id);
    EXPECT_TRUE(e) << id;
    return e ? e->center() : ui::Point{};
  }
  // The colour just inside the element's top-left corner, past its border and rounding.
  ui::Rgba inner_pixel(const std::string& id) {
    auto e = window->find_by_id(id);
    EXPECT_TRUE(e) << id;
    if (!e) return {};
    // Rendering right before the pixel read puts the effect of an earlier mouse_move, such as a
    // hover background, into the picture.
    window->render();
    // The sum is truncated to a whole pixel: a left edge at 10.5 samples column 14.
    return window->pixel(static_cast<int>(e->bounds.left() + 4),
                         static_cast<int>(e->bounds.top() + 4));
  }
  // Some pixel of the element has the colour (a small circle is antialiased all over).
  bool paints(const std::string& id, ui::Rgba colour) {
    auto e = window->find_by_id(id);
    EXPECT_TRUE(e) << id;
    if (!e) return false;
    window->render();
    const ui::Bounds& b = e->bounds;
    // Both loops include the far edge: a top of 14 and a height of 8 scan rows 14 to 22, nine in
    // all, so a fractional edge is not missed.
    for (int y = static_cast<int>(b.top()); y <= b.top() + b.size.height; ++y) {
      for (int x = static_cast<int>(b.left()); x <= b.left() + b.size.width; ++x) {
        if (close_to(window->pixel(x, y), colour, 0.02f)) return true;
      }
    }
    return false;
  }
  // Reads the colour from the element's text style, not from pixels, so glyph antialiasing cannot
  // blur the comparison.
  ui::Rgba text_colour(const std::string& text) {
    auto e = window->find_by_text(text);
    EXPECT_TRUE(e) << text;
    return e ? e->text_style.color : ui::Rgba{};
  }
  bool shows(const std::string& text) { return window->find_by_text(text).has_value(); }
  const Toolbar& view() { return toolbar.read(t.app()); }

  // Tests that compare with p count on the state starting in the dark theme; the light theme test
  // fetches its own palette.
  const ThemePalette& p = theme_palette("dark");
  // Declared before toolbar and window because members are destroyed in reverse order, and both of
  // them depend on this app.
  ui::TestApp t;
  ui::Entity<Toolbar> toolbar;
  std::unique_ptr<ui::TestWindow> window;
};

TEST(ToolbarProjectName, IsTheLastPlainComponent) {
  // A trailing slash or "." is skipped, and a root without a usable last name, such as "/" or
  // "/work/..", falls back to "vy-ide". A backslash is an ordinary character here, and the invalid
  // UTF-8 byte 0xFF comes out as U+FFFD.
  const std::pair<const char*, const char*> cases[] = {
      {"/work/shop", "shop"}, {"/work/shop/", "shop"},     {"/work/shop/.", "shop"},
      {"/", "vy-ide"},        {"/work/..", "vy-ide"},      {"shop", "shop"},
      {"/a/b\\c", "b\\c"},    {"/a/\xff", "\xEF\xBF\xBD"},
  };
  for (const auto& [root, name] : cases) EXPECT_EQ(toolbar_project_name(root), name) << root;
}

TEST(WindowControlGlyph, LabelsChooseGlyphSizeAndRegion) {
  struct Case {
    const char* label;
    const char* glyph;
    float size;
    const char* id;
  };
  // The whole label has to match: "--" is not taken for "-". Whatever is not one of the first two
  // labels, the empty one included, becomes the close button.
  const Case cases[] = {
      {"-", "\u2013", 16, "window-minimize"},   {"\u25A1", "\u25A1", 12, "window-maximize"},
      {"\u00D7", "\u00D7", 15, "window-close"}, {"x", "\u00D7", 15, "window-close"},
      {"--", "\u00D7", 15, "window-close"},     {"", "\u00D7", 15, "window-close"},
  };
  for (const Case& c : cases) {
    const WindowControlGlyph g = window_control_glyph(c.label);
    EXPECT_EQ(g.glyph, c.glyph) << c.label;
    EXPECT_EQ(g.size, c.size) << c.label;
    EXPECT_EQ(g.id, c.id) << c.label;
  }
}

TEST_F(ToolbarTest, TextsAndDotFollowLocaleAndWorkspace) {
  struct Case {
    const char* locale;
    std::optional<std::filesystem::path> root;
    const char* label;
    const char* badge;
    bool open;
  };
  // Only the exact text "ru-RU" selects Russian. An open root replaces both translated texts, and
  // "/" counts as open although it has no name: the label falls back while the badge shows the
  // path and the dot turns to the success colour.
  const Case cases[] = {
      {"en", std::nullopt, "Choose project", "No workspace", false},
      {"ru-RU", std::nullopt, "Выбери проект", "Проект не открыт", false},
      {"ru", std::nullopt, "Choose project", "No workspace", false},
      {"RU-ru", std::nullopt, "Choose project", "No workspace", false},
      {"en", "/work/shop", "shop", "/work/shop", true},
      {"ru-RU", "/work/shop", "shop", "/work/shop", true},
      {"en", "/", "vy-ide", "/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    state->provider_settings.write()->locale = c.locale;
    state->workspace.write()->workspace_root = c.root;
    refresh();
    EXPECT_TRUE(shows(c.label));
    EXPECT_TRUE(shows(c.badge));
    EXPECT_TRUE(shows("OSTREL"));
    EXPECT_TRUE(paints("toolbar-status-dot", ui::rgb(c.open ? p.success : p.text_muted)));
  }
}

TEST_F(ToolbarTest, BackDisabledForwardEnabledOverRealStacks) {
  // Both paths are open documents, so the step forward lands on a file that is already open.
  for (const char* path : {"src/a.rs", "src/b.rs"}) {
    OpenDocument document;
    document.path = path;
    state->open_documents.write()->push_back(document);
  }
  *state->active_file.write() = "src/a.rs";
  *state->nav_forward.write() = {"src/b.rs"};
  refresh();
  // With an empty back stack and one forward entry, the arrow colours alone tell the disabled
  // button from the enabled one.
  EXPECT_TRUE(close_to(text_colour("\u2039"), ui::rgb(p.text_muted)));
  EXPECT_TRUE(close_to(text_colour("\u203A"), ui::rgb(p.text)));

  window->mouse_move(center("toolbar-back"));
  EXPECT_TRUE(close_to(inner_pixel("toolbar-back"), ui::rgb(p.bg_raised))) << "no hover change";
  EXPECT_EQ(window->cursor(), ui::Cursor::Arrow);
  // A press on the disabled button must leave both stacks as they were.
  window->click(center("toolbar-back"));
  EXPECT_TRUE(state->nav_back.read()->empty());
  EXPECT_EQ(*state->nav_forward.read(), std::vector<std::string>{"src/b.rs"});

  window->mouse_move(center("toolbar-forward"));
  EXPECT_TRUE(close_to(inner_pixel("toolbar-forward"), ui::rgb(p.bg_selected)));
  EXPECT_EQ(window->cursor(), ui::Cursor::PointingHand);
  auto forward = window->find_by_id("toolbar-forward");
  // The assertion guards the two reads of the optional hover style below.
  ASSERT_TRUE(forward && forward->style.hover);
  EXPECT_EQ(forward->style.hover->text_color, ui::rgb(p.accent));
  EXPECT_EQ(forward->style.hover->border_color, ui::rgb(p.border_strong));

  // One step forward turns active a, back [], forward [b] into active b, back [a], forward [].
  window->click(center("toolbar-forward"));
  EXPECT_EQ(*state->active_file.read(), "src/b.rs");
  EXPECT_EQ(*state->nav_back.read(), std::vector<std::string>{"src/a.rs"});
  EXPECT_TRUE(state->nav_forward.read()->empty());
  // The redraw shows both buttons flipped.
  EXPECT_TRUE(close_to(text_colour("\u2039"), ui::rgb(p.text)));
  EXPECT_TRUE(close_to(text_colour("\u203A"), ui::rgb(p.text_muted)));
}

TEST_F(ToolbarTest, ThePickerFlipsTheProjectMenuWithOrWithoutAWorkspace) {
  // Two presses per pass bring the flag back to false, so the second pass starts closed too, now
  // with a workspace.
  for (bool workspace : {false, true}) {
    if (workspace) state->workspace.write()->workspace_root = "/work/shop";
    refresh();
    window->click(center("toolbar-project-picker"));
    EXPECT_TRUE(*state->project_menu_open.read()) << workspace;
    window->click(center("toolbar-project-picker"));
    EXPECT_FALSE(*state->project_menu_open.read()) << workspace;
  }
}

TEST_F(ToolbarTest, CaptionButtonsGlyphsAndHover) {
  struct Case {
    const char* id;
    const char* glyph;
    float size;
    std::uint32_t colour;
    std::uint32_t hover_background;
    std::uint32_t hover_text;
  };
  const Case cases[] = {
      {"window-minimize", "\u2013", 16, p.text_secondary, p.bg_selected, p.text},
      {"window-maximize", "\u25A1", 12, p.text_secondary, p.bg_selected, p.text},
      {"window-close", "\u00D7", 15, p.danger, kCloseHoverBackground, kCloseHoverText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto glyph = window->find_by_text(c.glyph);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->text_style.font_px(16), c.size);
    EXPECT_EQ(glyph->text_style.weight, 500);
    EXPECT_TRUE(close_to(glyph->text_style.color, ui::rgb(c.colour)));
    auto box = window->find_by_id(c.id);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->bounds.size.width, 46);
    EXPECT_EQ(box->bounds.size.height, 38);
    // The resting colour has to be read before the pointer arrives; moving on to the next button
    // takes the hover off this one.
    EXPECT_TRUE(close_to(inner_pixel(c.id), ui::rgb(p.bg_panel)));
    window->mouse_move(box->center());
    EXPECT_TRUE(close_to(inner_pixel(c.id), ui::rgb(c.hover_background)));
    ASSERT_TRUE(box->style.hover);
    EXPECT_EQ(box->style.hover->text_color, ui::rgb(c.hover_text));
  }
}

TEST_F(ToolbarTest, MinimiseAndMaximiseGoThroughTheWindow) {
  window->click(center("window-minimize"));
  window->click(center("window-maximize"));
  EXPECT_EQ(window->window_manager_calls().minimizes, 1);
  EXPECT_EQ(window->window_manager_calls().maximize_toggles, 1);
  // Presses on the caption buttons must not count as the start of a window drag.
  EXPECT_EQ(window->window_manager_calls().moves, 0);
}

TEST_F(ToolbarTest, OnlyAPressFollowedByAMoveStartsOneWindowMove) {
  const ui::Point drag = center("toolbar-workspace");
  const ui::Point elsewhere = center("toolbar-project-picker");
  window->mouse_down(drag);
  EXPECT_TRUE(view().drag_pending);
  window->mouse_up(drag);
  EXPECT_FALSE(view().drag_pending);
  // No button is held in this move, so it must not revive the press that was already released.
  window->mouse_move({drag.x + 3, drag.y});
  EXPECT_EQ(window->window_manager_calls().moves, 0) << "press and release move nothing";

  window->mouse_down(drag);
  window->mouse_move({drag.x + 2, drag.y}, true);
  // The first held move has used up the pending press, so this second one adds no further call.
  window->mouse_move({drag.x + 6, drag.y}, true);
  window->mouse_up({drag.x + 6, drag.y});
  EXPECT_EQ(window->window_manager_calls().moves, 1) << "one press, one move";
  EXPECT_FALSE(view().drag_pending);

  // Released elsewhere: the next pass over the drag area, button up, moves nothing.
  window->mouse_down(drag);
  window->mouse_up(elsewhere);
  // The flag is checked only after this move: a press whose release happened over another element
  // must not survive the pointer's return.
  window->mouse_move(drag);
  EXPECT_EQ(window->window_manager_calls().moves, 1);
  EXPECT_FALSE(view().drag_pending);
}

TEST_F(ToolbarTest, TheLightThemeUsesTheLightMembers) {
  *state->theme_mode.write() = "light";
  refresh();
  const ThemePalette& light = theme_palette("light");
  EXPECT_TRUE(close_to(inner_pixel("window-close"), ui::rgb(light.bg_panel)));
  window->mouse_move(center("window-close"));
  // The close button's hover background is the same constant in both themes, unlike its resting
  // background.
  EXPECT_TRUE(close_to(inner_pixel("window-close"), ui::rgb(kCloseHoverBackground)));
  EXPECT_TRUE(paints("toolbar-status-dot", ui::rgb(light.text_muted)));
}

}  // namespace
}  // namespace vy::app
