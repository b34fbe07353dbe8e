/*
 * Keeps the execution panel's wording in one compile-time table and answers lookups by id, or for
 * the whole table, from that same storage.
 */
#include "app/components/execution/execution_panel_texts.h"

#include <array>

namespace vy::app {
namespace {

using enum ExecutionText;

// Two entries are openings that expect more text after them: "Problems (" leaves its bracket open,
// and "Cannot resolve " ends in a space so that a path can follow.
constexpr std::array kRows = {
    ExecutionTextRow{Terminal, "Terminal", "Терминал"},
    ExecutionTextRow{ProblemsPrefix, "Problems (", "Проблемы ("},
    ExecutionTextRow{TerminalReady, "Terminal ready", "Терминал готов"},
    ExecutionTextRow{ProjectRoot, "project root", "корень проекта"},
    ExecutionTextRow{Running, "running", "выполняется"},
    ExecutionTextRow{Done, "done", "готово"},
    ExecutionTextRow{Failed, "failed", "ошибка"},
    ExecutionTextRow{Idle, "idle", "ожидание"},
    ExecutionTextRow{OutputCleared, "Terminal output cleared", "Вывод терминала очищен"},
    ExecutionTextRow{ProblemsListCleared, "Problems list cleared", "Список проблем очищен"},
    ExecutionTextRow{NoProblems, "No problems", "Проблем не обнаружено"},
    ExecutionTextRow{RenamePlaceholder, "Rename tab...  (Enter save, Esc cancel)",
                     "Переименовать вкладку...  (Enter сохранить, Esc отмена)"},
    ExecutionTextRow{CannotResolve, "Cannot resolve ", "Не удалось разрешить путь "},
};
// Reordering ExecutionText or adding to it must be matched here, or the build stops.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of ExecutionText");

}  // namespace

// The span points at static storage, so it stays valid for the whole run.
std::span<const ExecutionTextRow> execution_text_table() {
  return kRows;
}

std::string_view execution_text(ExecutionText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
