#pragma once
// The clean-up that saved chat texts pass through once when the application state is loaded:
// keycap emoji digits become "D." and reasoning written one word fragment per line is merged back
// into words (or dropped when it still looks garbled). Pure text functions; nothing else calls
// them. Character counts are Unicode scalar values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/chat/chat_records.h"

namespace vy::app {

// The load's clean-up of one message: keycaps in non-user content, in the title and in every
// activity's label, detail and badge; reasoning through normalize_reasoning_text. No run survives
// a restart, so a message saved while streaming is loaded as finished and a Running activity as
// Failed.
void normalize_thread_text(ChatMessageView& message);

// Absent: drop the reasoning (nothing left, or merged fragments that still look garbled).
std::optional<std::string> normalize_reasoning_text(std::string_view text);

// Every "D U+FE0F U+20E3" (D a digit) becomes "D.". A keycap without U+FE0F stays.
std::string normalize_keycap_digits(std::string_view text);

// CRs removed, white-space runs as one space, no space before ",.!?:;" and ")", none after "(",
// " - " glued to "-", trimmed.
std::string normalize_punctuation_spacing(std::string_view text);
// Drops the spaces a fragmented stream leaves before , . ! ? : ; ) and after (, joins " - "
// to "-" and halves double spaces.
std::string tidy_punctuation_spaces(std::string text);

// More than 5 lines, and mostly short lines (or, above 7 lines, mostly tiny letter-only ones).
bool lines_look_fragmented(const std::vector<std::string>& lines);

// Fragments (trimmed, non-empty lines) joined: short word pieces glued, punctuation pieces
// attached to the text before them, other pieces separated by one space.
std::string merge_fragments(const std::vector<std::string>& lines);

// One of the 43 Russian stop words, byte for byte (callers pass lower case).
bool is_stop_word(std::string_view word);

// The text between its first and last word character (alphanumeric, '_' or '-'); possibly empty.
std::string_view word_core(std::string_view text);

}  // namespace vy::app
