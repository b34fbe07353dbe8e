/*
 * Keeps the terminal tabs and the lifecycle of the runs shown in them. A submitted command goes
 * through begin_terminal_run, which issues a new token, and store_terminal_run, which spawns the
 * job and keeps its handle for a later abort. The job then reports back through
 * append_terminal_line and set_terminal_run_state, where the token is compared under the
 * terminal_tabs lock. Tab state and job handles sit behind separate locks, so the order in which
 * they are taken matters throughout. Changes to tabs are followed by raise_ui_revision once the
 * lock is released.
 */
#include "app/state/terminal_ops.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "app/state/execution_texts.h"
#include "app/state/store_saves.h"
#include "app/state/terminal_command_job.h"
#include "core/execution/program_search.h"
#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace {

// The pointer goes into the tab container, so it is good only while the caller holds the lock and
// adds or removes no tab.
TerminalTab* find_tab(TerminalTabs& tabs, std::uint64_t tab_id) {
  for (TerminalTab& tab : tabs.tabs) {
    if (tab.id == tab_id) return &tab;
  }
  return nullptr;
}

// A tab as the data model describes a new one, appended and made active.
std::uint64_t add_tab(TerminalTabs& tabs, std::string_view title_prefix) {
  // A counter of 0 is read as 1, so no tab gets id 0. The counter only moves forward here, so a
  // closed tab's id is not handed out again.
  const std::uint64_t id = tabs.next_tab_id == 0 ? 1 : tabs.next_tab_id;
  tabs.next_tab_id = id + 1;
  TerminalTab tab;
  tab.id = id;
  tab.title = std::string(title_prefix) + std::to_string(id);
  tabs.tabs.push_back(std::move(tab));
  tabs.active_tab_id = id;
  return id;
}

void show_terminal(AppState& state) {
  state.problems.write()->show_problems = false;
}

std::string shell_program() {
  return program_on_path("bash") ? "bash" : "sh";
}

}  // namespace

std::string terminal_echo_line(std::string_view folder, std::string_view command_line) {
  return std::string(trim_white_space(folder)) + "$ " + std::string(trim_white_space(command_line));
}

std::string terminal_title_for_command(std::string_view command) {
  const std::vector<std::string_view> words = split_white_space(command);
  if (words.empty()) return std::string(texts::kTerminalLabel.english);
  std::string joined;
  for (std::string_view word : words) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  // The limit counts characters, not bytes, so a title of exactly 32 characters is kept whole.
  if (count_scalar_values(joined) <= 32) return joined;
  size_t cut = 0;
  // Adds up the byte lengths of the first 29 characters, so the cut never splits one: 40 two-byte
  // letters give cut = 58. With "..." the title is 32 characters long. More than 32 characters are
  // known to be there, so the loop stays inside the text.
  for (int i = 0; i < 29; ++i) cut += decode_utf8_at(joined, cut).length;
  return joined.substr(0, cut) + "...";
}

std::uint64_t ensure_active_terminal_tab(TerminalTabs& tabs) {
  // The stored id is looked up too, since an id without a tab must not be returned as active.
  if (tabs.active_tab_id && find_tab(tabs, *tabs.active_tab_id) != nullptr) {
    return *tabs.active_tab_id;
  }
  return add_tab(tabs, texts::kTerminalTabPrefix.english);
}

void remove_terminal_tab(TerminalTabs& tabs, std::uint64_t tab_id) {
  std::erase_if(tabs.tabs, [&](const TerminalTab& tab) { return tab.id == tab_id; });
  // Removing a tab that is not active leaves the selection alone. With tabs 1, 2, 3 and 2 active,
  // removing 2 selects 3.
  if (tabs.active_tab_id == tab_id) {
    tabs.active_tab_id =
        tabs.tabs.empty() ? std::nullopt : std::optional<std::uint64_t>(tabs.tabs.back().id);
  }
}

bool abort_terminal_run(AppState& state, std::uint64_t tab_id) {
  TaskHandle handle;
  {
    auto runs = state.terminal_runs.lock();
    auto found = runs->find(tab_id);
    if (found == runs->end()) return false;
    // The handle leaves the map under the lock, so two callers cannot both abort the same one; the
    // abort itself runs with terminal_runs released.
    handle = std::move(found->second);
    runs->erase(found);
  }
  handle.abort();
  return true;
}

