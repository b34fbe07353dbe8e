#pragma once
// Helpers for tests that run real commands through the state's terminal operations.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/state/app_state.h"

namespace vy::app::testing {

// Waits (polling) until `done` holds; false when it does not within a generous bound.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string status_of(const AppState& state) {
  return *state.status_text.read();
}

inline TerminalTab active_tab(const AppState& state) {
  auto tabs = state.terminal_tabs.read();
  for (const TerminalTab& tab : tabs->tabs) {
    if (tab.id == tabs->active_tab_id) return tab;
  }
  return {};
}

inline std::vector<TerminalLine> lines_of(const TerminalTab& tab) {
  return std::vector<TerminalLine>(tab.lines.begin(), tab.lines.end());
}

// Waits until the active tab's run has ended and the status is no longer `running_status`.
inline bool wait_run_end(const AppState& state, const std::string& running_status) {
  return wait_for([&] { return !active_tab(state).running && status_of(state) != running_status; });
}

// The job handle the state keeps for the tab (a finished handle when there is none).
inline TaskHandle job_of(AppState& state, std::uint64_t tab) {
  auto runs = state.terminal_runs.lock();
  auto found = runs->find(tab);
  return found == runs->end() ? TaskHandle() : found->second;
}

// Alive and not a zombie.
inline bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

inline bool process_gone_soon(int pid) {
  return wait_for([&] { return !process_alive(pid); }, std::chrono::seconds(10));
}

inline void open_workspace_root(AppState& state, const std::filesystem::path& root) {
  auto workspace = state.workspace.write();
  workspace->workspace_root = root;
  ++workspace->workspace_generation;
}

}  // namespace vy::app::testing
