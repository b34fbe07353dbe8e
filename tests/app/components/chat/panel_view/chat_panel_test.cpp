// The assistant panel in a headless window over a real ChatView: the rows and their ids, folding,
// following the tail, the body blocks, reasoning, presets, the thread bar, the proposal card, the
// composer and the panel without a workspace.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/chat/chat_view.h"
#include "app/components/chat/panel/panel_colors.h"
#include "app/components/chat/run_texts.h"
#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "app/state/review_diffs.h"
#include "core/runtime/channel.h"
#include "core/support/clock.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;

// Records what the view starts; the run's channel stays open (and silent) while the test holds it.
class RecordingStarters : public RunStarters {
 public:
  // Instruction and kind are kept together per run, in the order the runs were started, so a test
  // can match a press with what it asked for.
  struct Start {
    std::string instruction;
    ArchitectRequestKind kind;
  };
  AssistantRunHandle start_assistant_run(std::shared_ptr<AppState>, std::vector<ChatMessageView>,
                                         std::string instruction,
                                         ArchitectRequestKind kind) override {
    starts.push_back({std::move(instruction), kind});
    return open_run();
  }
  AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState>) override {
    ++applies;
    return open_run();
  }
  AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState>) override {
    ++auto_fix_applies;
    return open_run();
  }
  std::vector<Start> starts;
  int applies = 0, auto_fix_applies = 0;
  std::vector<ChatRunSender> senders;

 private:
  // The sender is stored because destroying it closes the channel, and the view would then see its
  // run end at once. Clearing senders is therefore how end_runs finishes every open run.
  AssistantRunHandle open_run() {
    auto [tx, rx] = channel<ChatRunEvent>();
    senders.push_back(std::move(tx));
    return {std::move(rx), TaskHandle()};
  }
};

// Allows a difference just under 0.02 a channel, about 5 steps of 255, to absorb rounding in the
// painted pixels. Alpha is not compared.
bool same(ui::Rgba a, ui::Rgba b) {
  return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
}

ChatMessageView message(ChatRole role, std::string content) {
  ChatMessageView m;
  m.role = role;
  m.content = std::move(content);
  return m;
}

// Builds a compact system message with one activity per status. The counter goes up only after the
// label is made, so key "a0" belongs to "Read File 0". Without a group key the row's id is made
// from its place among the rows, as in "chat-row-compact-compact-2".
ChatMessageView group(std::optional<std::string> key, std::vector<ActivityStatus> statuses,
                      std::optional<std::string> title = "Assistant actions") {
  ChatMessageView m;
  m.role = ChatRole::System;
  m.compact = true;
  m.group_key = std::move(key);
  m.title = std::move(title);
  int n = 0;
  for (ActivityStatus s : statuses) {
    ChatActivityItem a;
    a.key = "a" + std::to_string(n);
    a.label = "Read File " + std::to_string(n++);
    a.status = s;
    a.detail = "src/main.rs";
    m.activities.push_back(a);
  }
  return m;
}