std::uint64_t begin_terminal_run(AppState& state, std::uint64_t tab_id,
                                 std::string_view command_line, std::string_view run_label,
                                 std::optional<std::string> run_cwd,
                                 std::optional<std::string> typed_command) {
  abort_terminal_run(state, tab_id);
  std::uint64_t token = 0;
  {
    auto tabs = state.terminal_tabs.write();
    TerminalTab* tab = find_tab(*tabs, tab_id);
    if (tab == nullptr) return 0;
    // From here on reports with an earlier token are dropped, even from a job that has not yet
    // noticed its abort.
    token = ++tab->run_seq;
    tab->last_command = std::string(command_line);
    tab->run_label = std::string(run_label);
    tab->run_cwd = std::move(run_cwd);
    // Without a typed command the tab keeps the previous one.
    if (typed_command) tab->typed_command = std::move(typed_command);
    if (!tab->custom_title) tab->title = terminal_title_for_command(command_line);
    // Separates the new run from older output with one blank line, unless the output already ends
    // in one.
    if (!tab->lines.empty() && !trim_white_space(tab->lines.back().text).empty()) {
      tab->lines.push_back("", 0);
    }
    tab->running = true;
    tab->last_success.reset();
    tabs->active_tab_id = tab_id;
    *state.execution_visible.write() = true;
  }
  raise_ui_revision(state);
  return token;
}

namespace {

void append_line_locked(AppState& state, std::uint64_t tab_id, std::uint64_t token,
                        std::uint8_t stream, std::string_view text, const std::stop_token* stop) {
  {
    auto tabs = state.terminal_tabs.write();
    // Checked after the lock is taken: a job may wait here while a stop is requested, and its line
    // must not be added afterwards.
    if (stop != nullptr && stop->stop_requested()) return;
    TerminalTab* tab = find_tab(*tabs, tab_id);
    if (tab == nullptr || tab->run_seq != token) return;
    tab->lines.push_back(text, stream);
  }
  raise_ui_revision(state);
}

}  // namespace

void append_terminal_line(AppState& state, std::uint64_t tab_id, std::uint64_t token,
                          std::uint8_t stream, std::string_view text) {
  append_line_locked(state, tab_id, token, stream, text, nullptr);
}

void append_terminal_line(AppState& state, std::uint64_t tab_id, std::uint64_t token,
                          std::uint8_t stream, std::string_view text, const std::stop_token& stop) {
  append_line_locked(state, tab_id, token, stream, text, &stop);
}

bool set_terminal_run_state(AppState& state, std::uint64_t tab_id, std::uint64_t token,
                            bool success) {
  TaskHandle finished;  // dropped after both locks, never aborted
  {
    // This lock is held until the handle is taken out. begin_terminal_run needs it to issue a
    // token, so no newer run can start between the token check and the removal.
    auto tabs = state.terminal_tabs.write();
    TerminalTab* tab = find_tab(*tabs, tab_id);
    if (tab == nullptr || tab->run_seq != token) return false;
    tab->running = false;
    tab->last_success = success;
    auto runs = state.terminal_runs.lock();
    if (auto found = runs->find(tab_id); found != runs->end()) {
      finished = std::move(found->second);
      runs->erase(found);
    }
  }
  raise_ui_revision(state);
  return true;
}

void store_terminal_run(AppState& state, std::uint64_t tab_id,
                        const std::function<TaskHandle()>& spawn) {
  // Declared before the lock guard and so destroyed after it: a replaced handle is dropped with
  // terminal_runs already unlocked.
  TaskHandle replaced;
  auto runs = state.terminal_runs.lock();
  // Since terminal_runs is locked here, `spawn` must not take terminal_tabs; a job ending at that
  // moment holds terminal_tabs while it waits for terminal_runs.
  TaskHandle handle = spawn();
  // try_emplace leaves `handle` untouched when the tab already has an entry, so it can still be
  // moved into the slot below.
  auto [slot, inserted] = runs->try_emplace(tab_id, std::move(handle));
  if (!inserted) {
    replaced = std::move(slot->second);
    slot->second = std::move(handle);
  }
}

void push_terminal_history(AppState& state, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  {
    auto history = state.terminal_history.write();
    // Only the newest entry is compared: ls, ls is stored once, but ls, pwd, ls keeps all three.
    if (!history->empty() && history->back() == trimmed) return;
    history->emplace_back(trimmed);
    // Drops the oldest entries at the front; at 201 entries one goes.
    if (history->size() > kMaxTerminalHistory) {
      history->erase(
          history->begin(),
          history->begin() + static_cast<std::ptrdiff_t>(history->size() - kMaxTerminalHistory));
    }
  }
  // Called after the write lock is released, because it takes the read lock on the same history.
  persist_terminal_history(state);
}

void persist_terminal_history(AppState& state) {
  // The read lock lasts just for this copy, so building the JSON and saving it do not hold up
  // writers.
  std::vector<std::string> copy = *state.terminal_history.read();
  save_store_entries(state,
                     {{keys::kTerminalHistory, json::dump_compact(json::OrderedJson(copy))}});
}

