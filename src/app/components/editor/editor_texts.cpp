/*
 * Holds the editor's fixed wording in two languages and turns templates into finished messages. A
 * lookup picks one language's text from a compile-time table by id, and fill_text then puts the
 * caller's values into its holes. The two steps are separate, so a text without holes can be used
 * straight from the lookup. The table is constant and the functions keep no state between calls.
 */
#include "app/components/editor/editor_texts.h"

#include "app/state/os_failure_texts.h"

#include <array>
#include <charconv>
#include <utility>

namespace vy::app {
namespace {

using enum EditorText;

// The array's length is deduced from the rows, so no count has to be kept in step when one is
// added. Values are filled in by position, so both languages of a row need the same holes in the
// same order: ReviewSummary has six in each. Where the sentence differs, only the words around a
// hole move, as in ChangedOnDisk, whose Russian text puts a word before the path. Some ids share
// their wording, such as CodePlaceholder and EmptyTitle, yet keep rows of their own so that either
// can change alone.
constexpr std::array kRows = {
    EditorTextRow{CodePlaceholder, "Open a file to start editing",
                  "Открой файл, чтобы начать редактирование"},
    EditorTextRow{RenamePlaceholder, "Rename symbol", "Переименовать символ"},
    EditorTextRow{HoverInformation, "Hover information", "Подсказка по символу"},
    EditorTextRow{GoToDefinition, "Go to definition", "Перейти к определению"},
    EditorTextRow{ShowReferences, "Show references", "Показать ссылки"},
    EditorTextRow{CodeActions, "Code actions", "Кодовые действия"},
    EditorTextRow{RenameSymbol, "Rename symbol", "Переименовать символ"},
    EditorTextRow{ConfirmRename, "Confirm rename", "Подтвердить переименование"},
    EditorTextRow{ReloadFromDisk, "Reload file from disk", "Перезагрузить файл с диска"},
    EditorTextRow{Save, "Save", "Сохранить"},
    EditorTextRow{ApplyNewName, "Apply new name", "Применить новое имя"},
    EditorTextRow{CloseRename, "Close rename", "Закрыть переименование"},
    EditorTextRow{SaveFailed, "Save failed: {}", "Не удалось сохранить файл: {}"},
    EditorTextRow{Saved, "Saved {}", "Сохранено {}"},
    EditorTextRow{ChangedOnDisk,
                  "{} changed on disk since it was opened: press Ctrl+S again to overwrite it, "
                  "or Ctrl+R to reload it",
                  "Файл {} изменён на диске после открытия: нажмите Ctrl+S ещё раз, чтобы "
                  "перезаписать его, или Ctrl+R, чтобы перезагрузить"},
    EditorTextRow{OpenFileFirst, "Open a file and select a symbol first",
                  "Сначала открой файл и выбери символ"},
    EditorTextRow{EnterNewName, "Enter a new symbol name", "Введи новое имя символа"},
    EditorTextRow{EditorCaption, "EDITOR", "РЕДАКТОР"},
    EditorTextRow{EmptyTitle, "Open a file to start editing",
                  "Открой файл, чтобы начать редактирование"},
    EditorTextRow{EmptyDescription,
                  "Select a file in the explorer. The editor supports local edits, LSP "
                  "navigation, references, code actions, and saving via Ctrl+S.",
                  "Выбери файл в проводнике проекта. Редактор поддерживает локальные изменения, "
                  "LSP-навигацию, ссылки, code actions и сохранение через Ctrl+S."},
    EditorTextRow{LocalEdits, "Local edits", "Локальные изменения"},
    EditorTextRow{ConflictControl, "Conflict control", "Контроль конфликтов"},
    EditorTextRow{NoFileSelected, "No file selected", "Файл не выбран"},
    EditorTextRow{WaitingForSelection, "Waiting for selection", "Ожидание выбора"},
    EditorTextRow{WorkingFile, "Working file", "Рабочий файл"},
    EditorTextRow{NoOpenTabs, "No open tabs", "Нет открытых вкладок"},
    EditorTextRow{ReviewingBadge, "Reviewing proposed changes", "Проверка предложенных изменений"},
    EditorTextRow{Position, "Ln {}, Col {}", "Стр {}, Кол {}"},
    EditorTextRow{NoPosition, "Ln -, Col -", "Стр -, Кол -"},
    EditorTextRow{StatusLeftReview, "{} | Change review | {}", "{} | Проверка изменений | {}"},
    EditorTextRow{StatusRight, "{} | lines: {}", "{} | строк: {}"},
    EditorTextRow{StatusRightReview, "changes: {} | lines: {} | hunks: {}",
                  "изменений: {} | строк: {} | блоков: {}"},
    EditorTextRow{Dirty, "dirty", "изменён"},
    EditorTextRow{SavedWord, "saved", "сохранён"},
    EditorTextRow{HoverTitle, "Hover", "Справка"},
    EditorTextRow{LastAction, "Last action", "Последнее действие"},
    EditorTextRow{ReferencesTitle, "References ({})", "Ссылки ({})"},
    EditorTextRow{CodeActionsTitle, "Code Actions ({})", "Кодовые действия ({})"},
    EditorTextRow{KindNewFile, "New file", "Новый файл"},
    EditorTextRow{KindModified, "Modified", "Изменение"},
    EditorTextRow{KindDeleted, "Deleted", "Удаление"},
    EditorTextRow{ReviewSummary, "{} · {} / {} · reviewed {} · pending {} · {}",
                  "{} · {} / {} · просмотрено {} · ожидают проверки {} · {}"},
    EditorTextRow{ReviewInProgress, "review in progress", "ревью продолжается"},
    EditorTextRow{ReviewCompleted, "review completed", "ревью завершено"},
    EditorTextRow{OpenFileWithChanges, "Open a file with proposed changes",
                  "Открой файл с предложенными изменениями"},
    EditorTextRow{PreviousHunk, "Move to the previous hunk", "Перейти к предыдущему блоку"},
    EditorTextRow{NextHunk, "Move to the next hunk", "Перейти к следующему блоку"},
    EditorTextRow{JumpToNextPending, "Jump to the next pending hunk",
                  "Перейти к следующему блоку, который ещё не проверен"},
    EditorTextRow{ExpandActiveHunk, "Expand the active hunk", "Развернуть активный блок"},
    EditorTextRow{CollapseActiveHunk, "Collapse the active hunk", "Свернуть активный блок"},
    EditorTextRow{AcceptActiveHunk, "Accept the active hunk", "Принять активный блок"},
    EditorTextRow{RejectActiveHunk, "Reject the active hunk", "Отклонить активный блок"},
};
// Checked at compile time, so a row placed out of enum order stops the build instead of showing
// the wrong text at run time.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of EditorText");

}  // namespace

// The span points into the constant table, which lives as long as the program, so a caller may
// keep it.
std::span<const EditorTextRow> editor_text_table() {
  return kRows;
}

// Returns the text with its holes still in place; a template has to go through fill_text before it
// is shown.
std::string_view editor_text(EditorText id, bool russian) {
  return pick_text(kRows, id, russian);
}

// Copies the pattern piece by piece, putting a value in at each hole. For "Ln {}, Col {}" with "3"
// and "7", the holes are found at 3 and 11 and the result is "Ln 3, Col 7". Values beyond the last
// hole are dropped.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  // The extra 32 bytes are only a guess at the length of the values; longer ones make the string
  // grow as usual.
  out.reserve(pattern.size() + 32);
  auto next = values.begin();
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t hole = pattern.find("{}", at);
    // Leaves before anything is copied, so the rest of the pattern, with any hole that has no
    // value, is still ahead of `at` for the final append.
    if (hole == std::string_view::npos || next == values.end()) break;
    out.append(pattern.substr(at, hole - at));
    // The value goes to the output and the search reads only the pattern, so a path that itself
    // contains "{}" is kept literally and takes no later value.
    out.append(*next++);
    // Steps over the two characters of the hole.
    at = hole + 2;
  }
  // When the pattern ends in a hole, `at` equals its size here; substr accepts that position and
  // gives an empty tail.
  out.append(pattern.substr(at));
  return out;
}

}  // namespace vy::app

namespace vy::app {

// Gives only the reason, without the "Save failed" wording around it, so it can serve as the value
// for that template's hole.
std::string save_failure_reason(std::string_view reason, bool russian) {
  return os_failure_text(reason, russian);
}

}  // namespace vy::app
