// The diff view in a headless window: its rows, the 400-row cap, line ends, the empty states, the
// Russian texts, the palette, and frames drawn while a diff is still being computed.

#include "app/components/diff_view/diff_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/diff_view/diff_view_texts.h"
#include "app/proposal_diff/line_diff.h"
#include "app/state/buffer_revisions.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "support/painted_text.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

// A diff source the test holds: each call waits until the test releases it. A call on the test's
// own (UI) thread is noted and not held, so a render that waited for a diff fails the test
// instead of hanging it.
class HeldDiffs {
 public:
  DiffView::DiffSource source() {
    return [this](std::string_view saved, std::string_view text) {
      {
        std::unique_lock lock(mutex_);
        const int ticket = started_++;
        if (std::this_thread::get_id() == ui_thread_) {
          called_on_ui_thread_ = true;
        } else {
          released_changed_.wait(lock, [&] { return released_ > ticket; });
        }
      }
      return line_diff_head(saved, text, DiffView::kMaxRows);
    };
  }
  void release_one() {
    std::lock_guard lock(mutex_);
    ++released_;
    released_changed_.notify_all();
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  bool called_on_ui_thread() {
    std::lock_guard lock(mutex_);
    return called_on_ui_thread_;
  }
  // Lets every call through, so the runtime can be joined.
  void release_all() {
    std::lock_guard lock(mutex_);
    released_ = 1 << 30;
    released_changed_.notify_all();
  }

 private:
  const std::thread::id ui_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable released_changed_;
  int started_ = 0;
  int released_ = 0;
  bool called_on_ui_thread_ = false;
};

class DiffViewTest : public ::testing::Test {
 protected:
  ~DiffViewTest() override {
    held.release_all();
    state->runtime->shutdown();
  }
  void open_document(std::string path, std::string saved, std::string text) {
    state->open_documents.write()->push_back(
        OpenDocument{path, std::move(text), std::move(saved), true});
    *state->active_file.write() = std::move(path);
  }
  // Opens the window and waits for the first diff, if any, to be drawn.
  void open(DiffView::DiffSource source = {}) {
    w = std::make_unique<ui::TestWindow>(t, ui::Size{600, 400},
                                         [this, &source](ui::Window& window, ui::App& app) {
                                           view = DiffView::create(window, app, state, source);
                                           return ui::AnyView(view);
                                         });
    if (!source) wait_for_diff();
  }
  void wait_for_diff() {
    ASSERT_TRUE(t.run_until([&] { return !view.read(t.app()).computing(); }));
    w->draw_if_needed();
  }
  // Draws each frame that is due until the condition holds.
  bool draw_until(const std::function<bool()>& done) {
    return t.run_until([&] {
      w->draw_if_needed();
      return done();
    });
  }
  void edit(std::string text) {
    state->open_documents.write()->front().text = std::move(text);
    view.update(t.app(), [](DiffView&, ui::Context<DiffView>& cx) { cx.notify(); });
    w->draw_if_needed();
  }
  // The rows drawn at the top and at the bottom of the list, and how many it has, once the
  // document's newest diff is drawn.
  std::pair<std::vector<std::pair<std::string, std::string>>, std::size_t> shown() {
    view.update(t.app(), [](DiffView&, ui::Context<DiffView>& cx) { cx.notify(); });
    w->draw();
    // The frame drawn when a diff is ready starts the next when the documents changed meanwhile.
    do {
      wait_for_diff();
    } while (view.read(t.app()).computing());
    const ui::ElementInfo list = *w->find_by_id("diff-lines");
    ui::ScrollHandle scroll = w->window().scroll_state(list.global_id);
    scroll.set_offset({0, 0});
    w->draw();
    auto seen = rows();
    scroll.set_offset({0, 1e9f});
    w->draw();
    const auto last = rows();
    seen.insert(seen.end(), last.begin(), last.end());
    return std::pair(seen, scroll.child_count());
  }
  // Opens the window with a source that notes the largest text it is given and, while
  // `whole_saved` or `whole_text` is set, diffs those whole texts instead of what it is given.
  void open_noting_inputs() {
    open([&](std::string_view saved, std::string_view text) {
      largest_input = std::max({largest_input, saved.size(), text.size()});
      if (whole_saved || whole_text) {
        return line_diff_head(whole_saved.value_or(""), whole_text.value_or(""),
                              DiffView::kMaxRows);
      }
      return line_diff_head(saved, text, DiffView::kMaxRows);
    });
  }
  // The rows of the whole texts' diff.
  std::pair<std::vector<std::pair<std::string, std::string>>, std::size_t> shown_whole(
      std::string saved, std::string text) {
    whole_saved = std::move(saved);
    whole_text = std::move(text);
    (void)state->open_documents.write();  // a write: the view diffs again
    auto seen = shown();
    whole_saved.reset();
    whole_text.reset();
    return seen;
  }

