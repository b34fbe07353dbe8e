// The chat's text shaping: each step of the markdown clean-up is one linear pass over the text.

#include "app/components/chat/text_shaping/chat_text_shaping.h"

#include <utility>

#include "app/state/chat/chat_text_chars.h"
#include "app/state/chat/chat_text_cleanup.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// Fewer than this many words never read as fragments.
constexpr std::size_t kMinFragmentWords = 8;
// A letter-only word shorter than this is short.
constexpr std::size_t kShortWordChars = 5;
// A line whose trimmed text is shorter than this is short.
constexpr std::size_t kShortLineChars = 13;

// Every occurrence of `pair` removed, scanning from the left.
std::string remove_all(std::string_view text, std::string_view pair) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, pair.size()) == pair) {
      i += pair.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, from.size()) == from) {
      out.append(to);
      i += from.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// "[label](target)" becomes "label"; a lone "[" before a link pairs with that link's "](".
void reduce_links(std::string& text) {
  for (;;) {
    const std::size_t open = text.find('[');
    if (open == std::string::npos) return;
    const std::size_t middle = text.find("](", open);
    if (middle == std::string::npos) return;
    const std::size_t close = text.find(')', middle + 2);
    if (close == std::string::npos) return;
    std::string label = text.substr(open + 1, middle - open - 1);
    text.replace(open, close - open + 1, label);
  }
}

std::string join_words(std::string_view text) {
  std::string out;
  for (std::string_view word : split_white_space(text)) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

bool is_letter(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  return c >= 0xAA && chat_chars::is_alphabetic(c);
}

bool is_short_letter_word(std::string_view word) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < word.size(); ++chars) {
    const DecodedChar c = decode_utf8_at(word, i);
    if (!is_letter(c.code)) return false;
    i += c.length;
  }
  return chars < kShortWordChars;
}

// The pieces between line feeds, a CR before each dropped; no empty last line after a final LF.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (next != end && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

std::vector<std::string> table_cells(std::string_view line) {
  std::string_view row = trim_white_space(line);
  while (row.starts_with('|')) row.remove_prefix(1);
  while (row.ends_with('|')) row.remove_suffix(1);
  std::vector<std::string> cells;
  for (;;) {
    const std::size_t bar = row.find('|');
    cells.emplace_back(trim_white_space(row.substr(0, bar)));
    if (bar == std::string_view::npos) return cells;
    row.remove_prefix(bar + 1);
  }
}

bool is_separator_row(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    if (cell.empty() || cell.find_first_not_of("-: \t") != std::string::npos) return false;
  }
  return true;
}

// The steps of normalize_chat_markdown before links are reduced.
std::string markers_removed(std::string_view text) {
  std::string out = normalize_keycap_digits(text);
  out = remove_all(out, "**");
  out = remove_all(out, "__");
  out = remove_all(out, "`");
  out = replace_all(out, "\\*", "*");
  out = replace_all(out, "\\_", "_");
  return out;
}

// `words` after `joined`, one space between.
void append_words(std::string& joined, std::string_view words) {
  if (!joined.empty() && !words.empty()) joined.push_back(' ');
  joined.append(words);
}

}  // namespace

std::string normalize_chat_markdown(std::string_view text) {
  std::string out = markers_removed(text);
  reduce_links(out);
  return join_words(out);
}

// Links are reduced from the first "[" on, so the text before the first "[" that a later "](...)"
// may still close (the live one) is final; the text from the word of that "[" on stays pending. The
// pieces appended end with a space, so a word never crosses from one to the next.
void GrowingChatMarkdown::settle(std::string text) {
  const std::size_t open = text.find('[');
  const std::size_t pending = open == std::string::npos ? text.size()
                              : open == 0               ? 0
                                                        : text.rfind(' ', open - 1) + 1;
  append_words(final_, join_words(std::string_view(text).substr(0, pending)));
  pending_ = text.substr(pending);
  pending_words_ = join_words(pending_);
  middle_ = pending_.empty() ? std::string::npos : pending_.find("](", pending_.find('['));
}

bool GrowingChatMarkdown::closes_link(std::string_view more) const {
  std::size_t middle = middle_;
  if (pending_.empty()) {
    const std::size_t open = more.find('[');
    if (open == std::string_view::npos) return false;
    middle = more.find("](", open);
    if (middle == std::string_view::npos) return false;
    return more.find(')', middle + 2) != std::string_view::npos;
  }
  if (middle == std::string::npos) {
    const std::size_t found = more.find("](");
    return found != std::string_view::npos && more.find(')', found + 2) != std::string_view::npos;
  }
  return more.find(')') != std::string_view::npos;
}

