#pragma once
// The diff view's texts: English and Russian pairs, the Russian one used when the UI locale is
// exactly "ru-RU".

#include <cstdint>
#include <span>
#include <string_view>

#include "core/support/text_table.h"

namespace vy::app {

enum class DiffViewText : std::uint8_t { Badge, Title, NoFileSelected, FileNotOpen };

using DiffViewTextRow = TextRow<DiffViewText>;

// Every row, in the order of DiffViewText.
std::span<const DiffViewTextRow> diff_view_text_table();

std::string_view diff_view_text(DiffViewText id, bool russian);

}  // namespace vy::app
