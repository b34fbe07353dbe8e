// The status bar in a headless window over a real state: one table from members to the texts and
// colour slots it shows, the indexing fill's width and colours and the danger colour by pixels;
// the label rules as tables of their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/assets/theme_palette.h"
#include "app/components/input_window.h"
#include "app/components/status_bar/status_bar.h"
#include "app/components/status_bar/status_labels.h"
#include "app/state/recording_launcher.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

using testing::close_to;
using testing::StateFixture;

// The expected colours are read from this palette. No test here changes the theme, so the checks
// hold only while a fresh state draws the bar in dark.
const ThemePalette& dark() {
  return theme_palette("dark");
}

// Only the path varies between problems. The message is a filler that no check reads.
Problem problem_in(std::string file) {
  Problem p;
  p.file_path = std::move(file);
  p.message = "m";
  return p;
}

// Builds a bar over the state that StateFixture holds. Members are destroyed in reverse order, so
// window goes before bar and t, which it was built from, and the base's state goes last.
class StatusBarTest : public ::testing::Test, protected StateFixture {
 protected:
  // GoogleTest calls this before each test, and the table test calls it again by hand for each
  // case. It replaces both window and bar, so an element found in the old window must not be used
  // afterwards.
  void SetUp() override {
    window = std::make_unique<ui::TestWindow>(t, ui::Size{1400, 20},
                                              [this](ui::Window& w, ui::App& app) {
                                                // The create callback keeps the entity in bar and
                                                // hands the window a view of the same one.
                                                bar = StatusBar::create(w, app, state);
                                                return ui::AnyView(bar);
                                              });
    window->draw();
  }
  // Whether some pixel inside the text's box is close to the colour (antialiased glyphs).
  bool painted_in(const std::string& text, ui::Rgba colour) {
    // Looks the text up in the last drawn tree, so a state change needs a draw() before this is
    // called.
    auto e = window->find_by_text(text);
    // A text that is not in the window gives false, just like a text in another colour. A negative
    // check therefore says something only beside a positive one for the same text.
    if (!e) return false;
    window->render();
    // The start is cut down to a whole pixel and the end is compared as a float, so pixels partly
    // covered at either edge are scanned too. A top of 4.5 with a height of 12 scans rows 4 to 16.
    for (int y = static_cast<int>(e->bounds.top()); y < e->bounds.top() + e->bounds.size.height;
         ++y) {
      for (int x = static_cast<int>(e->bounds.left()); x < e->bounds.left() + e->bounds.size.width;
           ++x) {
        // One match is enough. Glyph edges blend with the background, so most of the box may be
        // far from the text's colour.
        if (close_to(window->pixel(x, y), colour, 0.06f)) return true;
      }
    }
    return false;
  }

  ui::TestApp t;
  ui::Entity<StatusBar> bar;
  std::unique_ptr<ui::TestWindow> window;
};

struct Shown {
  std::string text;
  // Names a field of the palette rather than a colour, so the table states which slot is used and
  // the value is looked up when the case is checked.
  std::uint32_t ThemePalette::*slot;
};

// One row of the table: set changes a fresh state, then shown and hidden are checked against the
// next draw. Texts in neither list are not checked, so a row names only what its members affect.
struct BarCase {
  const char* name;
  std::function<void(AppState&)> set;
  std::vector<Shown> shown;
  std::vector<std::string> hidden;
  // Zero and nullopt differ: 0 wants the fill element present with no width, nullopt wants no such
  // element at all.
  std::optional<float> fill;  // the indexing fill's width; nullopt: no indexing group
};