// The state exists before any window, so a test can prepare it and then call open. Members are
// destroyed in reverse order: the window and the view go before the clock, to which the view holds
// a plain pointer, and before the test app they run in.
class ChatPanelTest : public ::testing::Test {
 protected:
  // A root and a model that is not blank are what make the panel usable: without the first it is
  // inert, and without the second the send button is.
  void SetUp() override {
    std::filesystem::create_directories(root);
    state->workspace.write()->workspace_root = root;
    state->provider_settings.write()->model = "deepseek-chat";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // The builder lambda fills in view while the window is being made, so view can be used as soon
  // as open returns. State, starters and clock outlive the window; a test that opens several in
  // turn has to undo what the previous pass left in them.
  void open(ui::Size size = {420, 640}) {
    w = std::make_unique<ui::TestWindow>(t, size, [this](ui::Window& window, ui::App& app) {
      ChatViewOptions o;
      o.starters = starters;
      o.clock = &clock;
      view = ChatView::create(window, app, state, o);
      return ui::AnyView(view);
    });
  }
  // Replaces the whole thread directly in the state, then notifies the view, which has not been
  // told of the write, and draws. Passing an empty list is also the tests' way to redraw after
  // some other change of state.
  void set_messages(std::vector<ChatMessageView> m) {
    *state->chat_messages.write() = std::move(m);
    view.update(t.app(), [](ChatView&, ui::Context<ChatView>& cx) { cx.notify(); });
    w->draw_if_needed();
  }
  // The proposal's diffs are made off the UI thread; the frame after they are ready draws them.
  void wait_for_review_diffs() {
    // A fatal assertion leaves only this helper, so the calling test would go on after a timeout.
    // On success the redraw empties the thread, so a test that needs messages has to set them
    // after this call.
    ASSERT_TRUE(t.run_until([&] { return review_diffs_ready(*state); }));
    set_messages({});
  }
  template <class F>
  void with_view(F f) {
    // The change and the notification happen in one update, so the next frame shows the change.
    // With an empty function this is a plain repaint.
    view.update(t.app(), [&](ChatView& v, ui::Context<ChatView>& cx) {
      f(v);
      cx.notify();
    });
    w->draw_if_needed();
  }
  bool busy() { return view.read(t.app()).is_busy(); }
  // Closes every run's channel and lets the poll loop end the runs.
  void end_runs() {
    // Destroying the senders closes the channels, but the view learns of it only when its poll
    // runs, hence the wait. Call this before pressing something that needs an idle view.
    starters->senders.clear();
    ASSERT_TRUE(t.run_until([&] { return !busy(); }));
    w->draw_if_needed();
  }
  PanelColors colors() { return panel_colors(theme_palette(*state->theme_mode.read())); }
  // Renders first, so the pixel belongs to the current frame. Coordinates are cut to whole pixels.
  ui::Rgba pixel_at(ui::Point p) {
    w->render();
    return w->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  // A small mark (a dot) of the colour within a few pixels above or below the point.
  bool colour_near(ui::Point p, ui::Rgba colour) {
    // Scans 13 pixels in one column, from 6 above to 6 below, and one match is enough. The text's
    // centre and the mark's centre may differ by a few pixels, but x has to be right.
    w->render();
    for (int dy = -6; dy <= 6; ++dy) {
      if (same(w->pixel(static_cast<int>(p.x), static_cast<int>(p.y) + dy), colour)) return true;
    }
    return false;
  }
  ui::ScrollHandle list_scroll() { return view.read(t.app()).scroll_handle; }

  // The fixture's address is part of the name, so two fixtures alive in one process never share a
  // directory. That matters because TearDown removes it with all it holds.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("chat-panel-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  ui::TestApp t;
  std::shared_ptr<AppState> state =
      std::make_shared<AppState>(std::make_shared<Runtime>(1), unwired_job_launcher(),
                                 std::make_shared<MemoryCredentialStore>());
  std::shared_ptr<RecordingStarters> starters = std::make_shared<RecordingStarters>();
  // Time stands still unless a test moves it, so labels that depend on time can be checked
  // exactly.
  ManualClock clock;
  ui::Entity<ChatView> view;
  std::unique_ptr<ui::TestWindow> w;
};

// Six messages give four rows. The blank streaming answer and the group with a blank title and no
// activities are left out, and ids count the rows that remain: "Answer", at index 2, becomes
// chat-row-1, and the last two groups take numbers 2 and 3. A group with a title but no activities
// still shows, as "0/0 completed".
TEST_F(ChatPanelTest, RowsOfVisibleMessagesOnly) {
  open();
  ChatMessageView streaming = message(ChatRole::Assistant, "  ");
  streaming.streaming = true;
  ChatMessageView titled_empty = group(std::nullopt, {}, "Only a title");
  ChatMessageView untitled = group(std::nullopt, {ActivityStatus::Success}, std::nullopt);
  untitled.role = ChatRole::Assistant;
  set_messages({message(ChatRole::User, "Question *as typed*"), streaming,
                message(ChatRole::Assistant, "Answer"), group(std::nullopt, {}, " "), titled_empty,
                untitled});
  EXPECT_TRUE(w->find_by_id("chat-row-0"));
  EXPECT_TRUE(w->find_by_id("chat-row-1"));
  EXPECT_FALSE(w->find_by_id("chat-row-2"));
  EXPECT_TRUE(w->find_by_id("chat-row-compact-compact-2"));
  EXPECT_TRUE(w->find_by_id("chat-row-compact-compact-3"));
  EXPECT_TRUE(w->find_by_text("Question *as typed*"));  // user text as stored
  EXPECT_TRUE(w->find_by_text("Only a title"));
  EXPECT_TRUE(w->find_by_text("0/0 completed"));
  EXPECT_TRUE(w->find_by_text("AI"));  // the role label of an untitled group
  EXPECT_TRUE(w->find_by_text("ready"));
  EXPECT_FALSE(w->find_by_text("streaming"));
  EXPECT_FALSE(w->find_by_text("How can I help?"));
}

// A group in the middle of the thread has rows above and below it, so a wrong scroll correction
// would visibly move the reference row.
TEST_F(ChatPanelTest, GroupStartsFoldedAndUnfoldsInPlace) {
  open();
  std::vector<ChatMessageView> m;
  for (int i = 0; i < 12; ++i) m.push_back(message(ChatRole::User, "Message " + std::to_string(i)));
  m.push_back(group("run-1-group-1",
                    {ActivityStatus::Success, ActivityStatus::Failed, ActivityStatus::Running}));
  for (int i = 12; i < 20; ++i)
    m.push_back(message(ChatRole::User, "Message " + std::to_string(i)));
  set_messages(m);
  const auto card = w->find_by_id("chat-row-compact-run-1-group-1");
  ASSERT_TRUE(card) << "the group is built while the list shows the top";
  EXPECT_TRUE(w->find_by_text("\u25B8"));
  EXPECT_FALSE(w->find_by_text("Read File 0"));
  EXPECT_TRUE(w->find_by_text("failed"));  // one failure wins over running rows
  // Either count passes, so this test leaves open whether a failed activity counts as completed.
  EXPECT_TRUE(w->find_by_text("1/3 completed") || w->find_by_text("2/3 completed"));
  // Scroll so that the group sits in the middle, then unfold it.
  ui::ScrollHandle scroll = list_scroll();
  // Setting the offset does not draw anything. The layout has to be invalidated and drawn before
  // the bounds of row 3 can serve as the reference.
  scroll.set_offset({0, 300});
  w->window().invalidate_layout(view.id());
  w->draw();
  const auto top_before = w->find_by_id("chat-row-3")->bounds.top();
  w->click(w->find_by_text("Assistant actions")->center());
  EXPECT_TRUE(w->find_by_text("\u25BE"));
  EXPECT_TRUE(w->find_by_text("Read File 0"));
  w->draw();
  // The row is looked up anew after the fold, since the earlier bounds belong to an older frame.
  // Half a pixel is allowed for rounding.
  ASSERT_TRUE(w->find_by_id("chat-row-3"));
  EXPECT_NEAR(w->find_by_id("chat-row-3")->bounds.top(), top_before, 0.5);
  // A second click folds it back, the top row still in place.
  w->click(w->find_by_text("Assistant actions")->center());
  EXPECT_TRUE(w->find_by_text("\u25B8"));
  EXPECT_FALSE(w->find_by_text("Read File 0"));
  w->draw();
  ASSERT_TRUE(w->find_by_id("chat-row-3"));
  EXPECT_NEAR(w->find_by_id("chat-row-3")->bounds.top(), top_before, 0.5);
}

// At the tail two rules compete: following would jump to the new end, while a fold must hold the
// top row. The four activities add height below the view's top, so keeping the place means that
// the offset does not change at all.
TEST_F(ChatPanelTest, UnfoldAtTheTailKeepsTheTopRow) {
  open();
  std::vector<ChatMessageView> m;
  for (int i = 0; i < 20; ++i) m.push_back(message(ChatRole::User, "Message " + std::to_string(i)));
  m.push_back(group("run-1-group-1", {ActivityStatus::Success, ActivityStatus::Success,
                                      ActivityStatus::Success, ActivityStatus::Success}));
  set_messages(m);
  w->draw();
  w->draw();
  ui::ScrollHandle scroll = list_scroll();
  // Makes sure the thread really overflows the view; otherwise an unchanged offset would prove
  // nothing.
  ASSERT_GT(scroll.max_offset().height, 100);
  ASSERT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5);
  const float offset_before = scroll.offset().y;
  w->click(w->find_by_text("Assistant actions")->center());
  ASSERT_TRUE(w->find_by_text("Read File 3"));
  w->draw();
  w->draw();
  EXPECT_NEAR(scroll.offset().y, offset_before, 0.5);
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

// Message i has the same text and role whatever n is, so long_thread(31) is long_thread(30) with
// one message added. A test can thus grow a thread without altering its older rows.
std::vector<ChatMessageView> long_thread(int n) {
  std::vector<ChatMessageView> m;
  for (int i = 0; i < n; ++i) {
    m.push_back(message(i % 2 ? ChatRole::Assistant : ChatRole::User,
                        "Line of message " + std::to_string(i)));
  }
  return m;
}

// Covers both sides of the 96 px limit: 50 px above the end still follows, while a further 400 px
// up does not.
TEST_F(ChatPanelTest, FollowsTheTailOnlyNearTheBottom) {
  open();
  set_messages(long_thread(30));
  *state->active_thread_id.write() = "chat-1";  // another thread: to the bottom once laid out
  set_messages(long_thread(30));
  w->draw();
  ui::ScrollHandle scroll = list_scroll();
  ASSERT_GT(scroll.max_offset().height, 300);
  EXPECT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5);
  // Within 96 px of the bottom, new content is followed.
  const ui::Point middle = w->find_by_id("chat-messages")->center();
  w->scroll_wheel(middle, {0, 50}, false);
  set_messages(long_thread(31));
  // The extra draws let the jump asked for by the new content take effect before the offset is
  // read.
  w->draw();
  w->draw();
  EXPECT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5);
  // Reading older messages: growing content does not move the view.
  w->scroll_wheel(middle, {0, 400}, false);
  const float reading = scroll.offset().y;
  // Guards the setup: if the wheel had left the view within 96 px of the end, the list would
  // rightly follow and the check below would test the wrong case.
  ASSERT_GT(scroll.max_offset().height - reading, 96);
  // Growing the thread twice also catches a list that stays put for one update and jumps on the
  // next.
  set_messages(long_thread(32));
  w->draw();
  set_messages(long_thread(33));
  w->draw();
  EXPECT_NEAR(scroll.offset().y, reading, 0.5);
}

