#pragma once
// The drawing of an assistant message body: one element per block (the list stacks them, 8 px
// apart).

#include "app/components/chat/panel/panel_colors.h"
#include "app/components/chat/text_shaping/chat_blocks.h"
#include "ui/div.h"

namespace vy::app {

// The code font: "Menlo", then what the system has.
inline constexpr const char* kCodeFontFamily = "Menlo";

ui::AnyElement chat_block_element(const ChatBlock& block, const PanelColors& c);

}  // namespace vy::app
