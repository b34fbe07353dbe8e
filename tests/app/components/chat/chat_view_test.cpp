// The chat view over runs whose channels the test holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/state/buffer_revisions.h"
#include "app/state/chat/chat_text_cleanup.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/review_state.h"
#include "chat_view_fixture.h"
#include "core/llm/exchange_failure.h"

namespace vy::app::testing {
namespace {

using namespace std::chrono_literals;

// Builds one proposal file from the values a case cares about. The rejected set holds hunk numbers
// counted from 0, so `{0}` on a file with a single hunk leaves nothing accepted. The defaults give
// an ordinary update with nothing rejected.
ProposalFile file(std::string path, std::string original, std::string proposed,
                  std::set<std::uint64_t> rejected = {},
                  FileEditOperation operation = FileEditOperation::Update) {
  // The values match the members of ProposalFile by position, with the fifth left empty. A member
  // added in the middle of that type shifts the ones after it, so this line must change with it.
  return {std::move(path), std::move(original), std::move(proposed), std::move(rejected), {},
          operation};
}

// An empty list gives an empty string, so a check on the text fails with a readable message
// instead of calling back() on an empty vector.
std::string last_content(const std::vector<ChatMessageView>& messages) {
  return messages.empty() ? "" : messages.back().content;
}

// The system message put in first makes the split visible: the run gets the conversation as it
// stood before the send as history, and the new text separately as its instruction.
TEST_F(ChatViewTest, SendingAppendsTheMessageAndAStreamingAnswerAndStartsTheRun) {
  ChatMessageView earlier;
  earlier.role = ChatRole::System;
  earlier.content = "earlier";
  state->chat_messages.write()->push_back(earlier);
  set_input("typed");
  send("  hello  ", ArchitectRequestKind::Edit);

  // Fatal on purpose: the next lines index starts[0], which must not happen when no run was
  // started.
  ASSERT_EQ(starters->starts.size(), 1U);
  EXPECT_EQ(starters->starts[0].instruction, "hello");
  EXPECT_EQ(starters->starts[0].kind, ArchitectRequestKind::Edit);
  // The history has one message while the list below has three, so neither the new user message
  // nor the empty answer is handed to the run twice.
  EXPECT_EQ(starters->starts[0].history, std::vector<ChatMessageView>{earlier});
  const auto all = messages();
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[1].role, ChatRole::User);
  EXPECT_EQ(all[1].content, "hello");
  EXPECT_EQ(all[2].role, ChatRole::Assistant);
  EXPECT_TRUE(all[2].streaming);
  EXPECT_EQ(all[2].run_id, 1U);
  EXPECT_EQ(chat().run_phase, RunPhase::Running);
  // Counts the trimmed text: "  hello  " is 9 characters long, "hello" is 5.
  EXPECT_EQ(chat().prompt_chars, 5U);
  EXPECT_EQ(input_text(), "");
  EXPECT_EQ(saved_threads(), 1U);