// Runs each row on its own state and window, so rows do not depend on their order. To cover a new
// member, add a row whose set writes it and list the texts it brings in and drives out.
TEST_F(StatusBarTest, MembersGiveTextsAndSlots) {
  using P = ThemePalette;
  // Built from the constant, so raising the program's version does not break the table.
  const std::string version = "v" + std::string(kCurrentVersion);
  auto indexing = [](std::uint64_t done, std::uint64_t total, bool busy, std::uint8_t phase) {
    // Captures by value: the returned function runs in the loop below, long after the arguments of
    // this call are gone.
    return [=](AppState& s) {
      auto w = s.workspace.write();
      w->indexing_visible = true;
      w->indexing_done = done;
      w->indexing_total = total;
      w->indexing_active = busy;
      w->indexing_phase = phase;
    };
  };
  // Adapts a change of UpdateState to the setter type the table wants. The function f is copied
  // into the result, since the parameter ends with the call.
  auto update = [](std::function<void(UpdateState&)> f) {
    return [f](AppState& s) { f(*s.update_state.write()); };
  };
  DesktopUpdateManifest manifest;
  // The rows that use the manifest capture it by reference, which holds because the table is built
  // and run inside this one function.
  manifest.version = "0.2.0";
  const std::string failure = "Settings could not be saved: Read-only file system";
  const std::string failure_ru = "Не удалось сохранить настройки: Read-only file system";
  // Records a save failure in both languages, then applies another change on top. This lets a row
  // check that the failure stays visible beside a newer status, beside indexing, or under another
  // locale.
  auto failing_saves = [=](std::function<void(AppState&)> then) {
    return [=](AppState& s) {
      *s.store_save_failure.write() = KeptText{failure, failure_ru};
      then(s);
    };
  };
  const std::vector<BarCase> cases{
      {"start",
       [](AppState&) {},
       {{"No workspace", &P::text},
        {"0 nodes / 0 links", &P::text_secondary},
        {"Problems 0 / 0", &P::text_secondary},
        {"LSP idle", &P::text_secondary},
        {version, &P::text_secondary},
        {"EN", &P::text_secondary},
        {"Guest", &P::text_secondary},
        {"Ready", &P::text}},
       {"Branch "},
       std::nullopt},
      {"workspace and branch",
       [](AppState& s) {
         // One member feeds two texts: the last part of the path as the name, and the whole path
         // beside it.
         s.workspace.write()->workspace_root = "/home/me/demo";
         *s.git_branch.write() = "main";
       },
       {{"demo", &P::text},
        {"/home/me/demo", &P::text_secondary},
        {"Branch main", &P::text_secondary}},
       {"No workspace"},
       std::nullopt},
      {"a backslash counts as a separator in the name",
       [](AppState& s) { s.workspace.write()->workspace_root = "/w/a\\b"; },
       {{"b", &P::text}, {"/w/a\\b", &P::text_secondary}},
       {},
       std::nullopt},
      {"blank branch and blank status",
       [](AppState& s) {
         *s.git_branch.write() = "   ";
         *s.status_text.write() = " \t ";
       },
       {},
       {"Branch    ", "Ready"},
       std::nullopt},
      {"graph and problems",
       [](AppState& s) {
         s.graph_snapshot.write()->nodes.resize(5);
         s.graph_snapshot.write()->edges.resize(7);
         auto problems = s.problems.write();
         // Three problems in two files give "Problems 3 / 2". The set of files is a member of its
         // own and is filled by hand below, so the two must be kept in step here.
         problems->problems = {problem_in("a.rs"), problem_in("a.rs"), problem_in("b.rs")};
         problems->files_with_problems = {"a.rs", "b.rs"};
       },
       {{"5 nodes / 7 links", &P::text_secondary}, {"Problems 3 / 2", &P::danger}},
       {},
       std::nullopt},
      {"lsp error",
       [](AppState& s) { *s.lsp_status.write() = "initialize failed"; },
       {{"LSP error", &P::danger}},
       {},
       std::nullopt},
      {"lsp active",
       [](AppState& s) { *s.lsp_status.write() = "rust session started"; },
       {{"LSP active", &P::text_secondary}},
       {},
       std::nullopt},
      {"counting",
       indexing(0, 0, true, kIndexingCountingFiles),
       {{"Counting files", &P::accent}},
       {"Ready", version},
       14},
      {"a quarter",
       indexing(50, 200, true, kIndexingFiles),
       {{"Indexing 25%", &P::accent}, {"50/200 files", &P::text_secondary}},
       {"Ready"},
       30},
      {"past the total",
       indexing(250, 200, true, kIndexingFiles),
       {{"Indexing 100%", &P::accent}, {"250/200 files", &P::text_secondary}},
       {},
       120},
      {"finalizing",
       indexing(10, 200, true, kIndexingFinalizing),
       {{"Finalizing workspace", &P::accent}, {"10/200 files", &P::text_secondary}},
       {},
       120},
      {"complete",
       indexing(150, 200, false, kIndexingComplete),
       {{"Indexing complete", &P::accent}, {"200/200 files", &P::text_secondary}},
       {},
       120},
      {"no total, not busy",
       indexing(0, 0, false, kIndexingFiles),
       {{"Counting files", &P::accent}},
       {},
       0},
      {"updating",
       update([](UpdateState& u) { u.busy = true; }),
       {{"Updating...", &P::text_secondary}},
       {},
       std::nullopt},
      {"downloading",
       update([](UpdateState& u) {
         u.busy = true;
         // 512 of 2048 bytes is a quarter, hence "Upd 25%".
         u.progress = UpdateProgress{512, 2048};
       }),
       {{"Upd 25%", &P::text_secondary}},
       {},
       std::nullopt},
      {"available",
       update([&](UpdateState& u) {
         u.latest_version = "0.2.0";
         // The label needs the manifest as well as the version. A later row sets latest_version
         // alone and still expects the current version.
         u.available = manifest;
       }),
       {{"Available 0.2.0", &P::accent}},
       {},
       std::nullopt},
      {"available with an error",
       update([&](UpdateState& u) {
         u.latest_version = "0.2.0";
         u.available = manifest;
         // With an update on offer, an error changes only the colour of the label. Without one, as
         // in the row "an error alone", the text itself becomes "Update error".
         u.last_error = "boom";
       }),
       {{"Available 0.2.0", &P::danger}},
       {},
       std::nullopt},
      {"a version without its manifest",
       update([](UpdateState& u) { u.latest_version = "0.2.0"; }),
       {{version, &P::text_secondary}},
       {"Available 0.2.0"},
       std::nullopt},
      {"an error alone",
       update([](UpdateState& u) { u.last_error = "boom"; }),
       {{"Update error", &P::danger}},
       {},
       std::nullopt},
      {"failing saves beside a newer status",
       failing_saves([](AppState& s) { *s.status_text.write() = "Indexed 3 files"; }),
       {{failure, &P::danger}, {"Indexed 3 files", &P::text}},
       {},
       std::nullopt},
      {"failing saves while indexing",
       failing_saves(indexing(50, 200, true, kIndexingFiles)),
       {{failure, &P::danger}, {"Indexing 25%", &P::accent}},
       {"Ready"},
       30},
      {"failing saves in russian",
       failing_saves([](AppState& s) { s.provider_settings.write()->locale = "ru-RU"; }),
       {{failure_ru, &P::danger}},
       {failure},
       std::nullopt},
      {"russian",
       [](AppState& s) { s.provider_settings.write()->locale = "ru-RU"; },
       {{"Проект не открыт", &P::text},
        {"0 узл / 0 св", &P::text_secondary},
        {"Проблемы 0 / 0", &P::text_secondary},
        {"LSP ожидание", &P::text_secondary},
        {"RU", &P::text_secondary},
        {"Гость", &P::text_secondary}},
       {"EN"},
       std::nullopt},
      {"ru alone: English texts with the RU badge",
       [](AppState& s) { s.provider_settings.write()->locale = "ru"; },
       {{"No workspace", &P::text}, {"RU", &P::text_secondary}},
       {"EN"},
       std::nullopt},
      {"capital RU",
       [](AppState& s) { s.provider_settings.write()->locale = "RU-ru"; },
       {{"No workspace", &P::text}, {"EN", &P::text_secondary}},
       {"RU"},
       std::nullopt},
      {"blank token",
       [](AppState& s) { s.account.write()->token = "  "; },
       {{"Guest", &P::text_secondary}},
       {},
       std::nullopt},
      {"token not validated",
       [](AppState& s) { s.account.write()->token = "tok"; },
       {{"Validating account", &P::text_secondary}},
       {"Guest"},
       std::nullopt},
      {"a check of the token failed",
       [](AppState& s) {
         auto account = s.account.write();
         account->token = "tok";
         // With a token but no user, the message is what tells a failed check from one still
         // running: without it the chip reads "Validating account".
         account->message = "Server error 500";
       },
       {{"Account not validated", &P::text_secondary}},
       {"Validating account", "Guest"},
       std::nullopt},
      {"the settings could not be read, and a folder was indexed since",
       [](AppState& s) {
         *s.store_read_failure.write() =
             KeptText{"Settings could not be read from /s/app-kv.json: EOF",
                      "Не удалось прочитать настройки из /s/app-kv.json: EOF"};
         *s.status_text.write() = "Indexed 3 files";
       },
       {{"Settings could not be read from /s/app-kv.json: EOF", &P::danger},
        {"Indexed 3 files", &P::text}},
       {},
       std::nullopt},
      {"the settings could not be read, in Russian",
       [](AppState& s) {
         *s.store_read_failure.write() =
             KeptText{"Settings could not be read from /s/app-kv.json: EOF",
                      "Не удалось прочитать настройки из /s/app-kv.json: EOF"};
         // The locale is set after the failure was recorded, and the Russian text must still
         // appear. The language is picked when the bar is drawn, not when the failure is stored.
         s.provider_settings.write()->locale = "ru-RU";
       },
       {{"Не удалось прочитать настройки из /s/app-kv.json: EOF", &P::danger}},
       {"Settings could not be read from /s/app-kv.json: EOF"},
       std::nullopt},
      {"signed in",
       [](AppState& s) {
         auto account = s.account.write();
         account->token = "tok";
         account->user = AuthUser{"u", "dev@example.com", "admin"};
       },
       {{"dev@example.com", &P::text_secondary}},
       {"Validating account"},
       std::nullopt},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the state of a fresh start.
    window.reset();
    // The old window is dropped first, so it never outlives the state its bar was showing. The new
    // state must be in place before SetUp, which passes it to the new bar.
    state = load_app_state(runtime, launcher, credentials);
    SetUp();
    // The change comes after SetUp has already drawn once, so each row also checks that a write to
    // the state reaches a bar that is on screen.
    c.set(*state);
    window->draw();
    for (const Shown& s : c.shown) {
      auto e = window->find_by_text(s.text);
      // An assertion rather than an expectation, because e is dereferenced next. A missing text
      // ends the whole test, and the rows after it do not run.
      ASSERT_TRUE(e) << s.text;
      EXPECT_TRUE(close_to(e->text_style.color, ui::rgb(dark().*s.slot))) << s.text;
      EXPECT_EQ(e->text_style.font_px(16), 10) << s.text;
    }
    for (const std::string& text : c.hidden) EXPECT_FALSE(window->find_by_text(text)) << text;
    auto fill = window->find_by_id("status-indexing-fill");
    // Compares presence first, so an unexpected fill fails as well as a missing one. The width is
    // read only when both sides have a value.
    EXPECT_EQ(fill.has_value(), c.fill.has_value());
    if (fill && c.fill) {
      // The full width is 120 px: 50 of 200 gives 30, and 250 of 200 stops at 120. Finalizing is
      // full even at 10 of 200. Without a total, the busy counting phase shows 14 px and the row
      // that is not busy shows 0.
      EXPECT_EQ(fill->bounds.size.width, *c.fill);
    }
  }
}