  // The drawn rows, top to bottom: each prefix with the text beside it on the same row.
  std::vector<std::pair<std::string, std::string>> rows() {
    std::vector<ui::ElementInfo> texts;
    std::vector<std::string> seen;
    for (const std::string& s : w->all_texts()) {
      if (std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
      seen.push_back(s);
      for (const ui::ElementInfo& e : w->find_all_by_text(s)) texts.push_back(e);
    }
    std::sort(texts.begin(), texts.end(), [](const ui::ElementInfo& a, const ui::ElementInfo& b) {
      return a.bounds.top() < b.bounds.top() ||
             (a.bounds.top() == b.bounds.top() && a.bounds.left() < b.bounds.left());
    });
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
      const bool prefix = texts[i].text == " " || texts[i].text == "+" || texts[i].text == "-";
      if (prefix && texts[i + 1].bounds.top() == texts[i].bounds.top()) {
        out.emplace_back(texts[i].text, texts[i + 1].text);
      }
    }
    return out;
  }

  std::size_t largest_input = 0;
  std::optional<std::string> whole_saved;
  std::optional<std::string> whole_text;
  HeldDiffs held;
  ui::TestApp t;
  std::shared_ptr<AppState> state =
      std::make_shared<AppState>(std::make_shared<Runtime>(1), unwired_job_launcher(),
                                 std::make_shared<MemoryCredentialStore>());
  ui::Entity<DiffView> view;
  std::unique_ptr<ui::TestWindow> w;
};

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST_F(DiffViewTest, OneChangedLineShowsPlusAboveMinus) {
  open_document("src/main.rs", "fn a() {}\nlet x = 1;\nfn b() {}\n",
                "fn a() {}\nlet x = 2;\nfn b() {}\n");
  open();
  EXPECT_TRUE(w->find_by_text("DIFF"));
  EXPECT_TRUE(w->find_by_text("Local changes"));
  EXPECT_TRUE(w->find_by_text("src/main.rs"));
  EXPECT_EQ(
      rows(),
      (Rows{{" ", "fn a() {}"}, {"+", "let x = 2;"}, {"-", "let x = 1;"}, {" ", "fn b() {}"}}));
  // The rows' colours: the palette's soft status backgrounds behind added and removed lines.
  const ThemePalette& palette = theme_palette(*state->theme_mode.read());
  auto background_at = [&](const std::string& text) {
    const ui::ElementInfo e = *w->find_by_text(text);
    return w->pixel(static_cast<int>(e.bounds.right() + 40), static_cast<int>(e.center().y));
  };
  auto same = [](ui::Rgba a, ui::Rgba b) {
    return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01;
  };
  EXPECT_TRUE(same(background_at("let x = 2;"), ui::rgb(palette.success_soft)));
  EXPECT_TRUE(same(background_at("let x = 1;"), ui::rgb(palette.danger_soft)));
  EXPECT_TRUE(same(background_at("fn a() {}"), ui::rgb(palette.bg)));
  const ui::ElementInfo added = *w->find_by_text("let x = 2;");
  EXPECT_EQ(added.text_style.color, ui::rgb(palette.success));
  EXPECT_EQ(added.text_style.family, "Menlo");
  EXPECT_EQ(w->find_by_text("+")->text_style.color, ui::rgb(palette.text_muted));
}

// A path wider than the panel stays on its line inside it and ends in "…"; a name that poses as
// another draws its invisible characters.
TEST_F(DiffViewTest, ALongPathEndsInAnEllipsisInsideThePanel) {
  const std::string path =
      "src/" + std::string(120, 'd') + "/" + std::string(100, 'n') + "\u200b.rs";
  open_document(path, "a\n", "b\n");
  open();
  const auto file = w->find_by_id("diff-file");
  ASSERT_TRUE(file);
  const test::PaintedText painted = test::painted_text(*w, file->bounds);
  ASSERT_TRUE(painted.text.ends_with("…")) << painted.text;
  EXPECT_TRUE(path.starts_with(painted.text.substr(0, painted.text.size() - 3))) << painted.text;
  EXPECT_LE(painted.right, file->bounds.right() + 0.5f);
  EXPECT_EQ(file->bounds.size.width, 600);
  // The panel's frame is one line high.
  EXPECT_LT(file->bounds.size.height, 40);
}

TEST_F(DiffViewTest, AShortPathDrawsItsInvisibleCharacters) {
  open_document("src/utils\u200b.rs", "a\n", "b\n");
  open();
  EXPECT_TRUE(w->find_by_text("src/utils⟨U+200B⟩.rs"));
}

TEST_F(DiffViewTest, LinesAddedAtTheEndFollowTheSavedLines) {
  open_document("a.txt", "one\ntwo\n", "one\ntwo\nthree\n");
  open();
  EXPECT_EQ(rows(), (Rows{{" ", "one"}, {" ", "two"}, {"+", "three"}}));
}

TEST_F(DiffViewTest, AtMostTheFirst400RowsAreDrawn) {
  std::string text;
  for (int i = 1; i <= 1000; ++i) text += "line " + std::to_string(i) + "\n";
  open_document("big.txt", "", text);
  open();
  const ui::ElementInfo list = *w->find_by_id("diff-lines");
  ui::ScrollHandle scroll = w->window().scroll_state(list.global_id);
  EXPECT_EQ(scroll.child_count(), 400u);
  EXPECT_TRUE(w->find_by_text("line 1"));
  EXPECT_FALSE(w->find_by_text("line 400"));  // not in view: not built
  scroll.set_offset({0, 1e9f});
  w->draw();
  EXPECT_TRUE(w->find_by_text("line 400"));
  EXPECT_FALSE(w->find_by_text("line 401"));
  EXPECT_FALSE(w->find_by_text("line 1"));
}

TEST_F(DiffViewTest, CrLfAgainstLfGivesOnlyUnchangedRows) {
  open_document("w.txt", "a\r\nb\r\n", "a\nb\n");
  open();
  EXPECT_EQ(rows(), (Rows{{" ", "a"}, {" ", "b"}}));
}

TEST_F(DiffViewTest, EmptyStates) {
  open();
  EXPECT_TRUE(w->find_by_text("No file selected"));
  EXPECT_FALSE(w->find_by_text("File is not open"));
  *state->active_file.write() = "gone.txt";
  w->draw();
  EXPECT_TRUE(w->find_by_text("File is not open"));
  EXPECT_TRUE(w->find_by_text("Local changes"));
  EXPECT_EQ(w->find_by_text("File is not open")->text_style.color,
            ui::rgb(theme_palette(*state->theme_mode.read()).text_secondary));
}

TEST_F(DiffViewTest, RussianTextsKeepTheBadge) {
  state->provider_settings.write()->locale = "ru-RU";
  open();
  EXPECT_TRUE(w->find_by_text("DIFF"));
  EXPECT_TRUE(w->find_by_text("Локальные изменения"));
  EXPECT_TRUE(w->find_by_text("Файл не выбран"));
  *state->active_file.write() = "gone.txt";
  w->draw();
  EXPECT_TRUE(w->find_by_text("Файл не открыт"));
  state->provider_settings.write()->locale = "ru";
  w->draw();
  EXPECT_TRUE(w->find_by_text("Local changes"));
  for (const DiffViewTextRow& row : diff_view_text_table()) {
    EXPECT_EQ(diff_view_text(row.id, false), row.english);
    EXPECT_EQ(diff_view_text(row.id, true), row.russian);
  }
}

TEST_F(DiffViewTest, ADiffIsMadeOncePerChangeOfTheDocuments) {
  open_document("c.txt", "cache test saved\nsecond\n", "cache test edited\nsecond\n");
  std::atomic<int> diffs = 0;
  open([&](std::string_view saved, std::string_view text) {
    ++diffs;
    return line_diff_head(saved, text, DiffView::kMaxRows);
  });
  wait_for_diff();
  EXPECT_EQ(rows(), (Rows{{"+", "cache test edited"}, {"-", "cache test saved"}, {" ", "second"}}));
  for (int i = 0; i < 3; ++i) w->draw();  // rendered again: the same documents, no new diff
  EXPECT_FALSE(view.read(t.app()).computing());
  EXPECT_EQ(diffs.load(), 1);

  // A new saved text with the same buffer is a change too.
  state->open_documents.write()->front().saved_text = "cache test edited\n";
  w->draw();
  wait_for_diff();
  EXPECT_EQ(diffs.load(), 2);
  EXPECT_EQ(rows(), (Rows{{" ", "cache test edited"}, {"+", "second"}}));
}

TEST_F(DiffViewTest, FramesAreDrawnWhileALargeDiffIsComputed) {
  std::string saved;
  for (int i = 1; i <= 3000; ++i) saved += "line " + std::to_string(i) + "\n";
  auto edited = [&](const std::string& first) { return first + saved.substr(saved.find('\n')); };
  open_document("big.txt", saved, edited("typed a"));
  open(held.source());

  // The first frame is drawn while the file's first diff is held: its name, no rows yet.
  ASSERT_TRUE(t.run_until([&] { return held.started() == 1; }));
  EXPECT_TRUE(view.read(t.app()).computing());
  EXPECT_TRUE(w->find_by_text("big.txt"));
  EXPECT_TRUE(rows().empty());
  held.release_one();
  wait_for_diff();
  EXPECT_EQ(rows().front(), (std::pair<std::string, std::string>{"+", "typed a"}));

  // Keystrokes while the next diff is held: each is drawn at once, with the last diff.
  edit(edited("typed ab"));
  ASSERT_TRUE(t.run_until([&] { return held.started() == 2; }));
  const std::uint64_t renders = w->render_count(view.id());
  edit(edited("typed abc"));
  edit(edited("typed abcd"));
  EXPECT_EQ(w->render_count(view.id()), renders + 2);
  EXPECT_EQ(rows().front(), (std::pair<std::string, std::string>{"+", "typed a"}));
  EXPECT_EQ(held.started(), 2);  // one diff at a time

  // When it ends, the newest text is diffed, not each keystroke's.
  held.release_one();
  ASSERT_TRUE(draw_until([&] { return held.started() == 3; }));
  EXPECT_EQ(rows().front(), (std::pair<std::string, std::string>{"+", "typed ab"}));
  held.release_one();
  wait_for_diff();
  EXPECT_EQ(rows().front(), (std::pair<std::string, std::string>{"+", "typed abcd"}));
  EXPECT_EQ(held.started(), 3);
  EXPECT_FALSE(held.called_on_ui_thread());
}

// A clean document's rows come from its first lines alone, without a copy of the whole file: they
// are the rows the same texts show when diffed whole (long lines, CR LF, a line just longer than a
// row shows, an unended last line, more lines than the view holds).
TEST_F(DiffViewTest, ACleanDocumentShowsTheRowsOfItsWholeDiffFromItsFirstLines) {
  const std::string row_long(DiffView::kShownLineBytes + 1, 'r');
  const std::string row_full(DiffView::kShownLineBytes, 'f');
  std::string many;
  for (int i = 1; i <= 1000; ++i) many += "line " + std::to_string(i) + "\n";
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "\xc3\xa9";  // é, cut at a character
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"CR LF and an unended last line", "one\r\ntwo\r\nthree"},
      {"lines about a row's length", row_long + "\r\n" + row_full + "\r\n" + row_long + "\nend\n"},
      {"a long line of wide characters", "a\n" + wide + "\nb"},
      {"one unended line of 1 MB", std::string(1 << 20, 'm')},
      {"more lines than the rows", many + std::string(1 << 20, 'z') + "\n"},
  };
  open_noting_inputs();
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    *state->open_documents.write() = {opened_document(*state, "c.txt", text)};
    *state->active_file.write() = "c.txt";
    largest_input = 0;
    const auto clean = shown();
    EXPECT_LE(largest_input, DiffView::kMaxRows * (DiffView::kShownLineBytes + 2));
    // Marked dirty, it is diffed from its row texts: no bigger than its first rows either.
    state->open_documents.write()->front().dirty = true;
    largest_input = 0;
    const auto dirty = shown();
    EXPECT_LE(largest_input, DiffView::kMaxRows * (DiffView::kShownLineBytes + 2));
    const auto whole = shown_whole(text, text);
    EXPECT_EQ(clean, whole);
    EXPECT_EQ(dirty, whole);
    EXPECT_FALSE(clean.first.empty());
  }
}

