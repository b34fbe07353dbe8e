/*
 * Holds the wording of the language-server messages as a constexpr table and hands it out in two
 * ways: the whole table as a span, or one text by id and language. A compile-time check ties the
 * table to LspText before a lookup can use it. The header's formatting overload builds on the
 * lookup: it fetches the pattern here, then puts the caller's values into its braces. The table
 * never changes at run time, so jobs on several threads can read it without a lock.
 */
#include "app/state/lsp_texts.h"

#include <array>

namespace vy::app {

namespace {

using enum LspText;

// Both texts of a row need the same "{}" marks with the same meaning in the same order, because
// one argument list fills whichever is picked: ProblemsSummary with 5 and 2 gives "5 problems
// across 2 files" or "5 проблем в 2 файлах". The patterns go through fmt::runtime, so the compiler
// does not check them: a "{}" with no value left throws fmt::format_error when the message is
// built, and a surplus value is dropped silently. A text that reads the same in both languages, as
// DefinitionFound does, still fills both columns.
constexpr std::array kRows = {
    LspTextRow{SessionStarted, "{} session started", "сессия {} запущена"},
    LspTextRow{EditApplied, "workspace edit applied for {}", "workspace edit применён для {}"},
    LspTextRow{LspUpdated, "LSP updated {}", "LSP обновил {}"},
    LspTextRow{SyncFailed, "document sync failed: {}", "синхронизация документа не удалась: {}"},
    LspTextRow{SyncFailedStatus, "LSP sync failed for {}: {}",
               "Не удалось синхронизировать LSP для {}: {}"},
    LspTextRow{NoActiveFile, "No active file", "Нет активного файла"},
    LspTextRow{NoLanguageServer, "No language server for {}", "Нет языкового сервера для {}"},
    LspTextRow{RenameTargetEmpty, "Rename target cannot be empty",
               "Новое имя для rename не может быть пустым"},
    LspTextRow{HoverJoinFailed, "hover join failed: {}", "hover task завершился с ошибкой: {}"},
    LspTextRow{HoverTaskFailed, "Hover task failed: {}", "Задача hover завершилась с ошибкой: {}"},
    LspTextRow{HoverFailed, "hover failed: {}", "hover завершился с ошибкой: {}"},
    LspTextRow{HoverFailedStatus, "Hover failed: {}", "Hover завершился с ошибкой: {}"},
    LspTextRow{HoverReady, "hover {}:{} ready", "hover {}:{} готов"},
    LspTextRow{NoHoverInfo, "No hover info", "Нет информации при наведении"},
    LspTextRow{HoverReadyStatus, "Hover ready", "Hover готов"},
    LspTextRow{DefinitionJoinFailed, "definition join failed: {}",
               "definition task завершился с ошибкой: {}"},
    LspTextRow{DefinitionTaskFailed, "Definition task failed: {}",
               "Задача definition завершилась с ошибкой: {}"},
    LspTextRow{DefinitionFailed, "definition failed: {}", "definition завершился с ошибкой: {}"},
    LspTextRow{DefinitionFailedStatus, "Definition failed: {}",
               "Не удалось получить определение: {}"},
    LspTextRow{DefinitionNoResults, "definition: no results", "definition: результатов нет"},
    LspTextRow{DefinitionNotFound, "Definition not found", "Определение не найдено"},
    LspTextRow{DefinitionFound, "definition {}:{} -> {}", "definition {}:{} -> {}"},
    LspTextRow{ReferencesJoinFailed, "references join failed: {}",
               "references task завершился с ошибкой: {}"},
    LspTextRow{ReferencesTaskFailed, "References task failed: {}",
               "Задача references завершилась с ошибкой: {}"},
    LspTextRow{ReferencesFailed, "references failed: {}", "references завершился с ошибкой: {}"},
    LspTextRow{ReferencesFailedStatus, "References failed: {}", "Не удалось получить ссылки: {}"},
    LspTextRow{ReferencesFound, "references {}:{} -> {}", "references {}:{} -> {}"},
    LspTextRow{ReferencesFoundStatus, "Found {} references", "Найдено {} ссылок"},
    LspTextRow{RenameJoinFailed, "rename join failed: {}", "rename task завершился с ошибкой: {}"},
    LspTextRow{RenameTaskFailed, "Rename task failed: {}",
               "Задача rename завершилась с ошибкой: {}"},
    LspTextRow{RenameFailed, "rename failed: {}", "rename завершился с ошибкой: {}"},
    LspTextRow{RenameFailedStatus, "Rename failed: {}", "Rename завершился с ошибкой: {}"},
    LspTextRow{RenameApplied, "rename applied to {}", "rename применён к {}"},
    LspTextRow{RenameAppliedAction, "Rename applied to {}", "Rename применён к {}"},
    LspTextRow{RenamedAcross, "Renamed across {}", "Переименовано в {}"},
    LspTextRow{NothingToRename, "Nothing to rename at this position",
               "Здесь нечего переименовывать"},
    LspTextRow{CodeActionsJoinFailed, "code actions join failed: {}",
               "code actions task завершился с ошибкой: {}"},
    LspTextRow{CodeActionsTaskFailed, "Code actions task failed: {}",
               "Задача code actions завершилась с ошибкой: {}"},
    LspTextRow{CodeActionsFailed, "code actions failed: {}",
               "code actions завершились с ошибкой: {}"},
    LspTextRow{CodeActionsFailedStatus, "Code actions failed: {}",
               "Не удалось получить кодовые действия: {}"},
    LspTextRow{CodeActionsFound, "code-actions {}:{} -> {}", "code-actions {}:{} -> {}"},
    LspTextRow{CodeActionsFoundStatus, "Found {} code actions", "Найдено {} кодовых действий"},
    LspTextRow{CodeActionJoinFailed, "code action join failed: {}",
               "задача code action завершилась с ошибкой: {}"},
    LspTextRow{CodeActionTaskFailed, "Code action task failed: {}",
               "Задача code action завершилась с ошибкой: {}"},
    LspTextRow{CodeActionFailed, "code action apply failed: {}",
               "применение code action завершилось с ошибкой: {}"},
    LspTextRow{CodeActionFailedStatus, "Code action failed: {}",
               "Не удалось применить кодовое действие: {}"},
    LspTextRow{CodeActionApplied, "applied code action {}", "применено кодовое действие {}"},
    LspTextRow{CodeActionUpdated, "Updated {}", "Обновлено {}"},
    LspTextRow{CodeActionExecuted, "Code action executed", "Кодовое действие выполнено"},
    LspTextRow{ProblemsSummary, "{} problems across {} files", "{} проблем в {} файлах"},
    LspTextRow{NoProblemsFound, "No problems found", "Проблем не найдено"},
    LspTextRow{EditTargetUnwritable, "{} cannot be written: {}; no file was changed",
               "{} не удаётся записать: {}; ни один файл не изменён"},
    LspTextRow{EditTargetUnreadable, "{} cannot be read: {}; no file was changed",
               "{} не удаётся прочитать: {}; ни один файл не изменён"},
    LspTextRow{EditTargetChangedOnDisk, "{} changed on disk since it was read; no file was changed",
               "Файл {} изменён на диске после чтения; ни один файл не изменён"},
    LspTextRow{EditTargetTyped, "{} was edited while the edit was prepared; no file was changed",
               "{} изменён в редакторе, пока готовилась правка; ни один файл не изменён"},
    LspTextRow{EditNotPutBack, "{} cannot be written: {}; {} could not be put back: {}",
               "{} не удаётся записать: {}; не удалось вернуть {}: {}"},
    LspTextRow{EditTypedCause, "edited in its tab meanwhile", "изменён во вкладке за это время"},
    LspTextRow{EditFailedStatus, "Workspace edit from {} failed: {}",
               "Правка от {} не применена: {}"},
};

// The array takes its length from the rows listed, so a forgotten or misplaced row would not stop
// the build by itself; this check is there for that. A new LspText value needs its row at the
// matching position in the table, or an id could come out with a neighbour's wording.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of LspText");

}  // namespace

// The span refers to kRows, which has static storage, so it stays valid for the whole run and
// copies no rows.
std::span<const LspTextRow> lsp_text_table() {
  return kRows;
}

// Returns the pattern as it stands, with any "{}" still in it. A call with just an id and the flag
// lands here and not in the template with no values, since a non-template wins an equal match:
// NoActiveFile comes back as a view, unformatted, while SyncFailed needs its value passed along to
// have its braces filled.
std::string_view lsp_text(LspText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
