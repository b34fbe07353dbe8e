// Choosing the request kind of a typed message.

#include "app/components/chat/message_intent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::app {
namespace {

using Kind = ArchitectRequestKind;

// One message with the state it is typed in. The text alone does not settle the kind: "ok" is an
// edit with a proposal on the table and chat without one.
struct KindCase {
  std::string text;
  bool proposal_on_table;
  Kind kind;
};

// Neighbouring rows differ in one thing to show which rule wins. "add" alone is chat but "Add
// logging" is an edit; "prefix the names" is an edit because "fix " matches inside a word, as "ок"
// does in "блок"; a question mark turns "сделай все сам" into chat unless a proposal is on the
// table.
TEST(RequestKind, FollowsThePhraseRulesInOrder) {
  const std::vector<KindCase> cases = {
      {"", true, Kind::Chat},
      {" \t\n\u00A0", true, Kind::Chat},
      {"Fix the login form", false, Kind::Edit},
      {"Why does the fix fail?", false, Kind::Chat},
      {"how to add tests", false, Kind::Chat},
      {"explain the change", false, Kind::Chat},
      {"Add logging", false, Kind::Edit},
      {"add", false, Kind::Chat},
      {"  add  ", false, Kind::Chat},
      {"prefix the names", false, Kind::Edit},
      {"looks good", true, Kind::Edit},
      {"looks good", false, Kind::Chat},
      {"блок", true, Kind::Edit},
      {"ok", true, Kind::Edit},
      {"давай", true, Kind::Edit},
      {"continue", true, Kind::Edit},
      {"продолжай?", true, Kind::Edit},
      {"ok", false, Kind::Chat},
      {"continue", false, Kind::Chat},
      {"do it?", true, Kind::Edit},
      {"keep going, why not?", true, Kind::Edit},
      {"what now?", true, Kind::Chat},
      {"Сделай рефакторинг", false, Kind::Edit},
      {"СДЕЛАЙ ВСЁ САМ?", true, Kind::Edit},
      {"сделай все сам?", false, Kind::Chat},
      {"сделай все сам", false, Kind::Edit},
      {"работай дальше?", true, Kind::Edit},
      {"работай дальше?", false, Kind::Chat},
      {"Почему не работает", false, Kind::Chat},
      {"ОБНОВИ зависимости", false, Kind::Edit},
      {"edit", false, Kind::Chat},
      {"edit the readme", false, Kind::Edit},
      {"Tell me about the plan", false, Kind::Chat},
  };
  for (const KindCase& c : cases) {
    // The proposal is passed as a callback, so the chooser looks it up when a rule needs it and
    // not before.
    const Kind kind = choose_request_kind(c.text, [&] { return c.proposal_on_table; });
    EXPECT_EQ(kind, c.kind) << "'" << c.text << "' with proposal " << c.proposal_on_table;
  }
}

// The counter proves the callback is not run for blank text and runs exactly once for "ok", so a
// costly lookup is not repeated.
TEST(RequestKind, AsksForTheProposalOnlyForANonEmptyMessage) {
  int asked = 0;
  const auto ask = [&] {
    ++asked;
    return true;
  };
  EXPECT_EQ(choose_request_kind("  ", ask), Kind::Chat);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(choose_request_kind("ok", ask), Kind::Edit);
  EXPECT_EQ(asked, 1);
}

TEST(Confirmation, GoAheadWordsAnywhere) {
  for (const char* text : {"OK", "Ок, вноси", "Go Ahead please", "ну давай", "Применяй"}) {
    EXPECT_TRUE(is_confirmation(text)) << text;
  }
  for (const char* text : {"", "   ", "no", "stop"}) {
    EXPECT_FALSE(is_confirmation(text)) << text;
  }
}

ChatMessageView message(ChatRole role, std::string content) {
  ChatMessageView m;
  m.role = role;
  m.content = std::move(content);
  return m;
}

// The newest message is at the back of the vector, so the tests place the telling message at the
// front and vary how many follow it.
TEST(MentionsProposal, FilesOrAWordInTheSixNewestNonUserMessages) {
  const ChatMessageView plain = message(ChatRole::Assistant, "Sure.");
  const ChatMessageView worded = message(ChatRole::System, "  The PATCH is ready ");
  const ChatMessageView user_worded = message(ChatRole::User, "apply the file edit");

  EXPECT_TRUE(mentions_proposal(true, {}));
  EXPECT_FALSE(mentions_proposal(false, {}));
  EXPECT_FALSE(mentions_proposal(false, {plain, message(ChatRole::Assistant, "   ")}));

  // With five plain messages after it, the worded one is the sixth newest and still counts. One
  // more plain message below makes it the seventh, out of reach.
  std::vector<ChatMessageView> sixth{worded, plain, plain, plain, plain, plain};
  EXPECT_TRUE(mentions_proposal(false, sixth));
  std::vector<ChatMessageView> seventh{worded, plain, plain, plain, plain, plain, plain};
  EXPECT_FALSE(mentions_proposal(false, seventh));

  // User messages are skipped and never use up the six.
  std::vector<ChatMessageView> with_users{worded, plain, plain, plain, plain, plain};
  // Inserting at begin() + 1 keeps the worded message first, so 20 user messages stand between it
  // and the five plain ones. Counting them would push it far past the sixth place.
  for (int i = 0; i < 20; ++i) with_users.insert(with_users.begin() + 1, user_worded);
  with_users.push_back(user_worded);
  EXPECT_TRUE(mentions_proposal(false, with_users));
  EXPECT_FALSE(mentions_proposal(false, {user_worded, user_worded}));

  EXPECT_TRUE(mentions_proposal(false, {message(ChatRole::Assistant, "Правки готовы")}));
  EXPECT_TRUE(mentions_proposal(false, {message(ChatRole::Assistant, "Я обновил ФАЙЛ")}));
}

}  // namespace
}  // namespace vy::app
