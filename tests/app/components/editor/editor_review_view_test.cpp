// The review of proposed hunks in a headless window, driven as a user: review mode with three
// hunks (colours by pixel, chip states), the keys after a click on a hunk row, keys that do
// nothing, the keys while another input has focus, controls while an apply runs, the apply
// buttons, hints, the limits and the texts in both languages.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_review_regions.h"
#include "app/components/editor/editor_view.h"
#include "app/components/text_input/text_input.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "app/state/review_diffs.h"
#include "app/state/review_state.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

using namespace ui;

// The assistant panel's side, recorded.
struct RecordingActions : ProposalActions {
  // Names are kept in call order, so comparing the whole vector checks which actions ran, how
  // often and in what sequence.
  std::vector<std::string> calls;
  void apply_proposal(App&) override { calls.push_back("apply"); }
  void apply_proposal_with_auto_heal(App&) override { calls.push_back("auto-heal"); }
  void discard_proposal(App&) override { calls.push_back("discard"); }
};

// The editor beside another input, as the chat panel sits beside it in the window.
struct Host {
  Entity<EditorView> editor;
  Entity<TextInput> chat;
  AnyElement render(Window&, Context<Host>&) {
    // The chat box has a fixed width of 160 px and the editor takes the rest: in the default 1100
    // px window, 940 px.
    return div()
        .flex()
        .flex_row()
        .size_full()
        .child(div().flex_1().h_full().child(editor))
        .child(div().id("chat-box").w(px(160)).child(chat));
  }
};

// Every hunk replaces one line: two changed lines, an unchanged line before each.
std::string lines_of(std::size_t hunks, const char* word) {
  std::string text;
  // Each pass adds an unchanged line and a changed one: lines_of(2, "old") is "keep 0", "old 0",
  // "keep 1", "old 1", each ended by a newline. Two texts made with the same count and different
  // words differ in every second line, and the "keep" lines stop neighbouring changes from merging
  // into one hunk.
  for (std::size_t i = 0; i < hunks; ++i) {
    text += "keep " + std::to_string(i) + "\n" + word + " " + std::to_string(i) + "\n";
  }
  return text;
}

// With both texts left at their empty defaults the file has nothing to diff, so it adds to the
// file count without adding hunks.
ProposalFile proposal_file(std::string path, std::string original = "", std::string proposed = "",
                           FileEditOperation operation = FileEditOperation::Update) {
  ProposalFile file;
  file.path = std::move(path);
  file.original = std::move(original);
  file.proposed = std::move(proposed);
  file.operation = operation;
  return file;
}

// Compares red, green and blue with a small tolerance for rounding in the rendered pixel; alpha is
// ignored.
bool same(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01;
}

// A test first puts a document or proposal into the state, then calls open(), and from there acts
// through the window and checks either the drawn frame or the state. Hunk indexes in the state
// start at 0 while chip and header ids start at 1, so "hunk-chip:1" is index 0.
class EditorReviewTest : public ::testing::Test {
 protected:
  EditorReviewTest() {
    t.app().set_asset_source(make_embedded_asset_source());
    // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(bind_text_input_keys(t.app()));
    EXPECT_TRUE(bind_code_input_keys(t.app()));
    EXPECT_TRUE(register_review_hunk_keys(t.app()));
  }
  ~EditorReviewTest() override {
    // The window goes first, so no view is left drawing or waiting on jobs when the runtime shuts
    // down.
    w.reset();
    runtime->shutdown();
  }