  // Busy: nothing changes but the status.
  set_input("next");
  // The first run's channel is still open, so this send is refused. The input keeps "next",
  // whereas the accepted send above cleared it, so a refusal does not cost the user the typed
  // text.
  send("again");
  EXPECT_EQ(starters->starts.size(), 1U);
  EXPECT_EQ(messages().size(), 3U);
  EXPECT_EQ(input_text(), "next");
  EXPECT_EQ(status(), "Assistant is already running. Cancel the current run first");
}

// The two refusals differ. Blank text is ignored silently, so the status stays "before"; a missing
// workspace is reported. Neither one adds a message or starts a run.
TEST_F(ChatViewTest, SendingRefusesBlankTextAndAMissingWorkspace) {
  set_status(*state, "before");
  send(" \n ");
  EXPECT_EQ(status(), "before");
  state->workspace.write()->workspace_root.reset();
  send("hi");
  EXPECT_EQ(status(), "Open a workspace before using the assistant");
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(starters->starts.empty());
}

// One drain takes at most 96 events, which bounds the work done in a single tick. The rest stays
// queued in order for the next call.
TEST_F(ChatViewTest, TwoHundredEventsAreDrainedNinetySixAtATime) {
  send("count");
  for (int i = 0; i < 200; ++i) event(TextDelta{"x"});
  // 200 events split as 96 + 96 + 8, so the running totals are 96, 192 and 200. Each delta is one
  // character, which makes events, content length and output_chars the same number.
  for (std::size_t expected : {96U, 192U, 200U}) {
    EXPECT_TRUE(drain());
    EXPECT_EQ(messages().back().content.size(), expected);
    EXPECT_EQ(chat().output_chars, expected);
  }
  // The run is still open here; false means that this pass found no event to apply, not that the
  // run has ended.
  EXPECT_FALSE(drain());
}

// Drain returns false both with no run and with a quiet one. The second case must leave the phase
// at Running: the test still holds the sender, so an empty channel is not a broken one.
TEST_F(ChatViewTest, NothingToDrainWithoutARunOrWithAnEmptyChannel) {
  EXPECT_FALSE(drain());
  send("hi");
  EXPECT_FALSE(drain());
  EXPECT_EQ(chat().run_phase, RunPhase::Running);
}

// All three events are queued before the single drain, so the end and the delta behind it are met
// in the same pass. The drain has to stop at the end event rather than at the end of the queue.
TEST_F(ChatViewTest, EventsBehindAnEndAreNeverApplied) {
  send("hi");
  event(TextDelta{"Hel"});
  // The final text replaces the streamed "Hel"; appending it would give "HelHello there".
  event(AnswerReady{"Hello there", std::string("thinking")});
  event(TextDelta{"late"});
  EXPECT_TRUE(drain());
  const auto all = messages();
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[1].content, "Hello there");
  EXPECT_EQ(all[1].reasoning, "thinking");
  EXPECT_FALSE(all[1].streaming);
  // The output count comes from the streamed text, "Hel" with 3 characters, and not from the 11 of
  // the final answer. The input is "hi", and the manual clock has not moved, hence 00:00.
  EXPECT_TRUE(
      all[2].content.starts_with("Run completed in 00:00. Input: 2 chars. Output: 3 chars."))
      << all[2].content;
  EXPECT_EQ(status(), "Chat complete");
  EXPECT_EQ(chat().run_phase, RunPhase::Finished);
  // Letting go of the receiver is what closes the channel, so the sender's next send returns
  // false.
  EXPECT_FALSE(chat().run_events.has_value());
  EXPECT_FALSE(chat().active_run_id.has_value());
  EXPECT_FALSE(drain());
  // The run's channel is closed behind it.
  EXPECT_FALSE(starters->sender->send(TextDelta{"later"}));
}

// Deltas are joined exactly as they arrive, with no guess about overlaps or repeats. Text such as
// "book" + "keeper" or "201" + "1" would lose a letter or digit if a shared edge were merged.
TEST_F(ChatViewTest, DeltasAreKeptAsSent) {
  struct Case {
    std::vector<std::string> deltas;
    std::string content;
    std::uint64_t chars;
  };
  // The last number counts characters, not bytes: "Привет, мир" has 11 characters but takes 20
  // bytes in UTF-8, since its nine Cyrillic letters use two bytes each.
  const std::vector<Case> cases = {
      {{"book", "keeper"}, "bookkeeper", 10},
      {{"201", "1"}, "2011", 4},
      {{"\n", "\n"}, "\n\n", 2},
      {{"Hel", "Hello"}, "HelHello", 8},  // a resent prefix is not merged away
      {{"Hello", "Hello"}, "HelloHello", 10},
      {{"Привет", ", мир"}, "Привет, мир", 11},
  };
  for (const Case& c : cases) {
    // The previous case sent no end event, so its run is still open. Starting a new chat stops it;
    // without this the next send would be refused as busy.
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
    send("q");
    for (const std::string& d : c.deltas) event(TextDelta{d});
    drain();
    EXPECT_EQ(messages().back().content, c.content);
    EXPECT_EQ(chat().output_chars, c.chars) << c.content;
  }
}

