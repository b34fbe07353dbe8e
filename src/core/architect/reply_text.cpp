/*
 * Extracts reasoning text from a raw JSON reply by trying three readers in turn: streamed chunks,
 * one whole reply, then a recursive search for loose fragments. A reader that ends up with empty
 * text reports nothing, which passes control to the next one. The first two clean their text with
 * tidy_punctuation_spacing; the fragment reader applies the punctuation rules alone, so its line
 * breaks survive. JSON lookups go through small helpers that return null on a missing key or wrong
 * type, so malformed replies fall through without throwing.
 */
#include "core/architect/reply_text.h"

#include <array>
#include <utility>

#include "core/support/unicode.h"

namespace vy {

namespace {

using nlohmann::ordered_json;

// The returned pointer borrows from the given value and is valid only while that value lives
// unchanged.
const ordered_json* member(const ordered_json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(std::string(key));
  return found == value.end() ? nullptr : &*found;
}

const std::string* string_member(const ordered_json* value, std::string_view key) {
  if (value == nullptr) return nullptr;
  const ordered_json* found = member(*value, key);
  return found != nullptr && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

const ordered_json* first_choice(const ordered_json& value) {
  const ordered_json* choices = member(value, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return nullptr;
  return &choices->front();
}

// Scans once, left to right, and never rescans what it has written: replacing two spaces by one
// turns four spaces into two, not one. `from` must not be empty, or the position would never
// advance.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += to;
    at = found + from.size();
  }
  out.append(text, at);
  return out;
}

std::string apply_punctuation_rules(std::string text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kRules = {{
      {" ,", ","},
      {" .", "."},
      {" !", "!"},
      {" ?", "?"},
      {" :", ":"},
      {" ;", ";"},
      {"( ", "("},
      {" )", ")"},
      {"  ", " "},
  }};
  // Each rule runs over the output of the one before it: "Wait , what ?" becomes "Wait, what ?"
  // and then "Wait, what?".
  for (const auto& [from, to] : kRules) text = replace_all(std::move(text), from, to);
  return text;
}

std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> streamed_reasoning(const ordered_json& raw) {
  if (!raw.is_array()) return std::nullopt;
  std::string buffer;
  for (const ordered_json& chunk : raw) {
    const ordered_json* choice = first_choice(chunk);
    if (choice == nullptr) continue;
    const std::string* text = string_member(member(*choice, "delta"), "reasoning_content");
    // The message is consulted only when the delta has no such string; an empty string in the
    // delta still counts as present.
    if (text == nullptr) text = string_member(member(*choice, "message"), "reasoning_content");
    if (text != nullptr) buffer += *text;
  }
  // Chunks are joined before tidying, because trimming each one would lose the spaces at their
  // edges and run words together.
  return non_empty(tidy_punctuation_spacing(buffer));
}

std::optional<std::string> whole_reasoning(const ordered_json& raw) {
  const ordered_json* choice = first_choice(raw);
  if (choice == nullptr) return std::nullopt;
  const ordered_json* message = member(*choice, "message");
  const std::string* text = string_member(message, "reasoning_content");
  if (text == nullptr) text = string_member(message, "reasoning");
  if (text == nullptr) return std::nullopt;
  return non_empty(tidy_punctuation_spacing(*text));
}

std::optional<std::string> fragment_reasoning(const ordered_json& raw) {
  std::vector<std::string> found;
  collect_text_fragments(raw, "reasoning_content", found, 12);
  if (found.empty()) collect_text_fragments(raw, "reasoning", found, 12);
  std::vector<std::string> kept;
  for (const std::string& fragment : found) {
    std::string trimmed(trim_white_space(fragment));
    // Only neighbouring repeats are dropped: a, a, b, a becomes a, b, a.
    if (trimmed.empty() || (!kept.empty() && kept.back() == trimmed)) continue;
    kept.push_back(std::move(trimmed));
  }
  const std::size_t n = kept.size();
  if (n == 0) return std::nullopt;
  std::size_t under_13 = 0;
  std::size_t under_9 = 0;
  for (const std::string& fragment : kept) {
    const std::size_t length = count_scalar_values(fragment);
    under_13 += length < 13 ? 1 : 0;
    under_9 += length < 9 ? 1 : 0;
  }
  // Many short fragments are taken as pieces of running text and joined by spaces. Eight fragments
  // with four under 9 characters qualify, as do six with four under 13; five or fewer always get
  // line breaks.
  const bool spaces = (n >= 8 && 2 * under_9 >= n) || (n >= 6 && 3 * under_13 >= 2 * n);
  std::string joined;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) joined += spaces ? " " : "\n";
    joined += kept[i];
  }
  return non_empty(std::string(trim_white_space(apply_punctuation_rules(std::move(joined)))));
}

}  // namespace

std::optional<std::string> assistant_text_from_raw(const ordered_json& raw) {
  if (auto text = streamed_reasoning(raw)) return text;
  if (auto text = whole_reasoning(raw)) return text;
  return fragment_reasoning(raw);
}

std::string tidy_punctuation_spacing(std::string_view text) {
  std::string without_cr;
  without_cr.reserve(text.size());
  for (char c : text) {
    // Removed before the split, so a carriage return inside a word joins its halves instead of
    // separating them.
    if (c != '\r') without_cr += c;
  }
  std::string joined;
  for (std::string_view piece : split_white_space(without_cr)) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return std::string(trim_white_space(apply_punctuation_rules(std::move(joined))));
}

void collect_text_fragments(const ordered_json& value, std::string_view key,
                            std::vector<std::string>& out, std::uint32_t depth) {
  // The value itself uses up one level, and arrays count too: with depth 1 an object's own key is
  // read but nothing nested in it.
  if (depth == 0) return;
  if (value.is_array()) {
    for (const ordered_json& element : value) collect_text_fragments(element, key, out, depth - 1);
  } else if (value.is_object()) {
    if (const std::string* text = string_member(&value, key)) {
      std::string trimmed(trim_white_space(*text));
      if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
    // The string just collected is visited again here, but a string is neither array nor object,
    // so it is not added twice.
    for (const auto& entry : value.items()) {
      collect_text_fragments(entry.value(), key, out, depth - 1);
    }
  }
}

}  // namespace vy