// Going from 4 rows to 40 means the new bottom cannot be known from the old layout. An empty
// thread has no end to scroll to and shows the greeting instead.
TEST_F(ChatPanelTest, ThreadSwitchScrollsToTheBottom) {
  open();
  *state->active_thread_id.write() = "a";
  set_messages(long_thread(4));
  *state->active_thread_id.write() = "b";
  set_messages(long_thread(40));
  w->draw();
  w->draw();
  ui::ScrollHandle scroll = list_scroll();
  EXPECT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5);
  EXPECT_TRUE(w->find_by_text("Line of message 39"));
  *state->active_thread_id.write() = "c";
  set_messages({});
  EXPECT_TRUE(w->find_by_text("How can I help?"));
}

// One message holds every kind of block, and each is recognised by its drawn text and style. List
// items are numbered by position, so the source's "7. two" is drawn as "2. two". Inline marks are
// resolved in the bullet but kept literally in the code line, as is its indent.
TEST_F(ChatPanelTest, BodyBlocksAreDrawnByKind) {
  open({520, 900});
  set_messages(
      {message(ChatRole::Assistant,
               "# Big\n## Middle\n### Small\n####### Tiny\n- bullet **b**\n1. one\n7. two\n"
               "| H1 | H2 |\n|---|---|\n| r0 | x |\n| r1 | y |\n\n```js\n  let **x**;\n```")});
  const PanelColors c = colors();
  struct Case {
    const char* text;
    float size;
  };
  for (const Case& k :
       std::vector<Case>{{"Big", 17}, {"Middle", 15}, {"Small", 13}, {"Tiny", 13}}) {
    const auto e = w->find_by_text(k.text);
    ASSERT_TRUE(e) << k.text;
    EXPECT_EQ(e->text_style.size, ui::px(k.size)) << k.text;
    EXPECT_EQ(e->text_style.weight, 600) << k.text;
  }
  EXPECT_TRUE(w->find_by_text("bullet b"));
  EXPECT_TRUE(w->find_by_text("1. one"));
  EXPECT_TRUE(w->find_by_text("2. two"));
  const auto code = w->find_by_text("  let **x**;");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->text_style.family, "Menlo");
  EXPECT_EQ(code->text_style.size, ui::px(11));
  // Stripes: even body rows on the app background, odd ones on the surface; the header raised.
  auto beside = [&](const char* text) {
    // Samples 4 px to the right of the text, where the row's background shows and no glyph is
    // painted.
    const auto e = *w->find_by_text(text);
    return pixel_at({e.bounds.right() + 4, e.center().y});
  };
  EXPECT_TRUE(same(beside("H1"), c.surface_raised));
  EXPECT_TRUE(same(beside("r0"), c.app_background));
  EXPECT_TRUE(same(beside("r1"), c.surface));
  EXPECT_EQ(w->find_by_text("H1")->text_style.weight, 600);
  EXPECT_EQ(w->find_by_text("r0")->text_style.size, ui::px(12));
}

// The dot beside "Assistant response" has the colour of the answer's state: a failed answer
// carries no success mark.
TEST_F(ChatPanelTest, TheAnswersDotHasTheColourOfItsState) {
  open();
  const PanelColors c = colors();
  struct Case {
    const char* name;
    bool streaming;
    bool failed;
    ui::Rgba color;
  };
  for (const Case& k :
       {Case{"ready", false, false, c.success}, Case{"failed", false, true, c.danger},
        Case{"streaming", true, false, c.warning}}) {
    SCOPED_TRACE(k.name);
    ChatMessageView answer = message(ChatRole::Assistant, "Some text.");
    // The run id makes this an answer that belongs to a run; the two flags below then give its
    // state.
    answer.run_id = 1;
    answer.streaming = k.streaming;
    answer.run_failed = k.failed;
    set_messages({message(ChatRole::User, "q"), answer});
    // With the label starting at x = 100 the dot covers 86 to 92, so the probe falls on its centre
    // at 89.
    const auto label = w->find_by_text("Assistant response");
    ASSERT_TRUE(label);
    // The 6 px dot ends 8 px before the label.
    EXPECT_TRUE(colour_near({label->bounds.left() - 8 - 3, label->center().y}, k.color));
  }
}

// The first answer has reasoning broken inside its words, the second a normal sentence. The
// sentence serves as the preview, so it is drawn once while folded and twice once the body is
// unfolded.
TEST_F(ChatPanelTest, ReasoningFoldsAndHidesFragments) {
  open();
  ChatMessageView a = message(ChatRole::Assistant, "Done.");
  a.run_id = 4;
  a.reasoning = "I\nam\ngo\ning\nto\nre\nad\nthe\nfi\nle\nno\nw\n";
  ChatMessageView b = message(ChatRole::Assistant, "Second.");
  b.reasoning = "A careful thought about the layout.";
  set_messages({a, b});
  // Accepts the hidden notice or two plain titles, so this line does not insist on how the broken
  // text is presented.
  EXPECT_TRUE(w->find_by_text("Reasoning hidden") || w->find_all_by_text("Reasoning").size() == 2);
  EXPECT_TRUE(w->find_by_text("A careful thought about the layout."));  // the preview
  EXPECT_EQ(w->find_all_by_text("\u25B8").size(), 2u);
  // Picks the lowest title on the screen, which is the second answer's, without relying on the
  // order of the search. It searches on every call because unfolding moves things, and at least
  // one title has to be drawn.
  auto second_title = [&] {
    auto all = w->find_all_by_text("Reasoning");
    return std::max_element(
               all.begin(), all.end(),
               [](const auto& a, const auto& b) { return a.bounds.top() < b.bounds.top(); })
        ->center();
  };
  w->click(second_title());
  EXPECT_EQ(w->find_all_by_text("A careful thought about the layout.").size(), 2u);
  w->click(second_title());
  EXPECT_EQ(w->find_all_by_text("A careful thought about the layout.").size(), 1u);
}