// A read failure must survive later status messages and go away only when the user presses it.
TEST_F(StatusBarTest, WhatCouldNotBeReadStaysUntilItIsPressed) {
  *state->store_read_failure.write() = KeptText{"The saved chats could not be read: x", "x"};
  for (const char* later : {"Indexed 12 files", "Saved a.ts"}) {
    *state->status_text.write() = later;
    window->draw();
    EXPECT_TRUE(window->find_by_text("The saved chats could not be read: x")) << later;
  }
  // A press without a move first: in this 20 px window the tip would cover the message.
  const ui::Point at = window->find_by_text("The saved chats could not be read: x")->center();
  window->mouse_down(at);
  window->mouse_up(at);
  // The press has to clear the member in the state, not just hide the text, or the message would
  // return with the next draw.
  EXPECT_FALSE(state->store_read_failure.read()->has_value());
  EXPECT_FALSE(window->find_by_text("The saved chats could not be read: x"));
  // Only the failure is dismissed. The latest status from the loop stays.
  EXPECT_TRUE(window->find_by_text("Saved a.ts"));
}

TEST_F(StatusBarTest, CountingShowsBothLabelsAndTheStub) {
  {
    // The block ends the write handle before the window is drawn.
    auto w = state->workspace.write();
    w->indexing_visible = true;
    w->indexing_active = true;
    w->indexing_phase = kIndexingCountingFiles;
  }
  window->draw();
  // Counted, because find_by_text in the table is satisfied by a single match and would not notice
  // if one of the two labels disappeared.
  EXPECT_EQ(window->find_all_by_text("Counting files").size(), 2u);
}