// A dirty document's rows are those of its whole diff, its long lines read where they are instead
// of copied: after keys typed into its buffer (the bytes it shares with its saved text known), and
// after a text set without that knowledge.
TEST_F(DiffViewTest, ADirtyDocumentShowsTheRowsOfItsWholeDiffWithoutCopyingLongLines) {
  const std::string big(1 << 20, 'm');
  const std::string twin_a = std::string(5000, 't') + "a";
  const std::string twin_b = std::string(5000, 't') + "b";
  struct Case {
    const char* name;
    std::string saved;
    std::size_t at;  // where "yy" is typed
  };
  const std::vector<Case> cases = {
      {"the end of one long line", big, big.size()},
      {"the start of one long line", big, 0},
      {"a short line between long ones", big + "\nshort\n" + big + "\n", big.size() + 3},
      {"a long line between short ones, CR LF", "a\r\n" + big + "\r\nb\r\n", 3 + 500},
      {"one of two long lines of one length", twin_a + "\n" + twin_b + "\n", twin_a.size() + 1},
  };
  open_noting_inputs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *state->open_documents.write() = {opened_document(*state, "c.txt", c.saved)};
    *state->active_file.write() = "c.txt";
    for (int key = 0; key < 2; ++key) {
      auto documents = state->open_documents.write();
      edit_buffer_text(documents->front(), BufferEdit{c.at, c.at, "y"},
                       next_buffer_revision(*state));
    }
    const std::string typed = c.saved.substr(0, c.at) + "yy" + c.saved.substr(c.at);
    largest_input = 0;
    const auto typed_rows = shown();
    EXPECT_LT(largest_input, 3 * (DiffView::kShownLineBytes + 20));
    const auto whole = shown_whole(c.saved, typed);
    EXPECT_EQ(typed_rows, whole);
    EXPECT_FALSE(whole.first.empty());

    // The same text set whole: nothing is known of the shared bytes, the rows are the same.
    state->open_documents.write()->front().saved_match = {};
    edit(typed);
    largest_input = 0;
    EXPECT_EQ(shown(), whole);
    EXPECT_LT(largest_input, 3 * (DiffView::kShownLineBytes + 20));
  }

  // Long lines of one length and the same shown part, swapped: told apart by their bytes.
  const std::string swapped_saved = twin_a + "\n" + twin_b + "\n";
  const std::string swapped = twin_b + "\n" + twin_a + "\n";
  *state->open_documents.write() = {opened_document(*state, "c.txt", swapped_saved)};
  state->open_documents.write()->front().saved_match = {};
  edit(swapped);
  state->open_documents.write()->front().dirty = true;
  largest_input = 0;
  const auto swapped_rows = shown();
  EXPECT_LT(largest_input, 3 * (DiffView::kShownLineBytes + 20));
  EXPECT_EQ(swapped_rows, shown_whole(swapped_saved, swapped));

  // Long lines too many and too alike to tell apart cheaply: the whole texts are diffed.
  std::string alike;
  for (char end = 'a'; end < 'k'; ++end) alike += std::string(5000, 'w') + end + "\n";
  *state->open_documents.write() = {opened_document(*state, "c.txt", alike)};
  state->open_documents.write()->front().saved_match = {};
  edit(alike + "x\n");
  state->open_documents.write()->front().dirty = true;
  largest_input = 0;
  const auto alike_rows = shown();
  EXPECT_EQ(largest_input, alike.size() + 2);
  EXPECT_EQ(alike_rows, shown_whole(alike, alike + "x\n"));
}

}  // namespace
}  // namespace vy::app
