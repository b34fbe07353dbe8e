#pragma once
// The status bar's texts: English and Russian pairs, the Russian one used when the UI locale is
// exactly "ru-RU". Texts with "{}" take one argument there.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/support/text_table.h"

namespace vy::app {

enum class StatusBarText : std::uint8_t {
  NoWorkspace,
  Branch,
  Nodes,
  Links,
  Problems,
  LspIdle,
  LspError,
  LspActive,
  IndexingComplete,
  Finalizing,
  CountingFiles,
  IndexingPercent,
  Files,
  Updating,
  Available,
  UpdateError,
  ValidatingAccount,
  AccountNotValidated,
  Guest,
};

using StatusBarTextRow = TextRow<StatusBarText>;

// Every row, in the order of StatusBarText.
std::span<const StatusBarTextRow> status_bar_text_table();

std::string_view status_bar_text(StatusBarText id, bool russian);

// The text with its "{}" replaced by the argument.
std::string status_bar_text(StatusBarText id, bool russian, std::string_view argument);

}  // namespace vy::app
