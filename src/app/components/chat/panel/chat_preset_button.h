#pragma once
// One ready-made request of the empty conversation: a button that, on a left press, sends its
// prompt with its request kind, exactly as if the user had typed it.

#include <functional>
#include <string>
#include <string_view>

#include "app/assets/theme_palette.h"
#include "app/llm_bridge/architect_run.h"
#include "ui/div.h"

namespace vy::app {

// Called with a fresh copy of the prompt on every press.
using PresetSend = std::function<void(std::string prompt, ArchitectRequestKind kind)>;

ui::Div chat_preset_button(const ThemePalette& palette, std::string_view label, std::string prompt,
                           ArchitectRequestKind kind, PresetSend send);

}  // namespace vy::app