// Checks what is really painted, where the table compares only the style recorded on the elements.
TEST_F(StatusBarTest, FillTrackAndDangerByPixels) {
  {
    auto w = state->workspace.write();
    w->indexing_visible = true;
    w->indexing_active = true;
    w->indexing_phase = kIndexingFiles;
    w->indexing_done = 50;
    // A quarter of the 120 px track is a fill of 30 px, which the sample points below rely on.
    w->indexing_total = 200;
  }
  *state->lsp_status.write() = "server ERROR";
  window->draw();
  window->render();
  auto track = window->find_by_id("status-indexing-track");
  ASSERT_TRUE(track);
  EXPECT_EQ(track->bounds.size.width, 120);
  EXPECT_EQ(track->bounds.size.height, 7);
  // One pixel below the top edge, still within the track's 7 px.
  const int y = static_cast<int>(track->bounds.top() + 1);
  const int x = static_cast<int>(track->bounds.left());
  // 15 px in is the middle of the 30 px fill, and 60 px in is well past its end, where the bare
  // track shows. Both points must move if the counts above change.
  EXPECT_TRUE(close_to(window->pixel(x + 15, y), ui::rgb(dark().accent)));
  EXPECT_TRUE(close_to(window->pixel(x + 60, y), ui::rgb(dark().border_strong)));
  // Near the window's corner, to sample the bar's own background.
  EXPECT_TRUE(close_to(window->pixel(2, 2), ui::rgb(dark().info_soft)));
  EXPECT_TRUE(painted_in("LSP error", ui::rgb(dark().danger)));
  // The secondary colour is what the other LSP labels use, so this rules out an error drawn in the
  // ordinary colour.
  EXPECT_FALSE(painted_in("LSP error", ui::rgb(dark().text_secondary)));
  EXPECT_TRUE(painted_in("Indexing 25%", ui::rgb(dark().accent)));
}