// A channel that closes with no end event is a failure of the run. The marker goes on a new line
// after received text, or stands alone when there is none; " \n" followed by "\t" is blank and
// counts as none.
TEST_F(ChatViewTest, ABrokenStreamClosesTheAnswerWithTheDisconnectTexts) {
  struct Case {
    bool russian;
    std::vector<std::string> deltas;
    std::string content;
    std::string status;
    std::string note_start;
  };
  const std::vector<Case> cases = {
      {false,
       {},
       "[stream disconnected]",
       "Assistant stream disconnected",
       "Stream disconnected in"},
      {false,
       {" \n", "\t"},
       "[stream disconnected]",
       "Assistant stream disconnected",
       "Stream disconnected in"},
      {false,
       {"partial"},
       "partial\n[stream disconnected]",
       "Assistant stream disconnected",
       "Stream disconnected in"},
      {true,
       {},
       "[поток оборвался]",
       "Поток ассистента оборвался",
       "Поток ассистента оборвался за"},
      {true,
       {"часть"},
       "часть\n[поток оборвался]",
       "Поток ассистента оборвался",
       "Поток ассистента оборвался за"},
  };
  for (const Case& c : cases) {
    // The locale is set before the run begins, so the marker, the status and the closing note are
    // expected in one language within a case.
    state->provider_settings.write()->locale = c.russian ? "ru-RU" : "en-US";
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
    send("q");
    for (const std::string& d : c.deltas) event(TextDelta{d});
    // Events already queued outlive the sender. One drain therefore applies the deltas first and
    // then meets the break, which is why "partial" comes before the marker.
    hang_up();
    EXPECT_TRUE(drain());
    const auto all = messages();
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[1].content, c.content);
    EXPECT_FALSE(all[1].streaming);
    EXPECT_TRUE(all[1].run_failed) << "a broken stream is a failed run";
    EXPECT_TRUE(all[2].content.starts_with(c.note_start)) << all[2].content;
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(chat().run_phase, RunPhase::Failed);
    EXPECT_FALSE(chat().is_busy());
    EXPECT_FALSE(chat().active_group_key.has_value());
    EXPECT_FALSE(drain());
  }
}

// Stopping a chat run takes effect at once: the answer is closed, the note is added and the
// channel is dropped without waiting for an event from the run.
TEST_F(ChatViewTest, StopWhileStreamingCancelsTheAnswer) {
  send("hi there");
  event(TextDelta{"Partial answer"});
  drain();
  // 75 seconds on the manual clock become 01:15 in the note.
  clock.advance(75s);
  // Still queued when stop is called, so it is dropped. The answer ends after "Partial answer",
  // and the note counts the 14 characters of that text, leaving out this delta and the
  // "[cancelled]" marker.
  event(TextDelta{" never shown"});
  stop();
  const auto all = messages();
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[1].content, "Partial answer\n[cancelled]");
  EXPECT_FALSE(all[1].streaming);
  EXPECT_EQ(all[2].content,
            "Run stopped manually in 01:15. Input: 8 chars. Output: 14 chars. Exact token usage "
            "was not provided by the server.");
  EXPECT_EQ(status(), "Assistant run cancelled");
  // A manual stop goes back to Idle, unlike a broken stream or an error, which leave Failed.
  EXPECT_EQ(chat().run_phase, RunPhase::Idle);
  EXPECT_FALSE(chat().is_busy());
  EXPECT_FALSE(starters->sender->send(TextDelta{"after"}));
  EXPECT_FALSE(drain());
  // The saved thread holds the streamed text as it stood.
  EXPECT_EQ(state->chat_threads.read()->front().messages, messages());
}

// With no run to stop, stop must not add a "stopped" note or touch the status. New chat still
// clears the list and closes the history dialog, but the lone system note is not stored as a
// thread.
TEST_F(ChatViewTest, StopAndNewChatWhileIdleAddAndSaveNothing) {
  ChatMessageView note;
  note.role = ChatRole::System;
  note.content = "a note";
  state->chat_messages.write()->push_back(note);
  set_status(*state, "before");
  stop();
  EXPECT_EQ(messages(), std::vector<ChatMessageView>{note});
  EXPECT_EQ(status(), "before");
  EXPECT_EQ(saved_threads(), 0U);

  *state->chat_history_modal.write() = true;
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(status(), "Started a new chat");
  EXPECT_EQ(saved_threads(), 0U);
  EXPECT_FALSE(*state->chat_history_modal.read());
}

TEST_F(ChatViewTest, NewChatDuringARunStopsItFirst) {
  send("hi");
  event(TextDelta{"so far"});
  drain();
  // Copied before the new chat begins, so the saved thread can be matched to the conversation that
  // was stopped.
  const auto thread_id = *state->active_thread_id.read();
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(chat().is_busy());
  const ChatThread saved = state->chat_threads.read()->front();
  EXPECT_EQ(saved.id, thread_id);
  // Index 1 is the answer and index 2 the run's note. Both are in the saved copy, which shows that
  // the stop came before the save and the clearing.
  EXPECT_EQ(saved.messages[1].content, "so far\n[cancelled]");
  EXPECT_TRUE(saved.messages[2].content.starts_with("Run stopped manually"));
}

