// The load clean-up of saved chat texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/state/chat/chat_text_cleanup.h"
#include "app/state/chat/interrupted_runs.h"

namespace vy::app {
namespace {

// The digit, the variation selector U+FE0F and the combining keycap U+20E3: the full sequence that
// the clean-up looks for.
const std::string kKeycapOne = "1\uFE0F\u20E3";

// The whole sequence of three code points becomes the digit and a dot, with no space added, so two
// in a row followed by x give "0.9.x". If one part is missing, or the base is not a digit, the
// text stays as it is.
TEST(KeycapDigits, BecomeNumberedListDigits) {
  EXPECT_EQ(normalize_keycap_digits(kKeycapOne + " Step"), "1. Step");
  EXPECT_EQ(normalize_keycap_digits("0\uFE0F\u20E39\uFE0F\u20E3x"), "0.9.x");
  EXPECT_EQ(normalize_keycap_digits("1\u20E3 Step"), "1\u20E3 Step");  // without U+FE0F
  EXPECT_EQ(normalize_keycap_digits("#\uFE0F\u20E3"), "#\uFE0F\u20E3");
  EXPECT_EQ(normalize_keycap_digits("1\uFE0F"), "1\uFE0F");
}

TEST(PunctuationSpacing, JoinsAndTightens) {
  EXPECT_EQ(normalize_punctuation_spacing("Step one ( note ) - done .\r\nNext : test ;"),
            "Step one (note)-done. Next: test;");
  // The no-break space and the em space count as white space too: the pair shrinks to one plain
  // space, and the ends are trimmed.
  EXPECT_EQ(normalize_punctuation_spacing("  a\u00A0\u2003b ,  c ! d ? \n"), "a b, c! d?");
  EXPECT_EQ(normalize_punctuation_spacing("\r\r"), "");
}

// An empty result means that no text worth keeping is left, as opposed to a text that was only
// tidied.
struct ReasoningCase {
  const char* name;
  std::string text;
  std::optional<std::string> result;
};

TEST(ReasoningText, ExamplesGiveTheStatedResults) {
  // Merging takes at least six lines; below that the lines are only joined with spaces. In the
  // second case "Ис" and "правляю" become one word while "в" stays apart. The digit cases mark the
  // limit: eight digits are glued to "login", nine start a new word. A merge that ends in one long
  // word is dropped.
  const std::vector<ReasoningCase> cases = {
      {"three lines are only spaced", "Hello\n,\nworld", "Hello, world"},
      {"fragmented Russian is merged", "Ис\nправляю\nв\nкоде\nошибку\nсейчас",
       "Исправляю в коде ошибку сейчас"},
      {"one long merged word is dropped", "Provide\na\nfix\nfor\nlogin\ntimeout", std::nullopt},
      {"two lines with a carriage return", "Step one ( note ) - done .\r\nNext : test ;",
       "Step one (note)-done. Next: test;"},
      {"white space only", " \n\t\n \r\n", std::nullopt},
      {"five short lines are not merged", "Ис\nправ\nляю\nв\nкоде", "Ис прав ляю в коде"},
      {"a digit fragment after an unglued word starts a word",
       "alpha\nbravo\n123\nsierra\ntango\nwhiskey", "alpha bravo 123 sierra tango whiskey"},
      {"a digit fragment after a glued word is glued", "lo\ngin\n12345678\nв\nsierra\ntango",
       "login12345678 в sierra tango"},
      {"unless it has 9 characters", "lo\ngin\n123456789\nв\nsierra\ntango",
       "login 123456789 в sierra tango"},
      {"glued through punctuation", "ab\ncd\n1x\n,\nzz\nyy", "abcd1x,zz yy"},
      {"punctuation tokens stick to the word", "(\nэто\n,\nтест\n—\nок\n.", "(это, тест—ок."},
  };
  for (const ReasoningCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_reasoning_text(c.text), c.result);
  }
}

TEST(ReasoningText, FragmentDetection) {
  // All the lines are short, but five are below the minimum of six.
  EXPECT_FALSE(lines_look_fragmented({"a", "b", "c", "d", "e"}));
  EXPECT_TRUE(lines_look_fragmented({"a", "b", "c", "d", "this line is long", "f"}));
  // Four of six lines short: 3 * 4 >= 2 * 6.
  EXPECT_TRUE(lines_look_fragmented({"a", "b", "c", "d", "a long line here", "another long one"}));
  // Three of six short: not enough, and six lines are too few for the tiny-word rule.
  EXPECT_FALSE(lines_look_fragmented(
      {"a", "b", "c", "a long line here", "another long one", "and a third long one"}));
  // Eight lines, five short: 15 < 16, but four tiny letter-only lines: 8 >= 8.
  EXPECT_TRUE(lines_look_fragmented(
      {"ab", "cd", "ef", "gh", "1", "thirteen chars", "a long line here", "another long one"}));
  // Digits and punctuation do not make a line tiny.
  EXPECT_FALSE(lines_look_fragmented({"a1", "b.", "cd", "ef", "thirteen chars", "a long line here",
                                      "another long one", "and a third long one"}));
}

TEST(ReasoningText, WordHelpers) {
  // Stop words are matched exactly as written in lower case, so a capital is enough to miss.
  EXPECT_TRUE(is_stop_word("если"));
  EXPECT_TRUE(is_stop_word("её"));
  EXPECT_FALSE(is_stop_word("Если"));
  EXPECT_FALSE(is_stop_word("a"));
  // Brackets, quotes and closing punctuation are cut from the ends only. Leading hyphens and the
  // marks inside a word stay, and a text of punctuation alone leaves nothing.
  EXPECT_EQ(word_core("«(слово)»,"), "слово");
  EXPECT_EQ(word_core("--a_b.c!!"), "--a_b.c");
  EXPECT_EQ(word_core("...!"), "");
}

TEST(ThreadTextCleanup, CleansNonUserTextsAndFinishesInterruptedRuns) {
  ChatMessageView message;
  message.role = ChatRole::Assistant;
  // The same keycap goes into nearly every text field, so the expectations show which fields are
  // cleaned: the content, the title and a row's label, detail and badge, but neither group_key nor
  // a row's key, which must stay unchanged to keep matching.
  message.content = kKeycapOne + " Step";
  message.streaming = true;
  message.run_id = 3;
  message.reasoning = "   ";
  message.title = kKeycapOne + " Title";
  message.group_key = kKeycapOne;
  message.compact = true;
  message.activities.push_back(ChatActivityItem{kKeycapOne, kKeycapOne, kKeycapOne, kKeycapOne,
                                                BadgeTone::Positive, ActivityStatus::Running});
  message.activities.push_back(
      ChatActivityItem{"k", "l", "d", "b", BadgeTone::Negative, ActivityStatus::Success});

  normalize_thread_text(message);
  EXPECT_EQ(message.content, "1. Step");
  EXPECT_FALSE(message.streaming);  // no run survives a restart
  EXPECT_TRUE(message.run_failed);  // and the one that wrote it never ended
  EXPECT_EQ(message.run_id, 3U);
  EXPECT_FALSE(message.reasoning.has_value());
  EXPECT_EQ(message.title, "1. Title");
  EXPECT_EQ(message.group_key, kKeycapOne);
  EXPECT_TRUE(message.compact);
  EXPECT_EQ(message.activities[0], (ChatActivityItem{kKeycapOne, "1.", "1.", "1.",
                                                     BadgeTone::Positive, ActivityStatus::Failed}));
  // Only a row still Running is turned to Failed; one that had ended keeps its status.
  EXPECT_EQ(message.activities[1].status, ActivityStatus::Success);

  ChatMessageView typed;
  typed.role = ChatRole::User;
  typed.content = kKeycapOne + " Step";
  normalize_thread_text(typed);
  EXPECT_EQ(typed.content, kKeycapOne + " Step");
  EXPECT_FALSE(typed.run_failed);
}

// An auto-fix's group stored while its stage still ran (the program was killed during the cycle)
// reads as a failed run; a group whose rows all ended stays as it was.
TEST(ThreadTextCleanup, AGroupStoredWhileItsStageRanReadsFailed) {
  ChatMessageView running;
  running.role = ChatRole::System;
  running.compact = true;
  running.run_id = 4;
  running.activities.push_back(ChatActivityItem{"k", "Stage: Auto-healing 1/3", "", "",
                                                BadgeTone::Neutral, ActivityStatus::Success});
  running.activities.push_back(ChatActivityItem{"k", "Stage: Running checks 1/3", "", "",
                                                BadgeTone::Neutral, ActivityStatus::Running});
  // Copied before the clean-up, so the two groups differ in nothing but the status of the last
  // row. That row alone decides whether the run reads as failed, as neither group is streaming.
  ChatMessageView ended = running;
  ended.activities[1].status = ActivityStatus::Success;
  normalize_thread_text(running);
  normalize_thread_text(ended);
  EXPECT_TRUE(running.run_failed);
  EXPECT_EQ(running.activities[1].status, ActivityStatus::Failed);
  EXPECT_FALSE(ended.run_failed);
}

// A run still streaming when the thread was stored (the program was killed) fails with its
// groups; a group of an earlier run that ended, and one of a later question, are left alone.
TEST(InterruptedRuns, TheStreamingRunsGroupsAfterItsAnswerReadFailed) {
  auto message = [](ChatRole role, std::uint64_t run, bool compact, bool streaming) {
    ChatMessageView m;
    m.role = role;
    m.run_id = run;
    m.compact = compact;
    m.streaming = streaming;
    return m;
  };
  std::vector<ChatMessageView> messages = {
      message(ChatRole::User, 1, false, false),     message(ChatRole::Assistant, 1, false, false),
      message(ChatRole::System, 1, true, false),    message(ChatRole::User, 1, false, false),
      message(ChatRole::Assistant, 1, false, true), message(ChatRole::System, 1, true, false),
      message(ChatRole::System, 2, true, false),
  };
  // The streaming answer at index 4 belongs to run 1, so the group of run 1 after it, at index 5,
  // fails. The group at index 2 has the same run id but stands before that answer, and the one at
  // index 6 has another id, so both the id and the position count.
  mark_interrupted_runs(messages);
  std::vector<bool> failed;
  for (const ChatMessageView& m : messages) failed.push_back(m.run_failed);
  EXPECT_EQ(failed, (std::vector<bool>{false, false, false, false, false, true, false}));
  // The streaming answer itself is marked only here. The order matters: normalize_thread_text
  // clears streaming, and mark_interrupted_runs needs that flag to find the run, so it has to go
  // first.
  for (ChatMessageView& m : messages) normalize_thread_text(m);
  EXPECT_TRUE(messages[4].run_failed);
}

}  // namespace
}  // namespace vy::app
