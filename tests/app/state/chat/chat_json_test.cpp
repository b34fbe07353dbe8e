// The stored form of the chat thread list: exact compact text, round trips and strict reading.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/chat/chat_json.h"

namespace vy::app {
namespace {

// The first message leaves its optional fields unset and the second fills them in, so one thread
// covers both stored forms. WritesTheExactCompactForm spells out the text made from these values,
// so a change here has to be repeated there.
ChatThread sample_thread() {
  ChatMessageView question;
  question.role = ChatRole::User;
  question.content = "Fix \"login\"";
  ChatMessageView answer;
  answer.role = ChatRole::Assistant;
  answer.content = "Done\n";
  answer.streaming = true;
  answer.run_id = 7;
  answer.reasoning = "why";
  answer.title = "Plan";
  answer.group_key = "run-7";
  answer.compact = true;
  answer.activities.push_back(ChatActivityItem{"t1", "Read", "src/a.rs", "ok", BadgeTone::Positive,
                                               ActivityStatus::Success});
  // A default item, which pins what an untouched row is stored as: empty texts, a Neutral badge
  // and the status Running.
  answer.activities.push_back(ChatActivityItem{});
  return ChatThread{
      "chat-1700000000123", "Fix login", "/home/u/proj", 1700000000456, {question, answer}};
}

// The order of the keys is part of the expectation. Unset optional fields are written as null and
// unset flags as false, not left out. The adjacent literals join into one line without spaces
// between the tokens.
TEST(ChatThreadsJson, WritesTheExactCompactForm) {
  EXPECT_EQ(chat_threads_to_json({}), "[]");
  EXPECT_EQ(
      chat_threads_to_json({sample_thread()}),
      R"([{"id":"chat-1700000000123","title":"Fix login","workspace_root":"/home/u/proj",)"
      R"("updated_at_ms":1700000000456,"messages":[)"
      R"({"role":"user","content":"Fix \"login\"","streaming":false,"run_id":null,)"
      R"("reasoning":null,"title":null,"group_key":null,"compact":false,"activities":[]},)"
      R"({"role":"assistant","content":"Done\n","streaming":true,"run_id":7,)"
      R"("reasoning":"why","title":"Plan","group_key":"run-7","compact":true,"activities":[)"
      R"({"key":"t1","label":"Read","detail":"src/a.rs","badge":"ok","badge_tone":"Positive",)"
      R"("status":"Success"},)"
      R"({"key":"","label":"","detail":"","badge":"","badge_tone":"Neutral","status":"Running"}]}]}])");
}

// A group that dropped rows says how many, a message of a failed run and a row the user stopped
// say so; other messages and rows keep their stored form unchanged.
TEST(ChatThreadsJson, OmittedActivitiesAndAFailedRunOnlyWhenSet) {
  // Only the second message and its second row get the extra values. The first message and the
  // first row keep their defaults, so they show that nothing is written for those.
  ChatThread thread = sample_thread();
  thread.messages[1].omitted_activities = 12;
  thread.messages[1].run_failed = true;
  thread.messages[1].activities[1].status = ActivityStatus::Failed;
  thread.messages[1].activities[1].stopped = true;
  const std::string text = chat_threads_to_json({thread});
  EXPECT_NE(
      text.find(
          R"("status":"Failed","stopped":true}],"omitted_activities":12,"run_failed":true}]}])"),
      std::string::npos)
      << text;
  // The first and the last occurrence being at the same place means that the word occurs once. Two
  // failed searches would compare equal too, so these lines depend on the expectation above, which
  // proves that the words are there.
  EXPECT_EQ(text.find("stopped"), text.rfind("stopped"));
  EXPECT_EQ(text.find("omitted_activities"), text.rfind("omitted_activities"));
  EXPECT_EQ(text.find("run_failed"), text.rfind("run_failed"));
  auto back = chat_threads_from_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->at(0), thread);
  // The keys were left out for this message, and reading turns a missing key back into 0 and
  // false.
  EXPECT_EQ(back->at(0).messages[0].omitted_activities, 0U);
  EXPECT_FALSE(back->at(0).messages[0].run_failed);
}

TEST(ChatThreadsJson, EscapesOnlyQuotesBackslashesAndControls) {
  ChatThread thread;
  thread.title = std::string("a\\b/c\x7f\x01\b\t\n\f\r") + "Привет 🙂";
  const std::string text = chat_threads_to_json({thread});
  EXPECT_NE(text.find(R"("title":"a\\b/c)"
                      "\x7f"
                      R"(\u0001\b\t\n\f\rПривет 🙂")"),
            std::string::npos)
      << text;
}