// A failure keeps what the answer received, with the failure's line after it; an answer with no
// text reads the failure alone.
TEST_F(ChatViewTest, FailedRunShowsTheFriendlyTextAfterWhatWasReceived) {
  const std::string rate_limit =
      "The provider API returned rate limit 429. The upstream server or model quota has been "
      "exceeded, so the request was stopped.";
  const std::string timed_out = "The model service did not answer in time";
  struct Case {
    const char* name;
    std::string received;
    RunFailed failed;
    std::string answer;
    std::string status;
  };
  // The received text and the failure are joined by a blank line, and that blank line is left out
  // when nothing was received. In the time-out case the wrapped inner Error carries the time-out
  // mark beneath the outer message.
  const std::vector<Case> cases = {
      {"a rate limit after text", "partial", RunFailed{"gateway error 429: too many", {}},
       "partial\n\n[error] " + rate_limit, "Chat error: " + rate_limit},
      {"a rate limit before any text", "", RunFailed{"gateway error 429: too many", {}},
       "[error] " + rate_limit, "Chat error: " + rate_limit},
      {"a time-out after text", "Running the slow tests first.",
       RunFailed{"operation timed out",
                 Error("operation timed out", Error(std::string(llm::kTimedOut)))},
       "Running the slow tests first.\n\n[error] " + timed_out, "Chat error: " + timed_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh conversation keeps the indexes below fixed at three messages: question, answer and
    // note.
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
    send("hi");
    if (!c.received.empty()) event(TextDelta{c.received});
    event(c.failed);
    drain();
    const auto all = messages();
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[1].content, c.answer);
    EXPECT_TRUE(all[1].run_failed);
    EXPECT_TRUE(all[2].content.starts_with("Run failed in")) << all[2].content;
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(chat().run_phase, RunPhase::Failed);
    // A failed chat run leaves the proposal at its default value, so there is nothing to apply by
    // mistake.
    EXPECT_EQ(proposal(), Proposal{});
    const std::optional<std::string> id = *state->active_thread_id.read();
    ASSERT_TRUE(id.has_value());
    const auto threads = *state->chat_threads.read();
    // Looked up by id because the threads of earlier cases stay in the list.
    const auto saved = std::find_if(threads.begin(), threads.end(),
                                    [&](const ChatThread& thread) { return thread.id == *id; });
    ASSERT_NE(saved, threads.end());
    EXPECT_EQ(saved->messages, all);
  }
}

TEST_F(ChatViewTest, ApplyGuards) {
  struct Case {
    std::string name;
    std::vector<ProposalFile> files;
    std::string status;  // empty: the apply starts
  };
  // "a\nb\n" against "A\nb\n" has one hunk, number 0, and rejecting it leaves nothing to apply.
  // Updates with equal text have no hunks at all. Creating or deleting a file counts as an
  // accepted change.
  const std::vector<Case> cases = {
      {"no proposal", {}, "No proposal to apply"},
      {"every hunk rejected",
       {file("a.txt", "a\nb\n", "A\nb\n", {0})},
       "No accepted changes to apply"},
      {"no hunks",
       {file("a.txt", "same\n", "same\n"), file("b.txt", "", "")},
       "No accepted changes to apply"},
      {"a file to create", {file("new.txt", "", "x\n", {}, FileEditOperation::Create)}, ""},
      {"a file to delete", {file("old.txt", "x\n", "", {}, FileEditOperation::Delete)}, ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the size check counts the starts of this case alone.
    starters->starts.clear();
    set_status(*state, "before");
    set_review_proposal(*state, "req", "sum", c.files);
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal(cx); });
    if (c.status.empty()) {
      ASSERT_EQ(starters->starts.size(), 1U) << c.name;
      EXPECT_EQ(starters->starts[0].what, "apply");
      EXPECT_TRUE(proposal().applying);
      EXPECT_EQ(proposal().apply_status, "Applying accepted changes");
      EXPECT_EQ(chat().prompt_chars, 14U);  // "Apply proposal"
      // Busy now: the second press only says so.
      with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal(cx); });
      EXPECT_EQ(status(), "Assistant is already running. Cancel the current run first");
      // Ends the run so the next case does not meet the busy guard. The same event serves the
      // delete case too, since just the end of the run matters here.
      event(ChangesApplied{{{"new.txt"}, {}}});
      drain();
      EXPECT_FALSE(chat().is_busy());
    } else {
      EXPECT_TRUE(starters->starts.empty()) << c.name;
      EXPECT_EQ(status(), c.status) << c.name;
      EXPECT_FALSE(proposal().applying);
    }
  }
  // Apply with auto-fix does not ask for accepted changes.
  starters->starts.clear();
  // The same fully rejected kind of file that plain apply refuses above.
  set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "A\n", {0})});
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
  ASSERT_EQ(starters->starts.size(), 1U);
  EXPECT_EQ(starters->starts[0].what, "auto-fix");
  EXPECT_EQ(proposal().apply_status, "Starting apply + auto-heal");
}

