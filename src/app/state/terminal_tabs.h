#pragma once
// The terminal tabs of the execution panel (member terminal_tabs of the application state).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vy::app {

struct TerminalLine {
  std::string text;         // one line without its line break
  std::uint8_t stream = 0;  // 0 normal output (echoed command included), 1 error output
  friend bool operator==(const TerminalLine&, const TerminalLine&) = default;
};

struct TerminalTab {
  std::string title;
  std::vector<TerminalLine> lines;  // oldest first, at most 2000
  std::optional<std::string> last_command;
  std::optional<std::string> run_label;
  std::optional<std::string> run_cwd;
  std::optional<std::string> typed_command;
  std::uint64_t id = 0;
  std::uint64_t run_seq = 0;  // run token of the latest run; 0 for a tab that never ran
  bool custom_title = false;
  bool running = false;
  std::optional<bool> last_success;
  friend bool operator==(const TerminalTab&, const TerminalTab&) = default;
};

struct TerminalTabs {
  std::optional<std::uint64_t> active_tab_id;
  std::vector<TerminalTab> tabs;  // creation order
  std::uint64_t next_tab_id = 0;  // a new tab takes this, or 1 when it is 0
  friend bool operator==(const TerminalTabs&, const TerminalTabs&) = default;
};

}  // namespace vy::app