  // The active file under review with `hunks` hunks, and any further proposal files.
  void propose(std::size_t hunks, std::vector<ProposalFile> more = {}) {
    // The open document and the proposal file share this same original text, so the proposal
    // applies to exactly what the editor holds. The call appends a document, so a test that
    // proposes twice has to clear the list in between.
    const std::string original = lines_of(hunks, "old");
    state->open_documents.write()->push_back(OpenDocument{path, original, original, false});
    *state->active_file.write() = path;
    // The active file goes in first because proposed() reads the front of the list.
    std::vector<ProposalFile> files{proposal_file(path, original, lines_of(hunks, "new"))};
    for (ProposalFile& f : more) files.push_back(std::move(f));
    set_review_proposal(*state, "request", "Rename the counters", std::move(files));
  }
  void open(Size size = {1100, 1000}, bool diffs_ready = true) {
    // The entities are created in the window's build callback and kept in the fixture so tests can
    // read them later. A second call replaces the window and all three entities.
    w = std::make_unique<TestWindow>(t, size, [this](Window& window, App& app) {
      view = EditorView::create(window, app, state);
      chat = TextInput::create(window, app, "Ask");
      host = app.new_entity<Host>([&](Context<Host>&) { return Host{view, chat}; });
      return AnyView(host);
    });
    w->draw();
    if (diffs_ready) wait_for_diffs();
  }
  // The proposal's diffs are made off the UI thread; the frame after they are ready draws them.
  void wait_for_diffs() {
    // ASSERT leaves this helper alone, not the test: after a timeout the failure is recorded and
    // the caller carries on.
    ASSERT_TRUE(t.run_until([&] { return review_diffs_ready(*state); }));
    w->draw();
  }
  std::optional<ElementInfo> find(const std::string& id) {
    // Drawing first makes the lookup see state changed since the last frame. Direct calls to
    // w->find_by_text skip this and search the frame already drawn.
    w->draw();
    return w->find_by_id(id);
  }
  void press(const std::string& id) {
    auto e = find(id);
    ASSERT_TRUE(e) << id;
    w->click(e->center());
    // The second draw shows the effect of the click, so a text lookup can follow straight away.
    w->draw();
  }
  // Samples one pixel, dx from the element's left edge and halfway down. A small dx such as 2 or 3
  // hits the strip or the chip's edge rather than its label.
  Rgba colour_at(const std::string& id, float dx) {
    const std::optional<ElementInfo> found = find(id);
    if (!found) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded by
      // hand and an empty colour returned.
      ADD_FAILURE() << "no element " << id;
      return {};
    }
    const ElementInfo& e = *found;
    w->render();
    return w->pixel(static_cast<int>(e.bounds.left() + dx), static_cast<int>(e.center().y));
  }
  std::optional<std::uint64_t> active_index() {
    const auto& active = view.read(t.app()).active_hunk;
    return active ? std::optional(active->index) : std::nullopt;
  }
  // Returns a copy, so call it again after each action to see new decisions.
  ProposalFile proposed() { return state->review.read()->files.front(); }
  // The diff line index of hunk i's added line: each hunk is (keep, +new, -old).
  static std::string added_line(std::size_t hunk) {
    return "review-line:" + std::to_string(3 * hunk + 1);
  }

  // Members are destroyed in reverse order, so the app declared here outlives the entities and the
  // window below it.
  TestApp t;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1);
  std::shared_ptr<AppState> state = std::make_shared<AppState>(
      runtime, unwired_job_launcher(), std::make_shared<MemoryCredentialStore>());
  std::string path = "src/counter.ts";
  Entity<EditorView> view;
  Entity<TextInput> chat;
  Entity<Host> host;
  std::unique_ptr<TestWindow> w;
  // Bound once, to the palette of the theme mode at construction, so it must come after state and
  // does not follow a later theme change.
  const ThemePalette& p = theme_palette(*state->theme_mode.read());
};

TEST_F(EditorReviewTest, ThreeHunksDrawTheirDecisionsInTheirColours) {
  propose(3);
  open();
  EXPECT_TRUE(w->find_by_text("REVIEW"));
  EXPECT_TRUE(w->find_by_text("Rename the counters"));
  // Each hunk counts its added and its removed line, so 3 hunks make 6 lines.
  EXPECT_TRUE(w->find_by_text("1 files · 6 lines · 3 / 3 hunks included · 3 pending"));
  EXPECT_TRUE(w->find_by_text("Hunk 1 / 3 · 2 lines · pending review"));
  // The first hunk is active without a decision: its chip and its header strip in the accent.
  EXPECT_TRUE(same(colour_at("hunk-chip:1", 3), rgb(p.accent)));
  EXPECT_TRUE(same(colour_at("hunk-chip:2", 3), rgb(p.bg_raised)));
  EXPECT_TRUE(same(colour_at("hunk-header:1", 2), rgb(p.accent)));
  EXPECT_TRUE(same(colour_at("hunk-header:2", 2), rgb(p.text_muted)));

  press("editor-button:Reject the active hunk and exclude it");
  EXPECT_EQ(proposed().rejected_hunks, (std::set<std::uint64_t>{0}));
  // Deciding a hunk moves on to the next pending one, here from index 0 to 1.
  EXPECT_EQ(active_index(), 1u);
  // The rejected hunk: chip and strip in the warning colours, rows on slot 6 with blank markers.
  EXPECT_TRUE(same(colour_at("hunk-chip:1", 3), rgb(p.danger_soft)));
  EXPECT_TRUE(same(colour_at("hunk-chip:2", 3), rgb(p.accent)));
  EXPECT_TRUE(same(colour_at("hunk-header:1", 2), rgb(p.warning)));
  EXPECT_TRUE(same(colour_at(added_line(0), 200), rgb(p.bg_raised)));
  EXPECT_TRUE(same(colour_at(added_line(0), 80), rgb(p.bg_raised)));
  EXPECT_TRUE(w->find_by_text("@@ hunk 1 · 2 lines · rejected"));
  // The same offset on a row of a hunk that is still proposed, as a contrast to the rejected row
  // above.
  EXPECT_TRUE(same(colour_at(added_line(2), 80), rgb(p.success_soft)));
  EXPECT_EQ(w->find_all_by_text("+").size(), 2u);  // the two hunks still proposed
  EXPECT_EQ(w->find_all_by_text("-").size(), 2u);

  press("hunk-chip:3");
  press("editor-button:Reject this hunk. Shortcut: Alt+D");
  // The rejection moved the active hunk away, so the chip has to be pressed again before the hunk
  // can be accepted.
  press("hunk-chip:3");
  press("editor-button:Accept this hunk. Shortcut: Alt+A");
  EXPECT_EQ(proposed().rejected_hunks, (std::set<std::uint64_t>{0}));
  // Reviewed holds hunks decided either way: 0 was rejected, 2 was rejected and then accepted.
  // Accepting took 2 out of the rejected set.
  EXPECT_EQ(proposed().reviewed_hunks, (std::set<std::uint64_t>{0, 2}));
  EXPECT_TRUE(same(colour_at("hunk-chip:3", 3), rgb(p.success_soft)));
  // After the decision on the last hunk the search for a pending one wraps round to index 1.
  EXPECT_TRUE(w->find_by_text("Hunk 2 / 3 · 2 lines · pending review"));
}

