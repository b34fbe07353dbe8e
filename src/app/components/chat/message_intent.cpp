// The phrase lists of the request kinds; every entry is lower case and a trailing blank is part of
// the entry (so the single word "add" is no edit request).

#include "app/components/chat/message_intent.h"

#include <array>
#include <cstddef>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

// Every entry is searched anywhere in the text, so a Russian stem covers its inflected forms:
// "добав" is found in both "добавь" and "добавить". The array size must equal the number of
// entries in each of these lists, because a larger one leaves empty views at the end and an empty
// phrase is found in every text.
constexpr std::array<std::string_view, 28> kEditPhrases{
    "исправ", "почини",  "доработ", "измени",   "обнови",    "добав",  "создай",
    "удали",  "перенес", "перепиш", "рефактор", "реализ",    "внедри", "сделай",
    "замени", "patch",   "fix",     "change",   "update",    "add ",   "create",
    "remove", "delete",  "rewrite", "refactor", "implement", "apply",  "edit "};

constexpr std::array<std::string_view, 13> kAutonomyPhrases{
    "сделай всё сам", "делай сам", "работай",         "ну ты будешь", "продолжай",
    "исправляй",      "выполняй",  "доведи до конца", "finish it",    "keep going",
    "continue",       "fix it",    "do it properly"};

// Tested only against the start of the text. The trailing blank makes the opener a whole word, so
// "что " does not take a message that begins with "чтобы".
constexpr std::array<std::string_view, 13> kQuestionOpeners{
    "что ",    "что это", "почему", "как ", "какой", "какая", "какие",
    "объясни", "explain", "what ",  "why ", "how ",  "which "};

constexpr std::array<std::string_view, 11> kGoAheadWords{"давай", "ну давай", "ок",       "okay",
                                                         "ok",    "go ahead", "do it",    "вноси",
                                                         "делай", "применяй", "продолжай"};

constexpr std::array<std::string_view, 13> kProposalWords{
    "proposal", "правк", "измен",   "исправ",   "рефактор", "patch", "diff",
    "apply",    "edit",  "rewrite", "refactor", "file",     "файл"};

// Non-user messages looked at for a proposal word.
constexpr std::size_t kRecentMessages = 6;

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

template <std::size_t N>
bool starts_with_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (std::string_view phrase : phrases) {
    if (text.starts_with(phrase)) return true;
  }
  return false;
}

}  // namespace

std::string normalize_intent_text(std::string_view text) {
  return to_lowercase(trim_white_space(text));
}

bool is_confirmation(std::string_view text) {
  const std::string norm = normalize_intent_text(text);
  return !norm.empty() && contains_any(norm, kGoAheadWords);
}

// User messages are skipped without using up the window, while an empty message of another role
// still counts. With eight user messages after the newest answer, that answer is still the first
// one examined.
bool mentions_proposal(bool proposal_has_files, const std::vector<ChatMessageView>& messages) {
  if (proposal_has_files) return true;
  std::size_t looked_at = 0;
  for (auto it = messages.rbegin(); it != messages.rend() && looked_at < kRecentMessages; ++it) {
    if (it->role == ChatRole::User) continue;
    ++looked_at;
    const std::string norm = normalize_intent_text(it->content);
    if (!norm.empty() && contains_any(norm, kProposalWords)) return true;
  }
  return false;
}

ArchitectRequestKind choose_request_kind(std::string_view text,
                                         const std::function<bool()>& proposal_mentioned) {
  const std::string norm = normalize_intent_text(text);
  if (norm.empty()) return ArchitectRequestKind::Chat;
  if (proposal_mentioned() && (is_confirmation(norm) || contains_any(norm, kAutonomyPhrases))) {
    return ArchitectRequestKind::Edit;
  }
  if (norm.ends_with('?')) return ArchitectRequestKind::Chat;
  if (starts_with_any(norm, kQuestionOpeners)) return ArchitectRequestKind::Chat;
  if (contains_any(norm, kEditPhrases)) return ArchitectRequestKind::Edit;
  return ArchitectRequestKind::Chat;
}

}  // namespace vy::app