std::string GrowingChatMarkdown::normalize(std::string_view text) {
  if (!text.starts_with(raw_)) *this = GrowingChatMarkdown{};
  std::string_view rest = text.substr(raw_.size());
  // Keep what lies more than kOpenBytes before the end, cut after a space.
  if (rest.size() > 2 * kOpenBytes) {
    const std::size_t space = rest.rfind(' ', rest.size() - kOpenBytes);
    if (space != std::string_view::npos) {
      std::string more = markers_removed(rest.substr(0, space + 1));
      if (closes_link(more)) {
        std::string whole = pending_ + more;
        reduce_links(whole);
        settle(std::move(whole));
      } else if (pending_.empty()) {
        settle(std::move(more));  // nothing to reduce: no link closes in it
      } else {
        if (middle_ == std::string::npos) {
          const std::size_t found = more.find("](");
          if (found != std::string::npos) middle_ = pending_.size() + found;
        }
        pending_ += more;
        append_words(pending_words_, join_words(more));
      }
      raw_.append(rest.substr(0, space + 1));
      rest.remove_prefix(space + 1);
    }
  }
  std::string tail = markers_removed(rest);
  // Room for all of it at once: the kept words are copied once, not again as the tail joins them.
  std::string out;
  out.reserve(final_.size() + pending_words_.size() + pending_.size() + tail.size() + 2);
  out.append(final_);
  if (closes_link(tail)) {
    std::string whole = pending_ + tail;
    reduce_links(whole);
    append_words(out, join_words(whole));
  } else {
    append_words(out, pending_words_);
    append_words(out, join_words(tail));
  }
  return out;
}

std::string compact_preview(std::string_view text, std::size_t max_chars) {
  std::string joined = join_words(normalize_chat_markdown(text));
  std::size_t chars = 0;
  for (std::size_t i = 0; i < joined.size(); ++chars) {
    if (chars == max_chars) return joined.substr(0, i) + "...";
    i += decode_utf8_at(joined, i).length;
  }
  return joined;
}

bool looks_fragmented(std::string_view text) {
  const std::vector<std::string_view> words = split_white_space(text);
  if (words.size() < kMinFragmentWords) return false;
  std::size_t short_words = 0;
  for (std::string_view word : words) {
    if (is_short_letter_word(word)) ++short_words;
  }
  if (2 * short_words >= words.size()) return true;
  const std::vector<std::string_view> lines = text_lines(text);
  std::size_t short_lines = 0;
  for (std::string_view line : lines) {
    if (count_scalar_values(trim_white_space(line)) < kShortLineChars) ++short_lines;
  }
  const std::size_t line_count = lines.empty() ? 1 : lines.size();
  return 3 * short_lines >= 2 * line_count;
}

bool is_russian_stop_word(std::string_view word) {
  return is_stop_word(word);
}

std::string list_item_text(std::string_view line) {
  const std::string_view start = trim_white_space_start(line);
  if (start.size() > 1 && (start.starts_with("- ") || start.starts_with("* "))) {
    return std::string(trim_white_space(start.substr(2)));
  }
  if (start.empty()) return {};
  const std::size_t digits = start.find_first_not_of("0123456789");
  if (digits != 0 && digits != std::string_view::npos && start[digits] == '.') {
    return std::string(trim_white_space(start.substr(digits + 1)));
  }
  return std::string(start);
}

void flush_line_block(std::vector<ChatBlock>& blocks, std::vector<std::string>& pending,
                      bool numbered) {
  if (pending.empty()) return;
  std::vector<std::string> items;
  items.reserve(pending.size());
  for (const std::string& line : std::exchange(pending, {})) items.push_back(list_item_text(line));
  if (numbered) {
    blocks.emplace_back(chat_blocks::NumberedList{std::move(items)});
  } else {
    blocks.emplace_back(chat_blocks::BulletList{std::move(items)});
  }
}

void flush_table_block(std::vector<ChatBlock>& blocks, std::vector<std::string>& pending) {
  if (pending.empty()) return;
  std::vector<std::string> lines = std::exchange(pending, {});
  if (lines.size() < 2 || !is_separator_row(table_cells(lines[1]))) {
    blocks.emplace_back(chat_blocks::Code{std::move(lines)});
    return;
  }
  chat_blocks::Table table{table_cells(lines[0]), {}};
  for (std::size_t i = 2; i < lines.size(); ++i) table.rows.push_back(table_cells(lines[i]));
  blocks.emplace_back(std::move(table));
}

}  // namespace vy::app