// An apply may be in the middle of writing files, so stop is a request here: the view stays busy
// and the proposal stays applying until an end event or a closed channel arrives. A chat run, by
// contrast, ends at once.
TEST_F(ChatViewTest, StoppedApplyFinishesItsStepAndReportsWhatHappened) {
  set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "A\n")});
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal(cx); });
  stop();
  EXPECT_TRUE(chat().is_busy());
  EXPECT_TRUE(proposal().applying);
  EXPECT_EQ(proposal().apply_status, "Finishing the current step…");
  // The step finished after the stop was asked for, so the outcome reports the written file and
  // not a cancellation.
  event(ChangesApplied{{{"a.txt"}, {}}});
  drain();
  EXPECT_FALSE(chat().is_busy());
  EXPECT_FALSE(proposal().applying);
  EXPECT_EQ(proposal().outcome, "Applied successfully: written: a.txt");
  EXPECT_EQ(status(), "Change set applied");

  // An auto-fix stopped before its end: the channel closes without one.
  set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "A\n")});
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
  stop();
  EXPECT_EQ(proposal().apply_status, "Finishing the current step…");
  // A stage arriving after the stop must not replace the "Finishing" text, or the user would think
  // the stop had been ignored.
  event(StageChanged{"Running checks", 1, 3});
  drain();
  EXPECT_EQ(proposal().apply_status, "Finishing the current step…");
  // Since stop came first, the closed channel reads as cancelled. The same close without a stop is
  // a disconnect and fails the run.
  hang_up();
  drain();
  EXPECT_FALSE(chat().is_busy());
  EXPECT_FALSE(proposal().applying);
  EXPECT_EQ(proposal().outcome, "Apply with auto-fix cancelled");
  EXPECT_EQ(status(), "Assistant run cancelled");
  EXPECT_TRUE(last_content(messages()).starts_with("Run stopped manually in"))
      << last_content(messages());
  // The proposal's file survives a cancelled auto-fix.
  EXPECT_EQ(proposal().files.size(), 1U);
}

// However an auto-fix ends, its stage rows have ended with it: Success up to the last, which is
// Success only when the cycle completed. The saved thread holds the ended rows.
TEST_F(ChatViewTest, EveryEndOfAnAutoFixEndsItsStageRows) {
  struct Case {
    const char* name;
    std::function<void()> end;
    ActivityStatus last;
  };
  // Completed and rolled back arrive as the same event; the flag alone decides whether the last
  // row ends as Success or Failed.
  auto cycle_end = [&](bool rolled_back) {
    CycleOutcome outcome;
    outcome.files = {"a.txt"};
    outcome.rolled_back = rolled_back;
    event(CycleFinished{outcome});
  };
  const std::vector<Case> cases = {
      {"completed", [&] { cycle_end(false); }, ActivityStatus::Success},
      {"rolled back", [&] { cycle_end(true); }, ActivityStatus::Failed},
      {"failed",
       [&] {
         event(RunFailed{"proposal has no accepted changes", {}});
       },
       ActivityStatus::Failed},
      {"disconnected", [&] { hang_up(); }, ActivityStatus::Failed},
      {"stopped",
       [&] {
         stop();
         hang_up();
       },
       ActivityStatus::Failed},
  };
  ChatMessageView asked;
  asked.content = "make it so";  // a conversation without a user message is not saved
  state->chat_messages.write()->push_back(asked);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "A\n")});
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
    // Two stages are needed: the second closes the first row as Success, which leaves the second
    // row for the end to settle.
    event(StageChanged{"Applying edits", 0, 3});
    event(StageChanged{"Running tests", 0, 3});
    // The stages are still queued at this point. In the stopped case stop runs before they are
    // drained, and they must still become rows that end properly.
    c.end();
    drain();
    EXPECT_FALSE(chat().is_busy());
    const auto all = messages();
    std::vector<ActivityStatus> statuses;
    for (const ChatMessageView& m : all) {
      if (m.compact) {
        // The conversation grows from case to case, so earlier groups are still in it. Clearing at
        // each compact message leaves the statuses of the newest group.
        statuses.clear();
        for (const ChatActivityItem& a : m.activities) statuses.push_back(a.status);
      }
    }
    EXPECT_EQ(statuses, (std::vector<ActivityStatus>{ActivityStatus::Success, c.last}));
    // The saved thread has the same rows: nothing in it still runs.
    const auto threads = *state->chat_threads.read();
    ASSERT_FALSE(threads.empty());
    bool running = false;
    const auto& saved = threads.front().messages;
    // Goes through the whole saved thread, so a row left running by an earlier case is caught as
    // well.
    for (const ChatMessageView& m : saved) {
      for (const ChatActivityItem& a : m.activities) running |= a.status == ActivityStatus::Running;
    }
    EXPECT_FALSE(running);
  }
}