TEST_F(EditorReviewTest, TheReviewDrawsComparingUntilItsDiffIsReady) {
  // As if the proposal's diffs were being computed: the frames find none and start no job.
  state->review_diffs_running = true;
  propose(3, {proposal_file("src/other.ts", "", lines_of(2, "x"), FileEditOperation::Create)});
  // Passing false skips the wait, which could not end while the flag above holds the job back.
  open({1100, 1000}, false);
  EXPECT_TRUE(w->find_by_text("REVIEW"));
  EXPECT_TRUE(w->find_by_text("Rename the counters"));
  EXPECT_TRUE(find("review-comparing"));
  EXPECT_TRUE(find("review-rows-comparing"));
  EXPECT_FALSE(find("review-rows"));
  EXPECT_FALSE(find("hunk-chips"));
  EXPECT_FALSE(find("editor-review-header"));
  // The panel, the rows, both file entries and the status line.
  EXPECT_EQ(w->find_all_by_text("Comparing…").size(), 5u);
  // A hunk becomes active once there is a diff to take it from; after the wait below it is index
  // 0.
  EXPECT_FALSE(active_index());

  // The job runs.
  state->review_diffs_running = false;
  (void)review_diffs_when_ready(state)(proposed().original, proposed().proposed);
  wait_for_diffs();
  EXPECT_TRUE(w->find_all_by_text("Comparing…").empty());
  // The 6 lines and 3 hunks are those of counter.ts; other.ts shows up in the file count alone.
  EXPECT_TRUE(w->find_by_text("2 files · 6 lines · 3 / 3 hunks included · 3 pending"));
  EXPECT_TRUE(find("hunk-chip:3"));
  EXPECT_TRUE(find("review-rows"));
  EXPECT_EQ(active_index(), 0u);
}

TEST_F(EditorReviewTest, KeysAfterAClickOnAHunkRowMoveAndDecide) {
  propose(3);
  open();
  // The click does two things the keys depend on: it makes hunk 1 active and moves the focus into
  // the review.
  press(added_line(1));
  EXPECT_EQ(active_index(), 1u);
  // Accepting 1, 2 and 0 in turn: 1 → 2 → 0 → 1.
  ASSERT_TRUE(w->key("alt-a"));
  EXPECT_EQ(active_index(), 2u);
  ASSERT_TRUE(w->key("alt-a"));
  EXPECT_EQ(active_index(), 0u);
  ASSERT_TRUE(w->key("alt-a"));
  // With nothing left pending, the move goes to the next hunk by position, 0 to 1.
  EXPECT_EQ(active_index(), 1u);
  EXPECT_EQ(proposed().reviewed_hunks, (std::set<std::uint64_t>{0, 1, 2}));
  w->key("alt-j");
  EXPECT_EQ(active_index(), 2u);
  w->key("alt-j");
  // Unlike the move after a decision, alt-j stops at the last hunk and does not wrap.
  EXPECT_EQ(active_index(), 2u);
  w->key("alt-k");
  EXPECT_EQ(active_index(), 1u);
  w->key("alt-d");
  // Hunk 1 was accepted earlier; a new decision replaces the old one.
  EXPECT_EQ(proposed().rejected_hunks, (std::set<std::uint64_t>{1}));
  EXPECT_EQ(active_index(), 2u);  // all decided: the next hunk
  w->key("alt-c");
  EXPECT_TRUE(find("hunk-hidden:3"));
  // The two hidden rows are the hunk's added and removed line.
  EXPECT_TRUE(w->find_by_text("Hidden rows: 2"));
  EXPECT_TRUE(find("editor-button:Expand this hunk"));
  w->key("alt-c");
  EXPECT_FALSE(find("hunk-hidden:3"));
  EXPECT_TRUE(view.read(t.app()).collapsed_hunks.empty());
  // A click on an unchanged line keeps the active hunk.
  press("review-line:0");
  EXPECT_EQ(active_index(), 2u);
}

