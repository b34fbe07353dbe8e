#pragma once
// The explorer's texts: English and Russian pairs, the Russian one used when the UI locale is
// exactly "ru-RU".

#include <cstdint>
#include <span>
#include <string_view>

#include "core/support/text_table.h"

namespace vy::app {

enum class ExplorerText : std::uint8_t {
  Title,
  Empty,
  NoWorkspaceHint,
  RecentProjects,
  IndexingComplete,
  Finalizing,
  Counting,
  IndexingPrefix,
  NameNotUtf8,
  NameControlCharacter,
};

using ExplorerTextRow = TextRow<ExplorerText>;

// Every row, in the order of ExplorerText.
std::span<const ExplorerTextRow> explorer_text_table();

std::string_view explorer_text(ExplorerText id, bool russian);

}  // namespace vy::app
