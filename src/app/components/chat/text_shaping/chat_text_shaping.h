#pragma once
// What the chat shows of model output: markdown markers, links and ragged line breaks removed,
// short previews, the fragment test, and the list and table blocks of a message body. Pure
// functions; character counts and cuts are in Unicode scalar values.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/chat/text_shaping/chat_blocks.h"

namespace vy::app {

// Keycap digits as "D.", bold/underline markers, backticks and escapes removed, links reduced to
// their labels, white space collapsed to single spaces and trimmed.
std::string normalize_chat_markdown(std::string_view text);

// normalize_chat_markdown of a text that grows at its end (an answer streamed as one long line),
// at a cost in proportion to what it gained: the normalised form of a prefix no later text can
// change is kept, and only the text after it is read again. Any other text starts afresh.
class GrowingChatMarkdown {
 public:
  std::string normalize(std::string_view text);
  // It kept a prefix of `text`: the text continues one it read.
  bool continues(std::string_view text) const { return !raw_.empty() && text.starts_with(raw_); }
  // The bytes read on every call at least: a prefix is kept only when this many follow it.
  static constexpr std::size_t kOpenBytes = 1024;

 private:
  // Takes text whose links are reduced as far as they go: its words up to the live "[" are final.
  void settle(std::string text);
  // Appending `more` to the pending text lets a link close.
  bool closes_link(std::string_view more) const;

  std::string raw_;            // the kept prefix as written
  std::string final_;          // the normalised words of its text no later text changes
  std::string pending_;        // the rest of it, markers removed, from the word of a live "["
  std::string pending_words_;  // those words joined
  std::size_t middle_ = std::string::npos;  // the first "](" after its "[", if any
};

// The normalised text, cut after max_chars characters with "..." appended when longer.
std::string compact_preview(std::string_view text, std::size_t max_chars);

// More than 7 words, and mostly short letter-only words or mostly short lines.
bool looks_fragmented(std::string_view text);

// One of the Russian function words, byte for byte (callers lower-case first).
bool is_russian_stop_word(std::string_view word);

// One list line without its "- ", "* " or "N." marker.
std::string list_item_text(std::string_view line);

// Takes every pending line and appends one bullet or numbered list; nothing when none is pending.
void flush_line_block(std::vector<ChatBlock>& blocks, std::vector<std::string>& pending,
                      bool numbered);

// Takes every pending pipe line and appends a table when the second line separates the header,
// otherwise the lines verbatim as code; nothing when none is pending.
void flush_table_block(std::vector<ChatBlock>& blocks, std::vector<std::string>& pending);

}  // namespace vy::app