TEST_F(ChatPanelTest, PresetsSendTheirPromptAndKind) {
  open();
  EXPECT_TRUE(w->find_by_text("How can I help?"));
  // Right and middle presses come first, while nothing has started yet, so the empty list proves
  // that they were ignored. The left click after them starts exactly one run.
  w->mouse_down(w->find_by_text("Plan changes")->center(), ui::MouseButton::Right);
  w->mouse_down(w->find_by_text("Plan changes")->center(), ui::MouseButton::Middle);
  EXPECT_TRUE(starters->starts.empty());
  w->click(w->find_by_text("Plan changes")->center());
  ASSERT_EQ(starters->starts.size(), 1u);
  EXPECT_EQ(starters->starts[0].instruction, "Build a change plan for the current project.");
  EXPECT_EQ(starters->starts[0].kind, ArchitectRequestKind::Plan);
  // The prompt joins the thread as a message, so the greeting for an empty thread gives way to it.
  EXPECT_FALSE(w->find_by_text("How can I help?"));
  EXPECT_TRUE(w->find_by_text("Build a change plan for the current project."));
}

TEST_F(ChatPanelTest, ExplainPresetIsAChatRequest) {
  open();
  w->click(w->find_by_text("Explain architecture")->center());
  ASSERT_EQ(starters->starts.size(), 1u);
  EXPECT_EQ(starters->starts[0].kind, ArchitectRequestKind::Chat);
}

TEST_F(ChatPanelTest, ThreadTitleAndDot) {
  // This local hides the fixture's t for the rest of the test, so the test app is reached only
  // through helpers such as with_view.
  ChatThread t;
  t.id = "chat-7";
  t.title = "Fix the parser";
  t.workspace_root = root.string();
  state->chat_threads.write()->push_back(t);
  open();
  // No thread is active yet, so the stored one is not shown. An id that matches no stored thread
  // gives the same default title further down.
  EXPECT_TRUE(w->find_by_text("New dialog"));
  *state->active_thread_id.write() = "chat-7";
  set_messages({});
  EXPECT_TRUE(w->find_by_text("Fix the parser"));
  auto dot_is = [&](const char* title, ui::Rgba colour) {
    const auto t = *w->find_by_text(title);
    // The dot's centre is 12 px left of the title: an 8 px gap and half of an 8 px dot.
    return colour_near({t.bounds.left() - 8 - 4, t.center().y}, colour);
  };
  EXPECT_TRUE(dot_is("Fix the parser", kIdleDot));
  // The phase is set by hand and no run is started, so nothing has to be ended before it goes back
  // to idle.
  with_view([](ChatView& v) { v.run_phase = RunPhase::Running; });
  EXPECT_TRUE(dot_is("Fix the parser", colors().accent));
  *state->active_thread_id.write() = "chat-unknown";
  with_view([](ChatView& v) { v.run_phase = RunPhase::Idle; });
  EXPECT_TRUE(w->find_by_text("New dialog"));
  EXPECT_TRUE(dot_is("New dialog", kIdleDot));
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

Proposal two_file_proposal() {
  Proposal p;
  p.request = "Rename the helper";
  p.summary = "Rename the helper";
  ProposalFile a;
  a.path = "src\\ui\\app.ts";
  a.original = "a\nb\nc\nd\ne\nf\n";
  a.proposed = "A\nb\nC\nd\nE\nf\n";  // three hunks
  a.reviewed_hunks = {0};
  a.operation = FileEditOperation::Update;
  ProposalFile b;
  b.path = "new.txt";
  b.proposed = "x\n";
  b.operation = FileEditOperation::Create;
  b.reviewed_hunks = {0, 5, 9};  // stale indices: still "ready"
  p.files = {a, b};
  p.selected_file = "new.txt";
  return p;
}

TEST_F(ChatPanelTest, TheCardSaysComparingUntilItsDiffsAreReady) {
  // With the flag set the view takes it that a job is already at work and shows the waiting text.
  // Once the flag is cleared, asking for one diff gets the work going; the returned value is not
  // needed.
  state->review_diffs_running = true;  // as if its diffs were being computed
  state->provider_settings.write()->locale = "ru-RU";
  *state->review.write() = two_file_proposal();
  open();
  set_messages({});
  // Both rows' pills and the selected file's line.
  EXPECT_EQ(w->find_all_by_text("Сравнение…").size(), 3u);
  // A pending count here would have to come from diffs that do not exist yet.
  EXPECT_FALSE(w->find_by_text("2"));
  // The job runs.
  state->review_diffs_running = false;
  (void)review_diffs_when_ready(state)("", "x\n");
  wait_for_review_diffs();
  EXPECT_TRUE(w->find_all_by_text("Сравнение…").empty());
  EXPECT_TRUE(w->find_by_text("2"));
}

// Once applied the card stands as the apply's record: nothing on it applies the change again, and
// nothing does while an apply runs.
TEST_F(ChatPanelTest, TheCardOffersNoApplyAfterAnApplyOrWhileOneRuns) {
  *state->review.write() = two_file_proposal();
  open();
  set_messages({});
  wait_for_review_diffs();
  // Shows that the button is there to begin with, so its absence below means something.
  EXPECT_TRUE(w->find_by_text("Apply with auto-fix"));
  state->review.write()->applying = true;
  set_messages({});
  for (const char* label : {"Apply", "Apply with auto-fix", "Rework"}) {
    EXPECT_FALSE(w->find_by_text(label)) << "while applying: " << label;
  }
  {
    // The block ends the life of the write handle before set_messages draws the panel, which reads
    // the same review.
    auto review = state->review.write();
    review->applying = false;
    review->files.clear();
    review->outcome = "Applied successfully to app.ts, new.txt";
  }
  set_messages({});
  // With the files cleared the card still stands, showing zero counts beside the outcome text.
  EXPECT_TRUE(w->find_by_text("mod 0"));
  EXPECT_TRUE(w->find_by_text("Applied successfully to app.ts, new.txt"));
  for (const char* label : {"Apply", "Apply with auto-fix", "Rework"}) {
    EXPECT_FALSE(w->find_by_text(label)) << "after the apply: " << label;
  }
  EXPECT_EQ(starters->applies, 0);
  EXPECT_EQ(starters->auto_fix_applies, 0);
}

// Each file changes its single line, for example "a = 0" to "a = 1" in module_0, so every row has
// one hunk and a name of its own.
Proposal many_file_proposal(std::size_t count) {
  Proposal p;
  p.request = p.summary = "Touch every module";
  for (std::size_t i = 0; i < count; ++i) {
    ProposalFile f;
    f.path = "src/module_" + std::to_string(i) + ".py";
    f.original = "a = " + std::to_string(i) + "\n";
    f.proposed = "a = " + std::to_string(i + 1) + "\n";
    f.operation = FileEditOperation::Update;
    p.files.push_back(std::move(f));
  }
  return p;
}

// Allows half a pixel on each side, so boxes that share an edge count as inside in spite of
// rounding.
bool inside(const ui::Bounds& inner, const ui::Bounds& outer) {
  return inner.left() >= outer.left() - 0.5f && inner.top() >= outer.top() - 0.5f &&
         inner.right() <= outer.right() + 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
}

// However many files the card lists, its file list scrolls inside it and the actions and the
// composer stay in the window and answer a press. The sizes are the panel's in the workspace
// window at 1024 x 700 and 1920 x 1080.
TEST_F(ChatPanelTest, AManyFileCardKeepsItsActionsAndTheComposerInView) {
  // Locale and labels vary together with the size, because longer Russian labels could wrap and
  // push the buttons out where the English ones fit.
  struct Case {
    ui::Size size;
    const char* locale;
    const char *apply, *discard;
  };
  const Case cases[] = {
      {{380, 620}, "en-US", "Apply", "Discard"},
      {{380, 620}, "ru-RU", "Применить", "Отменить"},
      {{520, 1000}, "en-US", "Apply", "Discard"},
      {{520, 1000}, "ru-RU", "Применить", "Отменить"},
  };
  for (const Case& c : cases) {
    for (std::size_t count : {16u, 41u, 150u}) {
      SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.size.width) + "x" +
                   std::to_string(c.size.height) + ", files " + std::to_string(count));
      state->provider_settings.write()->locale = c.locale;
      *state->review.write() = many_file_proposal(count);
      // The starters outlive each window, so the count is reset for the check of exactly one apply
      // in this pass.
      starters->applies = 0;
      open(c.size);
      wait_for_review_diffs();
      // Set after the wait on purpose, since wait_for_review_diffs empties the thread.
      set_messages({message(ChatRole::User, "Please touch them all")});
      const ui::Bounds window{{0, 0}, c.size};
      const auto apply = w->find_by_text(c.apply);
      const auto discard = w->find_by_text(c.discard);
      const auto at = w->find_by_text("@");  // the composer's bottom row
      ASSERT_TRUE(apply && discard && at);
      EXPECT_TRUE(inside(apply->bounds, window)) << apply->bounds.top();
      EXPECT_TRUE(inside(discard->bounds, window)) << discard->bounds.top();
      EXPECT_TRUE(inside(at->bounds, window)) << at->bounds.top();
      // Some of the conversation stays beside the card.
      const auto asked = w->find_by_text("Please touch them all");
      ASSERT_TRUE(asked);
      EXPECT_TRUE(inside(asked->bounds, window)) << asked->bounds.top();
      const auto list = w->find_by_id("proposal-card-files");
      ASSERT_TRUE(list);
      EXPECT_TRUE(inside(list->bounds, window));
      // The list has to end above the buttons, so its rows cannot cover them.
      EXPECT_LT(list->bounds.bottom(), apply->bounds.top());
      // The wheel over the list brings its last row into the list's box.
      const std::string last = "module_" + std::to_string(count - 1) + ".py";
      // Scrolls in small steps and stops once the row is fully inside. The row is found by its
      // text even while it lies outside the box, so its bounds have to be tested. The limit of 200
      // keeps a list that does not scroll from looping forever, and the check after the loop
      // catches that case.
      for (int i = 0; i < 200; ++i) {
        const auto row = w->find_by_text(last);
        ASSERT_TRUE(row);
        if (inside(row->bounds, list->bounds)) break;
        w->scroll_wheel(list->center(), {0, -3});
        w->draw_if_needed();
      }
      EXPECT_TRUE(inside(w->find_by_text(last)->bounds, list->bounds));
      // The actions stayed where they were and a press reaches them.
      EXPECT_EQ(w->find_by_text(c.apply)->bounds.top(), apply->bounds.top());
      w->click(w->find_by_text(c.apply)->center());
      EXPECT_EQ(starters->applies, 1);
      // The apply left a run open, and it has to end before the window closes and the next pass
      // begins.
      end_runs();
      // The composer takes the keys after a press on it.
      // The input's first line, in the 80 px box above the composer's bottom row.
      w->click({at->bounds.left() + 30, at->bounds.top() - 70});
      w->type("ok");
      // Reads the input's own content, which proves that the keys arrived there and not merely
      // that "ok" is drawn somewhere.
      EXPECT_EQ(view.read(t.app()).input.read(t.app()).content(), "ok");
      // open builds the new window before its assignment destroys the old one, so without this
      // reset two windows would exist for a moment.
      w.reset();
    }
  }
}

