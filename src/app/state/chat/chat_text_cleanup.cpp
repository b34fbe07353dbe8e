// The load clean-up of saved chat texts: keycap digits, punctuation spacing, and merging reasoning
// that a model streamed one word fragment per line.

#include "app/state/chat/chat_text_cleanup.h"

#include <array>
#include <cstddef>

#include "app/state/chat/chat_text_chars.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

using chat_chars::is_alphabetic;
using chat_chars::is_alphanumeric;
using chat_chars::is_lowercase;

// Lines of at most this many are never taken for fragments.
constexpr std::size_t kMaxPlainLines = 5;
// A line shorter than this is short.
constexpr std::size_t kShortLineChars = 13;
// A letter-only line shorter than this is tiny.
constexpr std::size_t kTinyLineChars = 5;
// Merged reasoning is garbled with more than one word above 17 characters, or when at least half
// the words are above 13.
constexpr std::size_t kVeryLongWordChars = 17;
constexpr std::size_t kLongWordChars = 13;

// A stop word on either side stops glues from joining two pieces, so short words that stand alone
// are not taken for word fragments. The match is by bytes, which is why "ее" and "её" are both
// listed.
constexpr std::array<std::string_view, 43> kStopWords{
    "и",   "в",   "я",   "к",   "с",   "о",   "у",   "во",  "на",  "не",  "но",
    "ли",  "со",  "об",  "по",  "мы",  "вы",  "он",  "их",  "ее",  "её",  "из",
    "от",  "до",  "за",  "да",  "же",  "ни",  "для", "без", "как", "что", "это",
    "мне", "она", "они", "его", "под", "над", "или", "при", "про", "если"};

// A line counts only if it is exactly one of these marks; "?!" or "..." is handled as an ordinary
// piece.
constexpr std::array<std::string_view, 10> kPunctuationTokens{"!", "(", ")", ",", "-",
                                                              ".", ":", ";", "?", "\u2014"};

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = decode_utf8_at(text, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

// The pieces are views into text, so the caller must keep that text alive while using them.
// Leading, trailing and repeated white space yields no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedChar c = decode_utf8_at(text, i);
    if (is_white_space(c.code)) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + c.length;
    }
    i += c.length;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

// Left to right, without overlap.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // from must not be empty, or the search would match at the same place forever. Replaced output
  // is not searched again, so with "  " to " " four spaces become two, not one.
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(from, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.append(to);
    at = found + from.size();
  }
  out.append(text.substr(at));
  return out;
}

bool is_punctuation_token(std::string_view line) {
  for (std::string_view token : kPunctuationTokens) {
    if (line == token) return true;
  }
  return false;
}

bool all_alphanumeric(const std::vector<char32_t>& chars) {
  for (char32_t c : chars) {
    if (!is_alphanumeric(c)) return false;
  }
  return true;
}

// Whether the next fragment continues the current word.
bool glues(std::string_view current, std::string_view line, bool glued) {
  // Only the lower-cased cores are judged, so punctuation already attached to the current word
  // does not count towards its length.
  const std::string a = to_lowercase(word_core(current));
  const std::string b = to_lowercase(word_core(line));
  if (a.empty() || b.empty() || is_stop_word(a) || is_stop_word(b)) return false;
  const std::vector<char32_t> a_chars = code_points(a);
  const std::vector<char32_t> b_chars = code_points(b);
  // A core may still hold '-' or '_' inside; such a piece, for example "из-за", is never glued.
  if (!all_alphanumeric(a_chars) || !all_alphanumeric(b_chars)) return false;
  const std::size_t a_len = a_chars.size();
  const std::size_t b_len = b_chars.size();
  // With a letter in front, "пр" + "оверка" joins by the first rule (6 < 9, 2 < 3) and "провер" +
  // "ка" by the second (2 < 5, 6 < 13). Once a join has happened, any piece under 9 characters may
  // follow. A piece that starts with a digit is not lowercase and joins only in that last case.
  if (is_lowercase(b_chars.front())) {
    return (b_len < 9 && a_len < 3) || (b_len < 5 && a_len < 13) || (glued && b_len < 9);
  }
  return glued && b_len < 9;
}