// Calls the label function directly, without a window. The ru flag picks the language of the
// result only: status words in either language are recognised with either flag.
TEST(StatusLabels, LspStatusLabel) {
  struct Case {
    const char* status;
    bool ru;
    // The text together with the error flag, which is true in the rows that read as an error.
    LspLabel label;
  };
  // Blank or idle statuses give idle, and words of failure are matched inside the text whatever
  // their case. A status with no known word shows its first line, trimmed. The cut counts
  // characters, not bytes: "ё" takes two bytes in UTF-8 and still gets the full 24.
  const Case cases[] = {
      {"", false, {"LSP idle", false}},
      {"   ", false, {"LSP idle", false}},
      {"IDLE", false, {"LSP idle", false}},
      {"idle", true, {"LSP ожидание", false}},
      {"ожидание", false, {"LSP idle", false}},
      {" idle", false, {"LSP idle", false}},
      {"rust session started", false, {"LSP active", false}},
      {"сервер запущен", true, {"LSP активен", false}},
      {"initialize failed", false, {"LSP error", true}},
      {"Some Error here", false, {"LSP error", true}},
      {"ошибка", false, {"LSP error", true}},
      {"не удалось", true, {"LSP ошибка", true}},
      // The program's own Russian sync failure says "не удалась".
      {"синхронизация документа не удалась: нет сервера", true, {"LSP ошибка", true}},
      {"  first line  \r\nsecond", false, {"LSP first line", false}},
      // A longer first line is cut to 24 characters and says so; one of 24 is whole.
      {"abcdefghijklmnopqrstuvwxyz0123", false, {"LSP abcdefghijklmnopqrstuvwx…", false}},
      {"ёёёёёёёёёёёёёёёёёёёёёёёёёё", false, {"LSP ёёёёёёёёёёёёёёёёёёёёёёёё…", false}},
      {"abcdefghijklmnopqrstuvwx", false, {"LSP abcdefghijklmnopqrstuvwx", false}},
      {"hover src/immer.ts:126 ready", false, {"LSP hover src/immer.ts:126 r…", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(lsp_status_label(c.status, c.ru), c.label) << c.status;
}

TEST(StatusLabels, ProjectNameBadgeAndChip) {
  // The name is what follows the last slash or backslash. A root that ends in a separator
  // therefore gives an empty name, and one without separators is returned whole.
  const std::pair<const char*, const char*> names[] = {
      {"/home/me/demo", "demo"}, {"C:\\work\\shop", "shop"}, {"/w/demo/", ""},
      {"C:\\w\\", ""},           {"plain", "plain"},
  };
  for (const auto& [root, name] : names) EXPECT_EQ(status_project_name(root), name) << root;
  EXPECT_EQ(language_badge("ru-RU"), "RU");
  EXPECT_EQ(language_badge("ru"), "RU");
  // The badge looks for a lower-case "ru" at the start: "r" is too short and "RU" has the wrong
  // case, so both fall back to EN.
  EXPECT_EQ(language_badge("r"), "EN");
  EXPECT_EQ(language_badge("RU"), "EN");
  // The arguments are the e-mail, the token and whether a check failed, then the language. An
  // e-mail is shown as it is. Without one, a blank token means a guest even if a check failed, and
  // otherwise the flag chooses between the two account messages.
  EXPECT_EQ(account_chip_text({std::nullopt, "tok", false}, true), "Проверка профиля");
  EXPECT_EQ(account_chip_text({std::nullopt, "tok", true}, false), "Account not validated");
  EXPECT_EQ(account_chip_text({std::nullopt, "tok", true}, true), "Профиль не проверен");
  EXPECT_EQ(account_chip_text({std::nullopt, "  ", true}, false), "Guest");
  EXPECT_EQ(account_chip_text({"me@x.io", "tok", false}, false), "me@x.io");
  EXPECT_EQ(account_chip_text({std::nullopt, "", true}, true), "Гость");
}

TEST(StatusLabels, UpdatePercentIsNotCapped) {
  UpdateState u;
  u.busy = true;
  // 3000 of 2000 gives 150%, unlike the indexing label, which stops at 100%.
  u.progress = UpdateProgress{3000, 2000};
  EXPECT_EQ(update_label(u, false).text, "Upd 150%");
  // A total of zero must not be divided by. It falls back to the text without a percentage, as
  // does the unknown total below.
  u.progress = UpdateProgress{10, 0};
  EXPECT_EQ(update_label(u, true).text, "Обновление...");
  u.progress = UpdateProgress{10, std::nullopt};
  EXPECT_EQ(update_label(u, false).text, "Updating...");
}

}  // namespace
}  // namespace vy::app