// The thread is stored once the cycle's first stage runs, so a cycle the program's end cuts off
// reads as a failed run when the thread is loaded again.
TEST_F(ChatViewTest, AnAutoFixIsStoredWhileItRunsAndReadsFailedAfterAKill) {
  ChatMessageView asked;
  asked.content = "make it so";
  state->chat_messages.write()->push_back(asked);
  set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "A\n")});
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
  event(StageChanged{"Applying edits", 0, 3});
  // Applying the first stage is what stores the thread; the run stays open, as the next check
  // confirms.
  drain();
  ASSERT_TRUE(chat().is_busy());
  const auto threads = *state->chat_threads.read();
  ASSERT_FALSE(threads.empty());
  std::vector<ChatMessageView> stored = threads.front().messages;
  const auto group = std::find_if(stored.begin(), stored.end(), [](const ChatMessageView& m) {
    return m.compact && !m.activities.empty() &&
           m.activities.back().status == ActivityStatus::Running;
  });
  ASSERT_NE(group, stored.end());
  // Works on the copy taken above, so the live conversation and its running row are untouched.
  normalize_thread_text(*group);
  EXPECT_TRUE(group->run_failed);
  // An auto-fix needs the whole sequence to end: the stop asks, the hang-up closes the channel,
  // and the drain notices it.
  stop();
  hang_up();
  drain();
}

TEST_F(ChatViewTest, AnAutoFixOutcomeNamesTheFilesTheUserKept) {
  struct Case {
    bool russian;
    bool rolled_back;
    std::vector<std::string> kept;
    std::string outcome;
  };
  // The sentence about kept files follows either outcome after a space, with the names joined by
  // ", ", and is absent when the list is empty. A file can be both applied and kept, as a.txt is
  // in the last two cases.
  const std::vector<Case> cases = {
      {false, true, {}, "Auto-heal failed. Rolled back. Last error: boom"},
      {false,
       true,
       {"a.ts", "b.ts"},
       "Auto-heal failed. Rolled back. Last error: boom Kept your changes to: a.ts, b.ts"},
      {true, true, {}, "Auto-heal завершился неудачно, изменения откатили. Последняя ошибка: boom"},
      {true,
       true,
       {"a.ts"},
       "Auto-heal завершился неудачно, изменения откатили. Последняя ошибка: boom Ваши изменения "
       "сохранены: a.ts"},
      {false, false, {}, "Applied successfully to a.txt"},
      {false, false, {"a.txt"}, "Applied successfully to a.txt Kept your changes to: a.txt"},
      {true, false, {"a.txt"}, "Изменения применены к: a.txt Ваши изменения сохранены: a.txt"},
  };
  for (const Case& c : cases) {
    state->provider_settings.write()->locale = c.russian ? "ru-RU" : "en-US";
    set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "A\n")});
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
    CycleOutcome outcome;
    outcome.files = {"a.txt"};
    outcome.last_error = c.rolled_back ? "boom" : "";
    outcome.attempts = 3;
    outcome.rolled_back = c.rolled_back;
    outcome.kept_files = c.kept;
    event(CycleFinished{outcome});
    drain();
    EXPECT_FALSE(chat().is_busy());
    EXPECT_EQ(proposal().outcome, c.outcome);
  }
}