bool still_garbled(std::string_view normalized) {
  const std::vector<std::string_view> words = split_white_space(normalized);
  // No words at all counts as garbled, so the caller drops the reasoning.
  if (words.empty()) return true;
  std::size_t very_long = 0;
  std::size_t long_words = 0;
  for (std::string_view word : words) {
    const std::size_t length = count_scalar_values(word);
    if (length > kVeryLongWordChars) ++very_long;
    if (length > kLongWordChars) ++long_words;
  }
  // A very long word is counted in both totals. Two long words out of four are garbled (4 >= 4),
  // two out of five are not (4 < 5), and a single very long word among ten passes.
  return very_long > 1 || 2 * long_words >= words.size();
}

bool is_word_char(char32_t c) {
  return is_alphanumeric(c) || c == U'_' || c == U'-';
}

}  // namespace

std::string merge_fragments(const std::vector<std::string>& lines) {
  std::string out;
  std::string current;
  bool glued = false;
  // Does not clear current: each use either assigns the next piece right after it or is the last
  // step.
  const auto flush = [&] {
    if (!out.empty()) out.push_back(' ');
    out += current;
  };
  for (const std::string& line : lines) {
    // A mark joins the word being built without ending it, and glued keeps its value. current is
    // empty only before the first word, so leading marks go straight to out; "(" and "слово" then
    // give "( слово", whose space the later spacing pass removes.
    if (is_punctuation_token(line)) {
      (current.empty() ? out : current) += line;
    } else if (current.empty()) {
      current = line;
      glued = false;
    } else if (glues(current, line, glued)) {
      current += line;
      glued = true;
    } else {
      flush();
      current = line;
      glued = false;
    }
  }
  // The last word is still pending when the lines run out; input of marks alone has none.
  if (!current.empty()) flush();
  return out;
}

void normalize_thread_text(ChatMessageView& message) {
  // What the user typed is kept as it is, keycaps included.
  if (message.role != ChatRole::User) message.content = normalize_keycap_digits(message.content);
  // An absent result clears the reasoning of the message.
  if (message.reasoning) message.reasoning = normalize_reasoning_text(*message.reasoning);
  if (message.title) message.title = normalize_keycap_digits(*message.title);
  // Nothing streams into a message loaded from disk: the run that wrote it is gone, and it did
  // not end as it should have, like its rows that still ran.
  if (message.streaming) message.run_failed = true;
  // Cleared only after the test above, which needs the saved value to mark the run as failed.
  message.streaming = false;
  for (ChatActivityItem& item : message.activities) {
    item.label = normalize_keycap_digits(item.label);
    item.detail = normalize_keycap_digits(item.detail);
    item.badge = normalize_keycap_digits(item.badge);
    // A row still running was stored by a run that never ended (an auto-fix cut off, too).
    if (item.status == ActivityStatus::Running) {
      item.status = ActivityStatus::Failed;
      message.run_failed = true;
    }
  }
}

std::optional<std::string> normalize_reasoning_text(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The bound includes text.size() so that the part after the last newline is visited, even when
  // it is empty. There end becomes text.size() and start moves one past it, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim_white_space(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  if (lines.empty()) return std::nullopt;
  // Only merged text can be rejected as garbled; text that does not look fragmented is kept,
  // however long its words are.
  if (lines_look_fragmented(lines)) {
    std::string normalized = normalize_punctuation_spacing(merge_fragments(lines));
    if (still_garbled(normalized)) return std::nullopt;
    return normalized;
  }
  // Works on the whole text, not on the trimmed lines, but line breaks are white space here too,
  // so the result is a single line.
  std::string normalized = normalize_punctuation_spacing(text);
  if (normalized.empty()) return std::nullopt;
  return normalized;
}

