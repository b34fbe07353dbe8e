/*
 * Tracks which open document is active, keeps the history of earlier active files, and hands
 * opening, reloading and the language-server close to jobs. Changes of the active file here go
 * through store_active_file, whose record flag decides whether the previous file enters the back
 * stack. Back and forward are one routine with the two stacks swapped. Open and reload requests
 * only resolve the path and fill a job with the workspace generation and UI language of that
 * moment.
 */
#include "app/state/document_ops.h"

#include <algorithm>
#include <utility>

#include "app/state/review_state.h"
#include "app/state/workspace_files.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

namespace {

std::uint64_t current_generation(const AppState& state) {
  return state.workspace.read()->workspace_generation;
}

// Stores the active file; with `record`, a change to another file puts the previous one on top of
// the back stack and empties the forward stack (lock order: active_file, then a stack).
void store_active_file(AppState& state, std::optional<std::string> path, bool record) {
  auto active = state.active_file.write();
  // With B opened while A is active, A goes on the back stack and the forward stack is emptied;
  // activating B again changes neither. With no active file there is nothing to record.
  if (record && *active && *active != path) {
    state.nav_back.write()->push_back(**active);
    state.nav_forward.write()->clear();
  }
  *active = std::move(path);
}

bool is_open(const AppState& state, const std::string& path) {
  auto documents = state.open_documents.read();
  return std::any_of(documents->begin(), documents->end(),
                     [&](const OpenDocument& document) { return document.path == path; });
}

// set_active_file; `record` is false when a navigation step itself moves the active file.
void activate(const std::shared_ptr<AppState>& state, const std::string& path, bool record) {
  if (!is_open(*state, path)) {
    set_status(*state, localized(*state, "File is not open: ", "Файл не открыт: ") + path);
    return;
  }
  store_active_file(*state, path, record);
  select_review_file(*state, path);
  save_session(*state);
  set_status(*state, localized(*state, "Focused ", "Фокус на ") + path);
}

// With back [A, B] and C active, a step back pops B, puts C on the forward stack and activates B,
// leaving back [A] and forward [C]. An empty stack ends the step silently.
void navigate(const std::shared_ptr<AppState>& state, RwLock<std::vector<std::string>>& from,
              RwLock<std::vector<std::string>>& to) {
  std::string target;
  {
    // This lock must be gone before active_file is taken: store_active_file locks active_file
    // first and a stack second, so holding a stack while waiting for active_file could deadlock.
    auto stack = from.write();
    if (stack->empty()) return;
    target = std::move(stack->back());
    stack->pop_back();
  }
  {
    auto active = state->active_file.read();
    if (*active) to.write()->push_back(**active);
  }
  // Not recorded, since recording would push the file being left onto the back stack and empty the
  // forward stack.
  activate(state, target, false);
}

}  // namespace

void change_active_file(AppState& state, std::optional<std::string> path) {
  store_active_file(state, std::move(path), true);
}

void close_file(const std::shared_ptr<AppState>& state, const std::string& path) {
  bool dirty = false;
  {
    auto documents = state->open_documents.read();
    auto found = std::find_if(documents->begin(), documents->end(),
                              [&](const OpenDocument& document) { return document.path == path; });
    dirty = found != documents->end() && found->dirty;
  }
  if (dirty) {
    set_status(*state,
               localized(*state, "File ", "Файл ") + path +
                   localized(*state, " has unsaved changes. Save or reload the file before closing",
                             " содержит несохранённые изменения. Сохрани или перезагрузи "
                             "файл перед закрытием"));
    return;
  }
  (void)state->jobs->lsp_did_close(state, LspCloseJob{path, current_generation(*state)});

  std::optional<std::string> focused;
  bool was_active = false;
  {
    // Searched again, because the list was unlocked after the dirty check and may have changed.
    auto documents = state->open_documents.write();
    auto found = std::find_if(documents->begin(), documents->end(),
                              [&](const OpenDocument& document) { return document.path == path; });
    if (found == documents->end()) return;
    const auto index = static_cast<std::size_t>(found - documents->begin());
    was_active = *state->active_file.read() == path;
    // Erasing invalidates the iterator, so the index was taken first. The path is used again
    // below, so it must not refer to the erased document's own string.
    documents->erase(found);
    if (was_active) {
      if (!documents->empty()) {
        // Picks the left neighbour, or the new first file when the first one was closed: from [A,
        // B, C], closing C gives B, closing B gives A and closing A gives B. When no document
        // remains, focused stays empty and the active file is cleared.
        const std::size_t before = index == 0 ? 0 : index - 1;
        focused = (*documents)[std::min(documents->size() - 1, before)].path;
      }
    } else {
      focused = *state->active_file.read();
    }
  }
  // The closed file is gone, so it is not recorded for navigation.
  store_active_file(*state, focused, false);
  // The review follows the newly focused file, so its whole-file decisions never act on a closed
  // file while its counts describe another.
  if (was_active && focused) select_review_file(*state, *focused);
  save_session(*state);
  if (focused) {
    set_status(*state, localized(*state, "Closed ", "Закрыт ") + path +
                           localized(*state, "; focused ", "; фокус на ") + *focused);
  } else {
    set_status(*state, localized(*state, "Closed ", "Закрыт ") + path);
  }
}

