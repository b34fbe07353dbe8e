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