TEST(ChatThreadsJson, RoundTripsCyrillicEmojiAndBackslashes) {
  ChatThread thread = sample_thread();
  thread.workspace_root = R"(C:\Users\Иван\проект)";
  thread.title = "Исправь ошибку 🚀🔥";
  // The family emoji is several code points held together by zero-width joiners, so it would come
  // back changed if a joiner were lost.
  thread.messages[0].content = R"(path C:\temp\"x" \\server\share 👨‍👩‍👧)";
  thread.messages[1].reasoning = "Думаю…\n\tдальше";
  const std::vector<ChatThread> threads{thread, sample_thread()};

  const std::string text = chat_threads_to_json(threads);
  EXPECT_NE(text.find(R"("workspace_root":"C:\\Users\\Иван\\проект")"), std::string::npos) << text;
  auto back = chat_threads_from_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, threads);
  // Writing the threads that were read gives the same text again, so repeated loading and saving
  // does not alter the stored list.
  EXPECT_EQ(chat_threads_to_json(*back), text);
}

TEST(ChatThreadsJson, InvalidUtf8IsStoredAsReplacementSoTheListStaysReadable) {
  ChatThread thread;
  // 0xFF cannot occur in UTF-8. The space after it matters to the literal too: a "b" directly
  // behind \xff would be taken as one more hex digit.
  thread.title = "bad \xff byte";
  auto back = chat_threads_from_json(chat_threads_to_json({thread}));
  ASSERT_TRUE(back.has_value()) << back.error().message();
  // The three bytes are U+FFFD. The original byte is lost for good, but the rest of the title and
  // the list can still be read.
  EXPECT_EQ(back->at(0).title, "bad \xEF\xBF\xBD byte");
}

TEST(ChatThreadsJson, ReadsOtherWritersLayoutDefaultsAndUnknownKeys) {
  // Unknown keys stand at all three levels, in the thread, the message and the activity, some with
  // nested values that have to be skipped whole. The time is the largest 64-bit value, 2^64 - 1,
  // which must not lose digits by passing through a double.
  const std::string text = R"(
    [ {
        "extra" : {"nested": [1, {"deep": null}], "x": "y"},
        "id" : "chat-1", "title" : "T", "workspace_root" : "/w", "updated_at_ms" : 18446744073709551615,
        "messages" : [
          { "role" : "assistant", "content" : "hi", "streaming" : false, "more": [[], {}],
            "run_id" : 0, "activities" : [ {}, {"status": "Failed", "badge_tone": "Negative", "u": 1} ] },
          { "role" : "system", "content" : "", "streaming" : true, "reasoning" : null }
        ]
    } ]
  )";
  auto threads = chat_threads_from_json(text);
  ASSERT_TRUE(threads.has_value()) << threads.error().message();
  ASSERT_EQ(threads->size(), 1U);
  const ChatThread& thread = threads->front();
  EXPECT_EQ(thread.updated_at_ms, 18446744073709551615ULL);
  ASSERT_EQ(thread.messages.size(), 2U);
  // Run id 0 is a real value and must not be taken for a missing one: an empty optional would fail
  // this comparison.
  EXPECT_EQ(thread.messages[0].run_id, 0U);
  EXPECT_FALSE(thread.messages[0].compact);
  ASSERT_EQ(thread.messages[0].activities.size(), 2U);
  // An empty object is a valid activity, since each of its fields has a default. Threads and
  // messages, in contrast, have required fields.
  EXPECT_EQ(thread.messages[0].activities[0], ChatActivityItem{});
  EXPECT_EQ(thread.messages[0].activities[1].status, ActivityStatus::Failed);
  EXPECT_EQ(thread.messages[0].activities[1].badge_tone, BadgeTone::Negative);
  EXPECT_EQ(thread.messages[1].role, ChatRole::System);
  EXPECT_TRUE(thread.messages[1].activities.empty());
  EXPECT_FALSE(thread.messages[1].reasoning.has_value());

  // The same list written compactly reads back equal.
  auto compact = chat_threads_from_json(chat_threads_to_json(*threads));
  ASSERT_TRUE(compact.has_value());
  EXPECT_EQ(*compact, *threads);
}

// Roles are stored in lower case, statuses and tones with a capital. Parsing is case-sensitive and
// gives an empty optional for other spellings, so changing a name here would make stored lists
// unreadable.
TEST(ChatThreadsJson, EnumerationNamesAreExact) {
  EXPECT_EQ(chat_role_name(ChatRole::Assistant), "assistant");
  EXPECT_EQ(activity_status_name(ActivityStatus::Running), "Running");
  EXPECT_EQ(badge_tone_name(BadgeTone::Positive), "Positive");
  EXPECT_EQ(parse_chat_role("user"), ChatRole::User);
  EXPECT_EQ(parse_activity_status("Failed"), ActivityStatus::Failed);
  EXPECT_EQ(parse_badge_tone("Negative"), BadgeTone::Negative);
  EXPECT_FALSE(parse_chat_role("User").has_value());
  EXPECT_FALSE(parse_activity_status("running").has_value());
  EXPECT_FALSE(parse_badge_tone("").has_value());
}

// The fault is searched for within the message, so the position that follows it does not have to
// be repeated in the table.
struct Malformed {
  const char* name;
  std::string text;
  std::string fault;  // a part of the error text
};