void set_active_file(const std::shared_ptr<AppState>& state, const std::string& path) {
  activate(state, path, true);
}

void navigate_back(const std::shared_ptr<AppState>& state) {
  navigate(state, state->nav_back, state->nav_forward);
}

void navigate_forward(const std::shared_ptr<AppState>& state) {
  navigate(state, state->nav_forward, state->nav_back);
}

namespace {

void start_open_file(const std::shared_ptr<AppState>& state, const std::string& path,
                     std::optional<std::uint32_t> line, std::optional<std::uint32_t> column,
                     bool utf16_column = false) {
  auto absolute = resolve_workspace_path(*state, path);
  if (!absolute) {
    set_status(*state, localized(*state, "Cannot resolve ", "Не удалось разрешить путь ") + path);
    return;
  }
  OpenFileJob job;
  job.path = path;
  job.absolute = std::move(*absolute);
  job.generation = current_generation(*state);
  job.russian = ui_locale_is_russian(*state);
  job.line = line;
  job.column = column;
  // Marks the column as counted in UTF-16 units, which can be converted only against the text of
  // the line: after one ASCII letter and one character that needs a surrogate pair, the UTF-16
  // column is 3 but the scalar column is 2.
  job.utf16_column = utf16_column;
  (void)state->jobs->open_file(state, std::move(job));
}

}  // namespace

void open_path(const std::shared_ptr<AppState>& state, const std::string& path) {
  start_open_file(state, path, std::nullopt, std::nullopt);
}

void open_file_at(const std::shared_ptr<AppState>& state, const std::string& path,
                  std::uint32_t line, std::uint32_t column) {
  *state->editor_cursor.write() = EditorCursor{path, line, column};
  // The open job keeps this position instead of moving the cursor to 0:0.
  start_open_file(state, path, line, column);
}

void open_lsp_location(const std::shared_ptr<AppState>& state, const std::string& path,
                       std::uint32_t line, std::uint32_t utf16_column) {
  // A server may point anywhere (its own library files included); only workspace files open.
  std::optional<std::filesystem::path> root = state->workspace.read()->workspace_root;
  if (!root || !confined_workspace_path(*root, path)) {
    set_status(*state, localized(*state, "Cannot resolve ", "Не удалось разрешить путь ") + path);
    return;
  }
  // Unlike in open_file_at, no cursor is recorded beforehand, because the column is not yet in the
  // cursor's units.
  start_open_file(state, path, line, utf16_column, true);
}

// Only queues the job: the active file, the cursor and the history are not touched here. The job
// gets both the resolved path and the path as given.
void start_file_reload(const std::shared_ptr<AppState>& state, const std::string& path) {
  auto absolute = resolve_workspace_path(*state, path);
  if (!absolute) {
    set_status(*state, localized(*state, "Cannot resolve ", "Не удалось разрешить путь ") + path);
    return;
  }
  (void)state->jobs->reload_file_from_disk(
      state, ReloadFileJob{std::move(*absolute), path, current_generation(*state),
                           ui_locale_is_russian(*state)});
}

}  // namespace vy::app