void submit_terminal_command(const std::shared_ptr<AppState>& state, std::string_view text,
                             std::chrono::milliseconds time_limit) {
  const std::optional<std::filesystem::path> root = state->workspace.read()->workspace_root;
  if (!root) {
    set_status(*state, localized(*state, texts::kNoWorkspaceOpened.english,
                                 texts::kNoWorkspaceOpened.russian));
    return;
  }
  const std::string command(trim_white_space(text));
  if (command.empty()) {
    set_status(*state,
               localized(*state, texts::kEnterCommand.english, texts::kEnterCommand.russian));
    return;
  }
  const bool russian = ui_locale_is_russian(*state);
  CommandSpec spec{shell_program(), {"-c", command}, std::nullopt};
  push_terminal_history(*state, command);
  // The write guard is a temporary that ends with this statement; begin_terminal_run takes the
  // same lock next.
  const std::uint64_t tab = ensure_active_terminal_tab(*state->terminal_tabs.write());
  const std::string root_text = path_text(*root);
  const std::uint64_t token = begin_terminal_run(
      *state, tab, command, pick(texts::kTerminalLabel, russian), root_text, command);
  // Added before the job is spawned, so the echo stands above the command's output.
  append_terminal_line(*state, tab, token, 0, terminal_echo_line(root_text, command));
  show_terminal(*state);
  // Also set before spawning, or it could overwrite the end status of a very short command.
  set_status_string(*state, pick(texts::kRunningTerminalCommand, russian) + command);
  TerminalRunTarget run{tab, token, russian, state->provider_settings.read()->locale};
  store_terminal_run(*state, tab, [&] {
    return state->runtime->spawn(
        "run_terminal_command",
        [state, spec = std::move(spec), root = *root, run, time_limit](std::stop_token stop) {
          run_terminal_command(state, spec, root, run, time_limit, std::move(stop));
        });
  });
}

void stop_execution(AppState& state) {
  const bool russian = ui_locale_is_russian(state);
  std::uint64_t tab_id = 0;
  std::uint64_t token = 0;
  {
    auto tabs = state.terminal_tabs.read();
    if (!tabs->active_tab_id) return;
    const TerminalTab* tab = nullptr;
    for (const TerminalTab& candidate : tabs->tabs) {
      if (candidate.id == *tabs->active_tab_id) tab = &candidate;
    }
    if (tab == nullptr || !tab->running) return;  // nothing runs: nothing to stop
    tab_id = tab->id;
    // The token is remembered so that the end recorded below applies to this run and not to one
    // started in between.
    token = tab->run_seq;
  }
  abort_terminal_run(state, tab_id);
  // The aborted job reports nothing, so the end is recorded here. Stopping does not change the
  // token, so the message is still accepted, and the overload without a stop token lets it
  // through.
  if (set_terminal_run_state(state, tab_id, token, false)) {
    append_terminal_line(state, tab_id, token, 1, pick(texts::kExecutionStoppedByUser, russian));
  }
  state.problems.write()->diagnostics_running = false;
  set_status_string(state, pick(texts::kExecutionStopped, russian));
}

std::uint64_t new_terminal_tab(AppState& state) {
  const std::string prefix =
      localized(state, texts::kTerminalTabPrefix.english, texts::kTerminalTabPrefix.russian);
  std::uint64_t id = 0;
  {
    auto tabs = state.terminal_tabs.write();
    id = add_tab(*tabs, prefix);
  }
  raise_ui_revision(state);
  return id;
}

void close_terminal_tab(AppState& state, std::uint64_t tab_id) {
  // Aborted before the tab goes away; late reports of the job then find no tab and are dropped.
  abort_terminal_run(state, tab_id);
  {
    auto tabs = state.terminal_tabs.write();
    remove_terminal_tab(*tabs, tab_id);
    // Keeps at least one tab open. The id counter goes on, so closing a lone tab 4 with the
    // counter at 5 opens "Terminal 5".
    if (tabs->tabs.empty()) add_tab(*tabs, texts::kTerminalTabPrefix.english);
  }
  raise_ui_revision(state);
}

void rename_terminal_tab(AppState& state, std::uint64_t tab_id, std::string_view name) {
  const std::string prefix =
      localized(state, texts::kTerminalTabPrefix.english, texts::kTerminalTabPrefix.russian);
  {
    auto tabs = state.terminal_tabs.write();
    TerminalTab* tab = find_tab(*tabs, tab_id);
    if (tab == nullptr) return;
    const std::string_view trimmed = trim_white_space(name);
    if (!trimmed.empty()) {
      tab->custom_title = true;
      tab->title = std::string(trimmed);
    } else {
      // Clearing the flag also lets begin_terminal_run set the title from the command again.
      tab->custom_title = false;
      tab->title = tab->last_command ? terminal_title_for_command(*tab->last_command)
                                     : prefix + std::to_string(tab->id);
    }
  }
  raise_ui_revision(state);
}

void clear_terminal_output(AppState& state) {
  {
    auto tabs = state.terminal_tabs.write();
    if (tabs->active_tab_id) {
      if (TerminalTab* tab = find_tab(*tabs, *tabs->active_tab_id)) {
        tab->lines.clear();
        // With no last command, clearing a custom name later gives the numbered title, such as
        // "Terminal 3".
        tab->last_command.reset();
        if (!tab->running) tab->last_success.reset();
      }
    }
  }
  raise_ui_revision(state);
}

}  // namespace vy::app
