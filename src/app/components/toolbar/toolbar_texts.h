#pragma once
// The toolbar's texts: English and Russian pairs, the Russian one used when the UI locale is
// exactly "ru-RU".

#include <cstdint>
#include <span>
#include <string_view>

#include "core/support/text_table.h"

namespace vy::app {

enum class ToolbarText : std::uint8_t {
  NoWorkspace,
  ChooseProject,
};

using ToolbarTextRow = TextRow<ToolbarText>;

// Every row, in the order of ToolbarText.
std::span<const ToolbarTextRow> toolbar_text_table();

std::string_view toolbar_text(ToolbarText id, bool russian);

}  // namespace vy::app
