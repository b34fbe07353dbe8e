#pragma once
// The empty conversation: a welcome card with the three preset requests, centred at the top of
// the message list.

#include "app/assets/theme_palette.h"
#include "app/components/chat/panel/chat_preset_button.h"
#include "ui/div.h"

namespace vy::app {

ui::Div empty_thread_card(const ThemePalette& palette, bool russian, const PresetSend& send);

}  // namespace vy::app