// Follows one proposal through its whole life: none, ready, applying, each action, and discarded.
// The order matters, since discarding removes the files the earlier steps need.
TEST_F(ChatPanelTest, ProposalCardShowsFilesAndActions) {
  *state->review.write() = Proposal{};
  open();
  EXPECT_FALSE(w->find_by_text("REVIEW"));
  *state->review.write() = two_file_proposal();
  set_messages({});
  wait_for_review_diffs();
  const PanelColors c = colors();
  EXPECT_TRUE(w->find_by_text("REVIEW"));
  EXPECT_TRUE(w->find_by_text("Rename the helper"));
  // The counts are one new file, one modified and none deleted; the last entry, "2", is the number
  // of hunks still pending in app.ts.
  for (const char* pill : {"new 1", "mod 1", "del 0", "MOD", "NEW", "app.ts", "2"}) {
    EXPECT_TRUE(w->find_by_text(pill)) << pill;
  }
  EXPECT_TRUE(w->find_by_text("new.txt · 1 / 1 included · 0 pending"));
  EXPECT_TRUE(w->find_by_text("Detailed review happens in the editor."));
  // The selected row on the accent, the other on the app background.
  const auto selected = *w->find_by_text("new.txt");
  // The sample lies 3 px right of the name, on the row's background. The selected name is drawn in
  // the app background colour so that it stands out on the accent.
  EXPECT_TRUE(same(pixel_at({selected.bounds.right() + 3, selected.center().y}), c.accent));
  EXPECT_EQ(selected.text_style.color, c.app_background);
  const auto other = *w->find_by_text("app.ts");
  EXPECT_TRUE(same(pixel_at({other.bounds.right() + 3, other.center().y}), c.app_background));
  EXPECT_EQ(w->find_by_text("ready")->text_style.color, c.accent);
  // Applying: the status line in warning.
  state->review.write()->applying = true;
  state->review.write()->apply_status = "Running npm test";
  set_messages({});
  EXPECT_EQ(w->find_by_text("Running npm test")->text_style.color, c.warning);
  // The card hides its apply buttons while this flag is set, so it has to be cleared before they
  // can be pressed.
  state->review.write()->applying = false;
  set_messages({});
  // The four buttons call their actions.
  w->click(w->find_by_text("Apply")->center());
  EXPECT_EQ(starters->applies, 1);
  // Ends the run before the next button, so each press meets an idle view and its count can be
  // tied to it.
  end_runs();
  w->click(w->find_by_text("Apply with auto-fix")->center());
  EXPECT_EQ(starters->auto_fix_applies, 1);
  end_runs();
  w->click(w->find_by_text("Rework")->center());
  EXPECT_EQ(starters->starts.size(), 1u);
  end_runs();
  w->click(w->find_by_text("Discard")->center());
  EXPECT_TRUE(w->find_by_text("new 0"));
  EXPECT_FALSE(w->find_by_text("app.ts"));
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

// Goes through the button's three states in one window: inert without a model, ready, and stopping
// a run. The blank model is three spaces, which shows that the test is on trimmed text, while a
// name with spaces around it is still displayed untrimmed.
TEST_F(ChatPanelTest, SendButtonStates) {
  open();
  const PanelColors c = colors();
  auto button_bg = [&](const char* glyph) {
    w->mouse_move({0, 0});  // no hover look
    const auto g = *w->find_by_text(glyph);
    // Samples 5 px left of the glyph, on the button's face.
    return pixel_at({g.bounds.left() - 5, g.center().y});
  };
  // Blank model: inert, a press does nothing.
  state->provider_settings.write()->model = "   ";
  set_messages({});
  EXPECT_TRUE(w->find_by_text("Model"));
  EXPECT_TRUE(same(button_bg("\u2192"), c.hover_background));
  EXPECT_EQ(w->find_by_text("\u2192")->text_style.color, c.text_faint);
  w->click(w->find_by_text("\u2192")->center());
  EXPECT_TRUE(starters->starts.empty());
  // A model with spaces around it: shown as stored, ready; a press submits the input's text.
  state->provider_settings.write()->model = " deepseek-chat ";
  set_messages({});
  EXPECT_TRUE(w->find_by_text(" deepseek-chat "));
  EXPECT_TRUE(same(button_bg("\u2192"), c.accent));
  w->click(w->find_by_text("\u2192")->center());  // an empty input starts nothing
  EXPECT_TRUE(starters->starts.empty());
  // Busy: the stop glyph on warning; a press stops the run.
  with_view([&](ChatView& v) { v.run_phase = RunPhase::Running; });
  // The same button changes both glyph and colour. Since the phase was set by hand, the press
  // alone has to bring the view back to idle.
  EXPECT_TRUE(same(button_bg("\u25A0"), c.warning));
  w->click(w->find_by_text("\u25A0")->center());
  EXPECT_FALSE(busy());
  EXPECT_TRUE(w->find_by_text("\u2192"));
  // The "@" and "#" glyphs never react.
  w->click(w->find_by_text("@")->center());
  w->click(w->find_by_text("#")->center());
  EXPECT_FALSE(*state->model_picker_modal.read());
  // Pressing the model's name opens the picker. The check just before shows that it was still
  // closed, so neither glyph had opened it.
  w->click(w->find_by_text(" deepseek-chat ")->center());
  EXPECT_TRUE(*state->model_picker_modal.read());
}

// Setting the phase directly avoids a real run, and each label then follows from the clock. The
// first check has no start time yet, so the elapsed time has to read 00:00.
TEST_F(ChatPanelTest, WorkingIndicatorWithAnInjectedClock) {
  open();
  const auto start = clock.monotonic_now();
  with_view([&](ChatView& v) {
    v.run_phase = RunPhase::Running;
    v.prompt_chars = 1200;
    v.output_chars = 5;
  });
  EXPECT_TRUE(w->find_by_text("Assistant is working."));
  EXPECT_TRUE(w->find_by_text("00:00 \u2022 sent: " + format_char_count(1200, false) +
                              " \u2022 received: " + format_char_count(5, false)));
  with_view([&](ChatView& v) { v.run_started_at = start; });
  struct Case {
    std::chrono::milliseconds at;
    const char* label;
  };
  // The dots advance every 350 ms in a cycle of four. 349 ms is step 0 with one dot, 350 ms is
  // step 1 with two, 1050 ms is step 3 with four, and 1400 ms is step 4, which wraps to one dot.
  for (const Case& k : std::vector<Case>{
           {0ms, "Assistant is working."},
           {349ms, "Assistant is working."},
           {350ms, "Assistant is working.."},
           {1050ms, "Assistant is working...."},
           {1400ms, "Assistant is working."},
       }) {
    clock.set_monotonic(start + k.at);
    // Moving the clock does not redraw anything, so an empty update asks for the frame.
    with_view([](ChatView&) {});
    EXPECT_TRUE(w->find_by_text(k.label)) << k.at.count();
  }
  // Minutes are not turned into hours: 100 minutes and 5 seconds read "100:05". For the last
  // check, 6,005,000 / 350 gives step 17,157, whose remainder by 4 is 1, hence two dots.
  clock.set_monotonic(start + 100min + 5s);
  with_view([](ChatView&) {});
  const auto stats = w->find_by_text("100:05 \u2022 sent: " + format_char_count(1200, false) +
                                     " \u2022 received: " + format_char_count(5, false));
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->text_style.color, colors().text_muted);
  state->review.write()->applying = true;
  with_view([](ChatView&) {});
  EXPECT_TRUE(w->find_by_text("Apply with auto-fix.."));  // 6,005,000 ms: two stops
}