TEST_F(EditorReviewTest, KeysWithoutAProposalDoNotRedraw) {
  state->open_documents.write()->push_back(OpenDocument{path, "a\n", "a\n", false});
  *state->active_file.write() = path;
  open();
  w->click(w->find_by_text("Working file")->center());
  // Flushes any redraw the click caused, so it is not counted against the first key.
  w->draw_if_needed();
  for (const char* key : {"alt-k", "alt-j", "alt-n", "alt-a", "alt-d", "alt-c"}) {
    // Read afresh for each key, so one key that redraws does not fail the ones after it.
    const std::uint64_t before = w->render_count(view.id());
    w->key(key);
    EXPECT_EQ(w->render_count(view.id()), before) << key;
  }
}

TEST_F(EditorReviewTest, KeysAreInertWhileTheChatInputHasFocus) {
  propose(3);
  open();
  press(added_line(1));
  chat.read(t.app()).focus_handle().focus(w->window());
  w->draw();
  w->key("alt-j");
  w->key("alt-a");
  // A key that leaked through would show: alt-j would move to index 2, and alt-a would put a hunk
  // into the reviewed set.
  EXPECT_EQ(active_index(), 1u);
  EXPECT_TRUE(proposed().reviewed_hunks.empty());
}

// Once an auto-fix runs its checks, its files are on disk: the tab shows the file (saved, as the
// document holds it), not the review of the text from before.
TEST_F(EditorReviewTest, AnAutoFixRunningItsChecksShowsTheFileNotTheReview) {
  propose(3);
  open();
  state->review.write()->applying = true;
  w->draw();
  // The applying flag alone keeps the review on screen; the first command result is what switches
  // the tab to the file.
  EXPECT_TRUE(w->find_by_text("REVIEW"));
  state->review.write()->command_results.push_back({"$ npm test", false});
  w->draw();
  EXPECT_FALSE(w->find_by_text("REVIEW"));
  // Three hunks give six lines, and the empty line after the final newline is the seventh.
  EXPECT_TRUE(w->find_by_text("saved | lines: 7"));
  // Ended, the review of what is left shows again.
  state->review.write()->applying = false;
  w->draw();
  EXPECT_TRUE(w->find_by_text("REVIEW"));
}

TEST_F(EditorReviewTest, DecisionControlsAreInertWhileApplying) {
  propose(3);
  auto actions = std::make_shared<RecordingActions>();
  open();
  // The recorder is attached so that an empty call list proves the buttons did nothing, rather
  // than that no panel was there to call.
  view.update(t.app(), [&](EditorView& v, Context<EditorView>&) { v.chat_view = actions; });
  {
    // The inner scope ends the write handle before the next draw reads the review.
    auto review = state->review.write();
    review->applying = true;
    review->apply_status = "Applying accepted changes";
  }
  w->draw();
  EXPECT_EQ(w->find_by_text("Applying accepted changes")->text_style.color, rgb(p.warning));
  for (const char* id : {"editor-button:Reject the active hunk and exclude it",
                         "editor-button:Reject this hunk. Shortcut: Alt+D",
                         "editor-button:Accept the whole file and include all its hunks",
                         "editor-button:Reject the whole file and exclude it from the set",
                         "editor-text-button:Apply", "editor-text-button:Apply with auto-fix",
                         "editor-text-button:Discard change set"}) {
    // press() fails on a missing id, so this also checks that the controls stay drawn while inert.
    press(id);
  }
  EXPECT_TRUE(proposed().reviewed_hunks.empty());
  EXPECT_TRUE(actions->calls.empty());
  // Moving stays possible.
  press("hunk-chip:2");
  EXPECT_EQ(active_index(), 1u);
}