// Leaves out the time and the messages, which the caller has to supply unless their absence is the
// point: with only "updated_at_ms":1 passed in, the thread lacks its messages.
std::string thread_with(const std::string& fields) {
  return R"([{"id":"chat-1","title":"t","workspace_root":"/w",)" + fields + "}]";
}
// Wraps the fields as the single message of an otherwise complete thread, so the fault can only
// lie in the message.
std::string message_with(const std::string& fields) {
  return thread_with(R"("updated_at_ms":1,"messages":[{)" + fields + "}]");
}
// The required fields of a message. Cases append to it starting with a comma, which leaves the
// added field as the only fault.
const std::string kMessageStart = R"("role":"user","content":"c","streaming":false)";

TEST(ChatThreadsJson, MalformedStoredFormsFailTheWholeList) {
  // A time must be written as an integer: 1e3 is refused for its exponent although it is whole,
  // and 18446744073709551616, one above the largest 64-bit value, is reported as floating point.
  // Null is refused for compact and activities, while reasoning accepts it in the layout test
  // above. The last case shows that a good first thread is not kept when a later one fails.
  const std::vector<Malformed> cases = {
      {"empty text", "", "EOF while parsing"},
      {"not an array", R"({"id":"x"})", "invalid type: map, expected a sequence"},
      {"trailing characters", "[] []", "trailing characters"},
      {"cut short", R"([{"id":"chat-1")", "EOF while parsing"},
      {"thread without messages", thread_with(R"("updated_at_ms":1)"), "missing field `messages`"},
      {"thread without id",
       R"([{"title":"t","workspace_root":"/w","updated_at_ms":1,"messages":[]}])",
       "missing field `id`"},
      {"fractional time", thread_with(R"("updated_at_ms":1.5,"messages":[])"), "floating point"},
      {"exponent time", thread_with(R"("updated_at_ms":1e3,"messages":[])"), "floating point"},
      {"negative time", thread_with(R"("updated_at_ms":-1,"messages":[])"), "integer `-1`"},
      {"time above u64", thread_with(R"("updated_at_ms":18446744073709551616,"messages":[])"),
       "floating point"},
      {"time as text", thread_with(R"("updated_at_ms":"1","messages":[])"), "invalid type: string"},
      {"duplicate id",
       R"([{"id":"a","id":"b","title":"t","workspace_root":"/w","updated_at_ms":1,"messages":[]}])",
       "duplicate field `id`"},
      {"message without streaming", message_with(R"("role":"user","content":"c")"),
       "missing field `streaming`"},
      {"role with a capital", message_with(R"("role":"User","content":"c","streaming":false)"),
       "unknown variant `User`"},
      {"role as a number", message_with(R"("role":1,"content":"c","streaming":false)"),
       "invalid type: integer `1`"},
      {"streaming as a number", message_with(R"("role":"user","content":"c","streaming":0)"),
       "invalid type: integer `0`, expected a boolean"},
      {"content null", message_with(R"("role":"user","content":null,"streaming":false)"),
       "invalid type: null, expected a string"},
      {"compact null", message_with(kMessageStart + R"(,"compact":null)"), "invalid type: null"},
      {"activities null", message_with(kMessageStart + R"(,"activities":null)"),
       "invalid type: null"},
      {"run id as text", message_with(kMessageStart + R"(,"run_id":"5")"), "invalid type: string"},
      {"negative run id", message_with(kMessageStart + R"(,"run_id":-5)"), "integer `-5`"},
      {"title as a number", message_with(kMessageStart + R"(,"title":5)"), "invalid type: integer"},
      {"duplicate streaming", message_with(kMessageStart + R"(,"streaming":true)"),
       "duplicate field `streaming`"},
      {"badge tone in lower case",
       message_with(kMessageStart + R"(,"activities":[{"badge_tone":"neutral"}])"),
       "unknown variant `neutral`"},
      {"status as an object",
       message_with(kMessageStart + R"(,"activities":[{"status":{"Running":null}}])"),
       "invalid type: map"},
      {"duplicate activity key",
       message_with(kMessageStart + R"(,"activities":[{"key":"a","key":"a"}])"),
       "duplicate field `key`"},
      {"activity as text", message_with(kMessageStart + R"(,"activities":["x"])"),
       "invalid type: string"},
      {"good thread then a bad one",
       R"([{"id":"a","title":"t","workspace_root":"/w","updated_at_ms":1,"messages":[]},{"id":"b"}])",
       "missing field `title`"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    auto threads = chat_threads_from_json(c.text);
    // An assertion, not an expectation, because the next lines read error(), which exists only on
    // failure.
    ASSERT_FALSE(threads.has_value()) << c.text;
    EXPECT_NE(threads.error().message().find(c.fault), std::string::npos)
        << threads.error().message();
    // Empty text is left out of the position check. Every other case must name the line, so that a
    // fault can be found in the stored text.
    if (!c.text.empty()) {
      EXPECT_NE(threads.error().message().find(" at line "), std::string::npos)
          << threads.error().message();
    }
  }
}

}  // namespace
}  // namespace vy::app