TEST_F(ChatPanelTest, LongModelNameIsClippedAt168) {
  state->provider_settings.write()->model = "a-very-long-model-name-that-does-not-fit-at-all-v2";
  open();
  const auto glyph = *w->find_by_text("\u25BE");
  // The whole name is still found as text, because clipping affects what is painted and not the
  // stored string.
  const auto name = *w->find_by_text("a-very-long-model-name-that-does-not-fit-at-all-v2");
  const auto send = *w->find_by_text("\u2192");
  // The chooser ends its padding and border after the glyph and starts as far before the name.
  const float chooser_width = glyph.bounds.right() + 8 + 1 - (name.bounds.left() - 8 - 1);
  // Padding of 8 px and a border of 1 px on each side take 18 px, which leaves about 150 px from
  // the start of the name to the end of the glyph.
  EXPECT_NEAR(chooser_width, 168, 1);
  EXPECT_LT(glyph.bounds.right(), send.bounds.left());
}

struct LocaleCase {
  const char* locale;
  bool russian;
};
// The last two are near misses that have to read as English: the language code alone, and the
// right code in the wrong case.
const std::vector<LocaleCase> kLocales = {{"ru-RU", true}, {"ru", false}, {"ru-ru", false}};

TEST_F(ChatPanelTest, NoWorkspacePanelIsStillAndInert) {
  // A path of spaces has to count as no workspace at all, just like an unset one.
  state->workspace.write()->workspace_root = std::filesystem::path("   ");
  open();
  for (const char* text : {"New dialog", "Open or create a project first",
                           "Chat becomes available after you open a project.",
                           "Describe the change... (use @ for context)", "Choose model..."}) {
    EXPECT_TRUE(w->find_by_text(text)) << text;
  }
  EXPECT_FALSE(w->find_by_id("chat-messages"));
  // Presses everything that would react in a working panel: send, history, new thread and the
  // input. The checks after the loop show that no window opened, nothing took the focus and no run
  // began.
  for (const char* glyph :
       {"\u2192", "\u25F7", "+", "Describe the change... (use @ for context)"}) {
    w->click(w->find_by_text(glyph)->center());
  }
  EXPECT_FALSE(*state->chat_history_modal.read());
  EXPECT_FALSE(*state->model_picker_modal.read());
  // An id of 0 means that nothing is focused, so the keys typed next have nowhere to go.
  EXPECT_EQ(w->window().focused_id(), 0u);
  w->type("hello");
  EXPECT_FALSE(w->find_by_text("hello"));
  EXPECT_TRUE(starters->starts.empty());
  // The light theme keeps the dot's fixed colour; the send glyph sits on the accent.
  *state->theme_mode.write() = "light";
  w->draw();
  const auto title = *w->find_by_text("New dialog");
  // The probe is 12 px left of the title, the same place that the thread title test uses.
  EXPECT_TRUE(colour_near({title.bounds.left() - 12, title.center().y}, kIdleDot));
  const auto send = *w->find_by_text("\u2192");
  EXPECT_TRUE(same(pixel_at({send.bounds.left() - 5, send.center().y}), colors().accent));
}

