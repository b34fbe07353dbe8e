#pragma once
// The line parser that splits an assistant message body into blocks (headings, paragraphs, lists,
// tables and fenced code). Pure: the blocks hold the text as written; clean-up happens at drawing.

#include <string_view>
#include <vector>

#include "app/components/chat/text_shaping/chat_blocks.h"

namespace vy::app {

std::vector<ChatBlock> parse_chat_blocks(std::string_view content);

}  // namespace vy::app