// The prompt is built from the request, then the summary unless it is blank, then the trimmed
// feedback from the input. With no feedback, a stock sentence takes its place. A blank request is
// refused even though the proposal has a file and a summary.
TEST_F(ChatViewTest, ReworkPrompts) {
  struct Case {
    std::string request, summary, typed;
    bool russian;
    std::string prompt;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"fix it", "did X", "", false,
       "fix it\n\nCurrent proposal summary:\ndid X\n\nRework the proposal to reduce risk, improve "
       "clarity, and keep the same intent."},
      {"fix it", "did X", "  keep the API ", false,
       "fix it\n\nCurrent proposal summary:\ndid X\n\nRework feedback:\nkeep the API"},
      {"fix it", " \n", "", false,
       "fix it\n\nRework the proposal to reduce risk, improve clarity, and keep the same intent."},
      {"исправь", "сделал", "оставь API", true,
       "исправь\n\nТекущее summary proposal:\nсделал\n\nПожелания к доработке:\nоставь API"},
      {"  ", "did X", "", false, ""},
  };
  for (const Case& c : cases) {
    state->provider_settings.write()->locale = c.russian ? "ru-RU" : "en-US";
    starters->starts.clear();
    set_review_proposal(*state, c.request, c.summary, {file("a.txt", "a\n", "b\n")});
    set_input(c.typed);
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.rework_proposal(cx); });
    if (c.prompt.empty()) {
      EXPECT_TRUE(starters->starts.empty());
      EXPECT_EQ(status(), "No proposal to rework");
      continue;
    }
    ASSERT_EQ(starters->starts.size(), 1U) << c.prompt;
    EXPECT_EQ(starters->starts[0].instruction, c.prompt);
    EXPECT_EQ(starters->starts[0].kind, ArchitectRequestKind::Edit);
    // Frees the view for the next case; a run left open would make the next rework be refused as
    // busy.
    stop();
  }
}

TEST_F(ChatViewTest, DiscardTwice) {
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.discard_proposal(cx); });
  EXPECT_EQ(status(), "No proposal to discard");
  EXPECT_TRUE(messages().empty());

  set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "b\n")});
  // The second press finds the files already gone, yet it is accepted and adds its own message.
  // That differs from the very first press, made before there was a proposal.
  for (int i = 0; i < 2; ++i) {
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.discard_proposal(cx); });
  }
  const auto all = messages();
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0].content, "Proposal discarded");
  EXPECT_EQ(all[1].content, "Proposal discarded");
  EXPECT_EQ(status(), "Proposal discarded");
  EXPECT_TRUE(proposal().files.empty());
  EXPECT_EQ(proposal().outcome, "Proposal discarded");
  EXPECT_EQ(proposal().request, "req");
  // A conversation with no user message is not kept as a thread.
  EXPECT_EQ(saved_threads(), 0U);
}

TEST_F(ChatViewTest, APendingInstructionMovesIntoTheInputOnTheNextTick) {
  set_input("typed before");
  *state->pending_assistant_prompt.write() = "Explain node X";
  // One tick replaces the typed text and empties the pending field, so a later tick does not
  // overwrite what the user types next.
  tick();
  EXPECT_EQ(input_text(), "Explain node X");
  EXPECT_FALSE(state->pending_assistant_prompt.read()->has_value());
}

TEST_F(ChatViewTest, ToolRowsGoIntoOneGroupPerRun) {
  send("look");
  event(ToolCallStarted{{"read_file_excerpt", {{"path", "a.txt"}}}});
  event(ToolCallFinished{{"read_file_excerpt", true, "line one", "", std::nullopt}});
  // Ends the first run, which lets the second send through.
  event(AnswerReady{"done", std::nullopt});
  drain();
  send("again");
  event(ToolCallStarted{{"get_file_tree", nlohmann::ordered_json::object()}});
  drain();
  std::vector<std::string> keys;
  for (const ChatMessageView& m : messages()) {
    if (m.group_key) keys.push_back(*m.group_key);
  }
  // The first number is the run's id, the second a group counter that goes on across runs: the
  // second run's group is 2, not 1.
  EXPECT_EQ(keys, (std::vector<std::string>{"run-1-group-1", "run-2-group-2"}));
  // Sending adds the question and the answer at 0 and 1, so the group is at 2. The finished call
  // updates the row its start made, hence one activity and not two.
  const ChatMessageView group = messages()[2];
  ASSERT_EQ(group.activities.size(), 1U);
  EXPECT_EQ(group.activities[0].status, ActivityStatus::Success);
  EXPECT_EQ(group.title, "Assistant actions");
}

// The two dialogs exclude each other: opening either one closes the other, in both directions.
TEST_F(ChatViewTest, ModalButtonsSwapTheDialogs) {
  *state->chat_history_modal.write() = true;
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.open_model_picker(cx); });
  EXPECT_TRUE(*state->model_picker_modal.read());
  EXPECT_FALSE(*state->chat_history_modal.read());
  with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.open_chat_history(cx); });
  EXPECT_FALSE(*state->model_picker_modal.read());
  EXPECT_TRUE(*state->chat_history_modal.read());
}