// Each locale is tried in a fresh window, first without a workspace and then with one, because the
// two panels have texts of their own.
TEST_F(ChatPanelTest, RussianOnlyUnderExactlyRuRu) {
  for (const LocaleCase& k : kLocales) {
    state->provider_settings.write()->locale = k.locale;
    state->workspace.write()->workspace_root.reset();
    open();
    // The conversion to bool lets a search result be compared with the expected flag, so one line
    // covers both presence and absence.
    EXPECT_EQ(bool(w->find_by_text("Новый диалог")), k.russian) << k.locale;
    EXPECT_EQ(bool(w->find_by_text("Выбрать модель...")), k.russian) << k.locale;
    state->workspace.write()->workspace_root = root;
    w->draw();
    for (const char* ru : {"Чем могу помочь?", "План изменений", "Разбор архитектуры",
                           "Проверка проекта", "Новый диалог"}) {
      EXPECT_EQ(bool(w->find_by_text(ru)), k.russian) << k.locale << " " << ru;
    }
    EXPECT_EQ(bool(w->find_by_text("How can I help?")), !k.russian) << k.locale;
    w->click(w->find_by_text(k.russian ? "План изменений" : "Plan changes")->center());
    ASSERT_FALSE(starters->starts.empty());
    // Starts pile up over the passes, so the newest is the one this pass made.
    EXPECT_EQ(starters->starts.back().instruction,
              k.russian ? "Составь план изменений для текущего проекта."
                        : "Build a change plan for the current project.");
    end_runs();
    // The thread lives in the shared state. Left in place, the prompt just sent would keep the
    // greeting from showing in the next pass.
    state->chat_messages.write()->clear();
    w.reset();
  }
}

// A group that dropped its oldest rows to stay within its cap says how many are not shown.
TEST_F(ChatPanelTest, GroupSaysHowManyOlderRowsAreNotShown) {
  for (const LocaleCase& k : kLocales) {
    state->provider_settings.write()->locale = k.locale;
    open();
    // The 16 activities are the ones kept, and the omitted count is set by hand next to them. The
    // second group has no such count, so it must not show the line.
    ChatMessageView capped = group("run-1-group-1", std::vector(16, ActivityStatus::Success));
    capped.omitted_activities = 5;
    ChatMessageView whole = group("run-2-group-2", {ActivityStatus::Success});
    set_messages({capped, whole});
    // The group's own title stays English in every locale because it is message data; only the
    // notice is translated.
    const std::string line =
        k.russian ? "Ранние действия не показаны: 5" : "Earlier actions not shown: 5";
    EXPECT_FALSE(w->find_by_text(line)) << "folded";
    w->click(w->find_all_by_text("Assistant actions").front().center());
    w->draw();
    ASSERT_TRUE(w->find_by_text(line)) << k.locale;
    const auto first_row = w->find_by_text("Read File 0");
    ASSERT_TRUE(first_row);
    // The notice stands above the oldest activity still shown, where the dropped ones would have
    // been.
    EXPECT_LT(w->find_by_text(line)->bounds.bottom(), first_row->bounds.top());
    // One line only, for the group that dropped rows.
    EXPECT_EQ(w->find_all_by_text(line).size(), 1u);
    state->chat_messages.write()->clear();
    w.reset();
  }
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

// An answer of short lines (headings, list items and code) of about `bytes` bytes, so that every
// few hundred bytes of it add more than the list's follow slack.
std::string answer_of_short_lines(std::size_t bytes) {
  // Adds whole parts until the size is reached, so the text ends after a closed fence and exceeds
  // the request by less than one part. A part draws five texts: a heading, two points and two code
  // lines.
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    s += "## Part " + n + "\n- point " + n + "\n- another point\n```\nlet x = " + n +
         ";\nlet y = x;\n```\n";
  }
  return s;
}

// Starts without text; the streaming tests write into the thread's last message, so this one has
// to come last.
ChatMessageView streaming_answer() {
  ChatMessageView m = message(ChatRole::Assistant, "");
  m.streaming = true;
  return m;
}

// The top of the first "Part N" heading that is in the list's view.
std::optional<float> first_heading_top(ui::TestWindow& w) {
  // The list has to be on screen, as its bounds are read unchecked. A heading counts when its top
  // edge lies within the list, so one cut off by the upper edge is skipped, and the result is
  // empty when no heading is in view.
  const ui::Bounds list = w.find_by_id("chat-messages")->bounds;
  std::optional<float> top;
  for (const std::string& text : w.all_texts()) {
    if (!text.starts_with("Part ")) continue;
    const float y = w.find_by_text(text)->bounds.top();
    if (y >= list.top() && y < list.bottom() && (!top || y < *top)) top = y;
  }
  return top;
}

