#pragma once
// The terminal tabs of the execution panel: typed commands and their history, the tabs themselves,
// and the run bookkeeping every terminal, task and diagnostics job reports through. A run is known
// by (tab id, run token); reports carrying an older token are dropped, so a job that outlived its
// run never writes into a newer one.
//
// Lock order: terminal_tabs before terminal_runs, terminal_tabs before execution_visible. The jobs'
// handles are stored after terminal_tabs is released.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "core/execution/execution_context.h"

namespace vy::app {

inline constexpr std::size_t kMaxTerminalHistory = 200;

// Runs a typed command with "bash -c" (or "sh -c" where bash is missing) in the active tab
// (created when there is none), echoing "<root>$ <command>". "No workspace opened" without a
// workspace, "Enter a command to run" for a blank text.
void submit_terminal_command(const std::shared_ptr<AppState>& state, std::string_view text,
                             std::chrono::milliseconds time_limit = kDefaultCommandTimeout);

// Records a typed command (trimmed; not after an equal newest entry; newest 200 kept) and stores
// the history under ide.terminal.history.v1.
void push_terminal_history(AppState& state, std::string_view text);
void persist_terminal_history(AppState& state);

// Stops the active tab's run: aborts its job, marks the run failed with "Execution stopped by
// user" and sets "Execution stopped". A tab that is not running is left as it is.
void stop_execution(AppState& state);

// A new active tab "Terminal <id>" (Russian "Терминал <id>"); gives its id.
std::uint64_t new_terminal_tab(AppState& state);
// Aborts the tab's run and removes it; closing the last tab opens a fresh "Terminal <id>".
void close_terminal_tab(AppState& state, std::uint64_t tab_id);
// A name given by the user (trimmed); an empty one brings the automatic title back.
void rename_terminal_tab(AppState& state, std::uint64_t tab_id, std::string_view name);
// Empties the active tab (and its end state unless it is running).
void clear_terminal_output(AppState& state);

// With terminal_tabs' write lock held: the active tab, or a new active "Terminal <id>".
std::uint64_t ensure_active_terminal_tab(TerminalTabs& tabs);
// With terminal_tabs' write lock held: removes the tab; the last remaining one becomes active.
void remove_terminal_tab(TerminalTabs& tabs, std::uint64_t tab_id);

// "Terminal" for a blank command; else its words joined by single spaces, cut to 29 characters and
// "..." when longer than 32.
std::string terminal_title_for_command(std::string_view command);

// Takes the tab's job out of terminal_runs and aborts it; true when there was one.
bool abort_terminal_run(AppState& state, std::uint64_t tab_id);

// Aborts the tab's earlier job and starts a new run on it: gives its token (0 for no such tab).
std::uint64_t begin_terminal_run(AppState& state, std::uint64_t tab_id,
                                 std::string_view command_line, std::string_view run_label,
                                 std::optional<std::string> run_cwd,
                                 std::optional<std::string> typed_command);

// A line of the run (stream 0 output, 1 errors); dropped unless the token is the tab's current
// one. The tab keeps its newest 2000 lines.
void append_terminal_line(AppState& state, std::uint64_t tab_id, std::uint64_t token,
                          std::uint8_t stream, std::string_view text);
// The same, also dropped once `stop` is requested (checked under the tab lock, so nothing of an
// aborted job follows the stop's own report).
void append_terminal_line(AppState& state, std::uint64_t tab_id, std::uint64_t token,
                          std::uint8_t stream, std::string_view text, const std::stop_token& stop);

// The run's end: false (and nothing changed) unless the token is the tab's current one; the tab's
// job handle leaves terminal_runs without being aborted.
bool set_terminal_run_state(AppState& state, std::uint64_t tab_id, std::uint64_t token,
                            bool success);

// Stores a job's handle under its tab (a handle already there is dropped, not aborted); `spawn`
// runs with terminal_runs locked, so a job that ends at once cannot report before its handle is
// there.
void store_terminal_run(AppState& state, std::uint64_t tab_id,
                        const std::function<TaskHandle()>& spawn);

// The echo line of a run: "<folder>$ <command line>", both trimmed.
std::string terminal_echo_line(std::string_view folder, std::string_view command_line);

}  // namespace vy::app