TEST_F(ChatViewTest, FoldTogglesFoldAndUnfold) {
  with_view([](ChatView& v, ui::Context<ChatView>& cx) {
    // Set first so that the toggle has something to clear. Folding changes the height of the
    // content, so the view holds an anchor instead of following the bottom.
    v.scroll_to_bottom = true;
    v.toggle_reasoning_fold("reasoning-3", cx);
  });
  EXPECT_TRUE(chat().collapsed_reasoning.contains("reasoning-3"));
  EXPECT_FALSE(chat().scroll_to_bottom);
  EXPECT_TRUE(chat().scroll_anchor.has_value());
  with_view(
      [](ChatView& v, ui::Context<ChatView>& cx) { v.toggle_reasoning_fold("reasoning-3", cx); });
  EXPECT_FALSE(chat().collapsed_reasoning.contains("reasoning-3"));
}

// The open document of the path, if any.
std::optional<OpenDocument> document_of(AppState& state, const std::string& path) {
  for (const OpenDocument& d : *state.open_documents.read()) {
    if (d.path == path) return d;
  }
  return std::nullopt;
}

// While an auto-fix runs, Discard is refused and says why; once the cycle has written its files
// (any stage after the first), the tabs without unsaved edits take what the disk holds. A tab with
// unsaved edits keeps them.
TEST_F(ChatViewTest, AnAutoFixRefusesDiscardAndWhatItWritesReachesTheCleanTabs) {
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru-RU" : "en");
    // The locale is changed in the second pass alone, so the order false, true matters: nothing
    // sets it back.
    if (russian) set_russian();
    // The first pass leaves "A" and "B" on disk, so both files are put back before the tabs are
    // opened again.
    ws.write_file("a.txt", "a\n");
    ws.write_file("b.txt", "b\n");
    {
      auto documents = state->open_documents.write();
      documents->clear();
      documents->push_back(opened_document(*state, "a.txt", "a\n", std::nullopt));
      OpenDocument edited = opened_document(*state, "b.txt", "b\n", std::nullopt);
      // The tab now shows "mine" over a saved text of "b", the state of a document with unsaved
      // edits.
      set_buffer_text(*state, edited, "mine\n");
      edited.dirty = true;
      documents->push_back(std::move(edited));
    }
    set_review_proposal(*state, "req", "sum",
                        {file("a.txt", "a\n", "A\n"), file("b.txt", "b\n", "B\n")});
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
    const std::string refused = russian ? "Идёт автоисправление: сначала остановите его"
                                        : "Auto-fix is running: Stop it first";
    // A refused discard must leave no line in the conversation, so the count is compared after it.
    const std::size_t before = messages().size();
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.discard_proposal(cx); });
    EXPECT_EQ(status(), refused);
    EXPECT_EQ(proposal().apply_status, refused);
    EXPECT_EQ(proposal().files.size(), 2U);
    EXPECT_TRUE(proposal().applying);
    EXPECT_EQ(messages().size(), before);

    event(StageChanged{"Applying edits", 0, 3});
    drain();
    // The test writes what the cycle would have written, between the two stages. The files must
    // change before the second stage is drained, because that stage makes the clean tabs read the
    // disk.
    ws.write_file("a.txt", "A\n");
    ws.write_file("b.txt", "B\n");
    event(StageChanged{"Running checks", 1, 3});
    drain();
    bool reloaded = false;
    // The reload does not have to be finished when drain returns, so the test polls: at most 6000
    // waits of 10 ms, about a minute, and it leaves as soon as the tab matches.
    for (int i = 0; i < 6000 && !reloaded; ++i) {
      const auto a = document_of(*state, "a.txt");
      // Text and saved text must both be the new content. With just one of them changed, the tab
      // would show an edit that nobody made.
      reloaded = a && a->text.str() == "A\n" && a->saved_text == "A\n" && !a->dirty;
      if (!reloaded) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(reloaded);
    // Stopped, it is still refused until its end arrives.
    stop();
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.discard_proposal(cx); });
    EXPECT_EQ(status(), refused);
    EXPECT_EQ(proposal().files.size(), 2U);
    hang_up();
    drain();
    EXPECT_FALSE(chat().is_busy());
    // Checked once the run is over. The disk holds "B", but the tab keeps "mine" and its old saved
    // text "b", so the unsaved edit is still known as one.
    const auto b = document_of(*state, "b.txt");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text.str(), "mine\n");
    EXPECT_EQ(b->saved_text, "b\n");
    EXPECT_TRUE(b->dirty);
    // Ended, Discard is taken.
    with_view([](ChatView& v, ui::Context<ChatView>& cx) { v.discard_proposal(cx); });
    EXPECT_EQ(status(), russian ? "Proposal отменен" : "Proposal discarded");
  }
}

}  // namespace
}  // namespace vy::app::testing