TEST_F(ChatPanelTest, FollowsAStreamingAnswerTallerThanTheView) {
  open();
  set_messages({message(ChatRole::User, "Write it all"), streaming_answer()});
  const std::string text = answer_of_short_lines(50 * 1024);
  ui::ScrollHandle scroll = list_scroll();
  std::size_t at = 0;
  // The position is shared by both calls, so the second goes on where the first stopped. Each step
  // writes the whole text so far, not just the new 400 bytes, as a growing message does. A failed
  // assertion in the check leaves only the check, not the stream.
  auto stream_until = [&](std::size_t end, auto check) {
    for (; at < end; at += 400) {
      state->chat_messages.write()->back().content = text.substr(0, std::min(end, at + 400));
      with_view([](ChatView&) {});
      with_view([](ChatView&) {});  // a repaint without new text, as the busy poll does
      check();
    }
  };
  stream_until(text.size() * 3 / 5, [&] {
    ASSERT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5) << at << " bytes";
  });
  // Several times the window's 640 px, so the answer has clearly outgrown the view while being
  // followed.
  ASSERT_GT(scroll.max_offset().height, 5000);
  // Scrolled up to read: the rest of the answer streams in below without moving what is read.
  w->scroll_wheel(w->find_by_id("chat-messages")->center(), {0, 400}, false);
  // A heading's position is used instead of the offset, because it shows directly whether what the
  // reader sees has moved.
  const std::optional<float> reading = first_heading_top(*w);
  ASSERT_TRUE(reading);
  stream_until(text.size(), [&] {
    // If the gap fell to 96 px the list could start following again, and a still heading would no
    // longer be what is tested.
    ASSERT_GT(scroll.max_offset().height - scroll.offset().y, 96);
    ASSERT_EQ(first_heading_top(*w), reading) << at << " bytes";
  });
}

// An answer that streams as one line of a hundred kilobytes (JSON without a line break): after
// every delta the whole line is one drawn text, taller or as tall as before, its last line in the
// list's view and painted.
TEST_F(ChatPanelTest, AnAnswerStreamingOneLongLineIsDrawnWholeWithItsEndInView) {
  open();
  set_messages({message(ChatRole::User, "Write it all"), streaming_answer()});
  std::string text;
  for (int i = 0; text.size() < 100 * 1024; ++i) {
    text += "{\"id\": " + std::to_string(i) + ", \"name\": \"item\", \"tags\": [\"a\", \"b\"]}, ";
  }
  ui::ScrollHandle scroll = list_scroll();
  float height = 0;
  // The bound goes one step past the end so that the last pass holds the complete text. With
  // 102,401 bytes the steps reach 102,000 and then 105,000, which is cut to the full length.
  for (std::size_t at = 3000; at < text.size() + 3000; at += 3000) {
    const std::string content = text.substr(0, std::min(at, text.size()));
    state->chat_messages.write()->back().content = content;
    with_view([](ChatView&) {});
    // The panel draws the normalised text, so the search uses the same conversion. A match also
    // proves that the line was not split into several texts.
    const auto drawn = w->find_by_text(normalize_chat_markdown(content));
    ASSERT_TRUE(drawn) << at << " bytes";
    const ui::Bounds list = w->find_by_id("chat-messages")->bounds;
    // The end of the text has to lie below the list's top and not past its bottom, so the newest
    // words are the ones in view.
    ASSERT_GT(drawn->bounds.bottom(), list.top()) << at;
    ASSERT_LE(drawn->bounds.bottom(), list.bottom() + 0.5f) << at;
    ASSERT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5) << at;
    // Adding text can never make the line shorter; a drop would mean that part of it was left out
    // of the layout.
    ASSERT_GE(drawn->bounds.size.height, height) << at;
    height = drawn->bounds.size.height;
    // Ink in the band of its last line: more than the background's one colour.
    w->render();
    const float line = drawn->text_style.line_height_px(w->window().rem_size());
    std::vector<long> colours;
    // Skips 2 px at both edges of the band to keep out the line above and whatever lies below.
    // Every second pixel row is enough to meet a glyph.
    for (float y = drawn->bounds.bottom() - line + 2; y < drawn->bounds.bottom() - 2; y += 2) {
      for (float x = drawn->bounds.left(); x < drawn->bounds.right(); x += 1) {
        const ui::Rgba c = w->pixel(static_cast<int>(x), static_cast<int>(y));
        // Packs the three channels into one number, so colours can be sorted and compared as
        // integers.
        colours.push_back(std::lround(c.r * 255) << 16 | std::lround(c.g * 255) << 8 |
                          std::lround(c.b * 255));
      }
    }
    // Sorting comes first because unique removes only equal neighbours. More than one distinct
    // colour left means that glyphs were painted over the background.
    std::sort(colours.begin(), colours.end());
    ASSERT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 1) << at;
  }
  EXPECT_GT(height, 1000);
}

// Checks that the cost of a long answer depends on the view and not on the text: few texts are
// built, yet the scroll range still covers the full height.
TEST_F(ChatPanelTest, ALongAnswerIsBuiltOnlyNearTheView) {
  open();
  const std::string text = answer_of_short_lines(200 * 1024);
  set_messages({message(ChatRole::User, "Write it all"), message(ChatRole::Assistant, text)});
  with_view([](ChatView&) {});  // to the end once laid out
  ui::ScrollHandle scroll = list_scroll();
  ASSERT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5);
  const std::vector<std::string> texts = w->all_texts();
  // The text has some 2,700 parts of five texts each, so a count below 200 shows that the blocks
  // far from the view were not built.
  EXPECT_LT(texts.size(), 200u) << "the answer holds some 14,000 texts";
  EXPECT_FALSE(w->find_by_text("Part 0"));
  EXPECT_TRUE(w->find_by_text("let y = x;"));
  // The list still reports two rows, the answer's as tall as all its blocks.
  ASSERT_EQ(scroll.child_count(), 2u);
  EXPECT_GT(scroll.child_height(1), 100'000);
  // Typing in the input draws the input again, not the panel and its list.
  const ChatView& v = view.read(t.app());
  w->window().focus(v.input.read(t.app()).focus_handle());
  w->draw_if_needed();
  // Counted after the focus change has been drawn, so a render caused by that is not blamed on the
  // typing.
  const std::uint64_t renders = w->render_count(view.id());
  w->type("hello");
  EXPECT_EQ(v.input.read(t.app()).content(), "hello");
  EXPECT_EQ(w->render_count(view.id()), renders);
}

// Switches to Russian and back, so a placeholder that is set once or changes in one direction only
// would fail. It is read from the input itself, not from the drawn texts.
TEST_F(ChatPanelTest, TheInputPlaceholderFollowsTheLanguage) {
  open();
  auto placeholder = [&] {
    const ChatView& v = view.read(t.app());
    return v.input.read(t.app()).placeholder();
  };
  EXPECT_EQ(placeholder(), "Type a message...  (Enter to send)");
  state->provider_settings.write()->locale = "ru-RU";
  w->draw();  // a language switch draws every view again
  EXPECT_EQ(placeholder(), "Введите сообщение...  (Enter для отправки)");
  state->provider_settings.write()->locale = "en-US";
  w->draw();
  EXPECT_EQ(placeholder(), "Type a message...  (Enter to send)");
}

}  // namespace
}  // namespace vy::app
