// The English and Russian texts of the terminal, task and diagnostics operations, as one table.

#include <gtest/gtest.h>

#include "app/state/execution_texts.h"

namespace vy::app {
namespace {

// Checks a table of status, label and line texts in both languages against the app's own
// constants. Each row holds the pair under test beside its expected English and Russian wording,
// and one loop passes every pair through pick() twice, once for each value of its flag. The rows
// share no state and need no order, so a new text needs only a new row. The comparison is exact,
// down to spaces and punctuation.
TEST(ExecutionTexts, EnglishAndRussianPairs) {
  struct Row {
    TextPair text;
    // The expected texts are views of string literals, which live as long as the program, so a row
    // owns no text of its own.
    std::string_view english;
    std::string_view russian;
  };
  // Spaces at the ends of the fragments are part of the expected value, because other text is
  // joined on there: "Terminal " followed by 1 gives the tab title "Terminal 1". Without that
  // space the title would read "Terminal1".
  const Row rows[] = {
      {texts::kNoWorkspaceOpened, "No workspace opened", "Workspace не открыт"},
      {texts::kEnterCommand, "Enter a command to run", "Введите команду для запуска"},
      {texts::kTerminalLabel, "Terminal", "Терминал"},
      {texts::kTerminalTabPrefix, "Terminal ", "Терминал "},
      {texts::kRunningTerminalCommand, "Running terminal command: ", "Запуск terminal-команды: "},
      {texts::kTerminalBootstrapFailed,
       "Terminal bootstrap failed: ", "Не удалось запустить терминал: "},
      {texts::kTerminalCompleted, "Terminal command completed", "Команда терминала завершена"},
      {texts::kTerminalFailed, "Terminal command failed",
       "Команда терминала завершилась с ошибкой"},
      {texts::kTerminalFailedWith,
       "Terminal command failed: ", "Команда терминала завершилась с ошибкой: "},
      {texts::kNoTasksDetected, "No workspace tasks detected", "Задачи workspace не обнаружены"},
      {texts::kRunningTask, "Running ", "Запуск "},
      {texts::kTaskPrefix, "Task ", "Задача "},
      {texts::kTaskCompletedSuffix, " completed", " завершена"},
      {texts::kTaskFailedSuffix, " failed", " завершилась с ошибкой"},
      {texts::kTaskFailedWithSuffix, " failed: ", " завершилась с ошибкой: "},
      {texts::kExecutionStoppedByUser, "Execution stopped by user",
       "Процесс остановлен пользователем"},
      {texts::kExecutionStopped, "Execution stopped", "Выполнение остановлено"},
      {texts::kNoDiagnosticsCommand, "No diagnostics command available for this workspace",
       "Для этого workspace нет команды диагностики"},
      {texts::kCollectingDiagnostics, "Collecting diagnostics...", "Сбор диагностики..."},
      {texts::kDiagnosticsLabel, "Diagnostics", "Диагностика"},
      {texts::kRunningDiagnostics, "Running workspace diagnostics", "Запуск диагностики workspace"},
      {texts::kDiagnosticsBootstrapFailed,
       "Diagnostics bootstrap failed: ", "Не удалось подготовить диагностику: "},
      {texts::kDiagnosticsFailed, "Diagnostics failed: ", "Диагностика завершилась с ошибкой: "},
      {texts::kNoProblemsFound, "No problems found", "Проблем не найдено"},
      {texts::kProblemsAcross, " problems across ", " проблем в "},
      {texts::kFilesSuffix, " files", " файлах"},
      {texts::kProblemsCleared, "Problems cleared", "Проблемы очищены"},
  };
  for (const Row& row : rows) {
    // The flag selects the language: false gives English, true gives Russian.
    EXPECT_EQ(pick(row.text, false), row.english);
    // The English text is added to a failure as the row's name, since the loop uses the same
    // source line for all rows.
    EXPECT_EQ(pick(row.text, true), row.russian) << row.english;
  }
}

}  // namespace
}  // namespace vy::app