std::string normalize_keycap_digits(std::string_view text) {
  // A digit, U+FE0F VARIATION SELECTOR-16, U+20E3 COMBINING ENCLOSING KEYCAP.
  static constexpr std::string_view kKeycapTail = "\xEF\xB8\x8F\xE2\x83\xA3";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out.push_back(c);
    // Bytes can be scanned one by one because a UTF-8 multi-byte character contains no ASCII digit
    // byte. At the last character, substr starts at the end and gives an empty view, which does
    // not match. On a match the six tail bytes are skipped, and the loop's own step moves past the
    // digit.
    if (c >= '0' && c <= '9' && text.substr(i + 1, kKeycapTail.size()) == kKeycapTail) {
      out.push_back('.');
      i += kKeycapTail.size();
    }
  }
  return out;
}

std::string tidy_punctuation_spaces(std::string text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kPairs{{
      {" ,", ","},
      {" .", "."},
      {" !", "!"},
      {" ?", "?"},
      {" :", ":"},
      {" ;", ";"},
      {"( ", "("},
      {" )", ")"},
      {" - ", "-"},
      {"  ", " "},
  }};
  // The pairs run in table order, each on the result of the one before: "( a ) - b" goes to "(a )
  // - b", "(a) - b" and "(a)-b". Each pair makes one pass, so the full effect needs single-spaced
  // input, which normalize_punctuation_spacing prepares.
  for (const auto& [from, to] : kPairs) text = replace_all(text, from, to);
  return text;
}

std::string normalize_punctuation_spacing(std::string_view text) {
  // Removing CRs before the split makes "a\rb" into "ab" rather than "a b". The result needs a
  // name because the pieces below are views into it.
  const std::string without_cr = replace_all(text, "\r", "");
  std::string spaced;
  for (std::string_view piece : split_white_space(without_cr)) {
    if (!spaced.empty()) spaced.push_back(' ');
    spaced += piece;
  }
  spaced = tidy_punctuation_spaces(std::move(spaced));
  return std::string(trim_white_space(spaced));
}

bool lines_look_fragmented(const std::vector<std::string>& lines) {
  const std::size_t n = lines.size();
  if (n <= kMaxPlainLines) return false;
  std::size_t short_lines = 0;
  std::size_t tiny_letter_lines = 0;
  for (const std::string& line : lines) {
    const std::vector<char32_t> chars = code_points(line);
    if (chars.size() < kShortLineChars) ++short_lines;
    // Starting from false for an empty line keeps it from counting as made of letters.
    bool letters_only = !chars.empty();
    for (char32_t c : chars) letters_only = letters_only && is_alphabetic(c);
    if (letters_only && chars.size() < kTinyLineChars) ++tiny_letter_lines;
  }
  // The shares are compared by multiplication to avoid rounding: of 6 lines, 4 short ones are
  // enough (12 >= 12) and 3 are not (9 < 12). Below, 4 tiny lines out of 8 are enough.
  if (3 * short_lines >= 2 * n) return true;
  return n > 7 && 2 * tiny_letter_lines >= n;
}

bool is_stop_word(std::string_view word) {
  for (std::string_view stop : kStopWords) {
    if (word == stop) return true;
  }
  return false;
}

std::string_view word_core(std::string_view text) {
  // begin equal to text.size() means that no word character has been found yet. end moves past
  // each one found, so anything between the first and the last stays in: "(что-то)," gives
  // "что-то", and "a.b" stays whole. The result is a view into text.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = decode_utf8_at(text, i);
    if (is_word_char(c.code)) {
      if (begin == text.size()) begin = i;
      end = i + c.length;
    }
    i += c.length;
  }
  if (begin == text.size()) return {};
  return text.substr(begin, end - begin);
}

}  // namespace vy::app