TEST_F(EditorReviewTest, ApplyButtonsReachTheAssistantPanel) {
  propose(1);
  open();
  press("editor-text-button:Apply");
  // Without a panel attached, the button reports through the status text instead of calling
  // anything.
  EXPECT_EQ(*state->status_text.read(), "Assistant panel is unavailable");
  auto actions = std::make_shared<RecordingActions>();
  view.update(t.app(), [&](EditorView& v, Context<EditorView>&) { v.chat_view = actions; });
  press("editor-text-button:Apply");
  press("editor-text-button:Apply with auto-fix");
  press("editor-text-button:Discard change set");
  EXPECT_EQ(actions->calls, (std::vector<std::string>{"apply", "auto-heal", "discard"}));
}

TEST_F(EditorReviewTest, WholeFileButtonsActOnTheSelectedFile) {
  const std::string other_text = lines_of(2, "x");
  propose(2, {proposal_file("src/other.ts", "", other_text, FileEditOperation::Create)});
  open();
  EXPECT_TRUE(w->find_by_text("new 1"));
  EXPECT_TRUE(w->find_by_text("mod 1"));
  // The selection moves while counter.ts stays the active file, which tells apart the two files
  // the button could act on.
  state->review.write()->selected_file = "src/other.ts";
  press("editor-button:Reject the whole file and exclude it from the set");
  EXPECT_TRUE(proposed().reviewed_hunks.empty());
  // The created file has an empty original, so its four added lines form a single hunk, index 0.
  EXPECT_EQ(state->review.read()->files[1].rejected_hunks, (std::set<std::uint64_t>{0}));
}

TEST_F(EditorReviewTest, HintsOfChipsHeadersAndFileEntries) {
  propose(3);
  open();
  auto hint_over = [&](const std::string& id) {
    const std::optional<ElementInfo> e = find(id);
    // Returning the missing id as the hint makes the comparison fail with a readable message.
    if (!e) return std::string("no element ") + id;
    w->mouse_move(e->center());
    return view.read(t.app()).hover_hint.value_or("");
  };
  EXPECT_EQ(hint_over("hunk-chip:2"), "Hunk 2 · 2 lines · pending review");
  EXPECT_EQ(hint_over("hunk-header:2"), "Click to focus this diff hunk and review it");
  EXPECT_EQ(hint_over("review-file:src/counter.ts"),
            "src/counter.ts · Modified · 3 / 3 hunks included · 3 pending");
}

TEST_F(EditorReviewTest, ChipsAndEntriesStopAtTheirLimits) {
  std::vector<ProposalFile> more;
  // Twelve further files, f1 to f12, make 13 with counter.ts.
  for (int i = 1; i < 13; ++i) more.push_back(proposal_file("f" + std::to_string(i)));
  propose(100, std::move(more));
  open();
  EXPECT_TRUE(find("hunk-chip:96"));
  EXPECT_FALSE(find("hunk-chip:97"));
  // 100 hunks less the 96 chips drawn leaves 4.
  EXPECT_TRUE(w->find_by_text("+4"));
  // counter.ts takes the first entry, so f11 is the twelfth and last one drawn.
  EXPECT_TRUE(find("review-file:f11"));
  EXPECT_FALSE(find("review-file:f12"));
  // The totals still count what the limits leave undrawn: 100 hunks of 2 lines and 13 files.
  EXPECT_TRUE(w->find_by_text("13 files · 200 lines · 100 / 100 hunks included · 100 pending"));
}

TEST_F(EditorReviewTest, TextsFollowTheLocale) {
  struct Case {
    const char* locale;
    const char* header;
    const char* status;
    const char* apply;
  };
  // The bare tag "ru" is expected to give English: a matching language prefix is not enough to
  // select Russian.
  for (const Case& c : {Case{"ru-RU", "ПРОВЕРКА", "Осталось проверить 1 блоков.", "Применить"},
                        Case{"ru", "REVIEW", "1 hunks are still pending.", "Apply"}}) {
    state->provider_settings.write()->locale = c.locale;
    // Drops the previous pass's document, since propose() would otherwise add a second one with
    // the same path.
    state->open_documents.write()->clear();
    propose(1);
    open();
    EXPECT_TRUE(w->find_by_text(c.header)) << c.locale;
    EXPECT_TRUE(w->find_by_text(c.status)) << c.locale;
    EXPECT_TRUE(w->find_by_text(c.apply)) << c.locale;
    // These two labels stay the same in both languages.
    EXPECT_TRUE(w->find_by_text("new 0")) << c.locale;
    EXPECT_TRUE(w->find_by_text("MOD")) << c.locale;
  }
}

}  // namespace
}  // namespace vy::app
