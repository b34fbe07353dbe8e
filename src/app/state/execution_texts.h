#pragma once
// The English and Russian status and terminal texts of the terminal, task and diagnostics
// operations and their jobs, in one table. Operations choose by the UI locale when the text is
// produced (exactly "ru-RU"); jobs by the Russian flag captured when they were started.

#include <string>
#include <string_view>
#include "app/state/kept_text.h"

namespace vy::app {

struct TextPair {
  std::string_view english;
  std::string_view russian;
};

inline std::string pick(const TextPair& text, bool russian) {
  return std::string(russian ? text.russian : text.english);
}

namespace texts {
inline constexpr TextPair kNoWorkspaceOpened{"No workspace opened", "Workspace не открыт"};
inline constexpr TextPair kEnterCommand{"Enter a command to run", "Введите команду для запуска"};
inline constexpr TextPair kTerminalLabel{"Terminal", "Терминал"};
inline constexpr TextPair kTerminalTabPrefix{"Terminal ", "Терминал "};
inline constexpr TextPair kRunningTerminalCommand{"Running terminal command: ",
                                                  "Запуск terminal-команды: "};
inline constexpr TextPair kTerminalBootstrapFailed{"Terminal bootstrap failed: ",
                                                   "Не удалось запустить терминал: "};
inline constexpr TextPair kTerminalCompleted{"Terminal command completed",
                                             "Команда терминала завершена"};
inline constexpr TextPair kTerminalFailed{"Terminal command failed",
                                          "Команда терминала завершилась с ошибкой"};
inline constexpr TextPair kTerminalFailedWith{"Terminal command failed: ",
                                              "Команда терминала завершилась с ошибкой: "};
inline constexpr TextPair kNoTasksDetected{"No workspace tasks detected",
                                           "Задачи workspace не обнаружены"};
inline constexpr TextPair kRunningTask{"Running ", "Запуск "};
inline constexpr TextPair kTaskPrefix{"Task ", "Задача "};
inline constexpr TextPair kTaskCompletedSuffix{" completed", " завершена"};
inline constexpr TextPair kTaskFailedSuffix{" failed", " завершилась с ошибкой"};
inline constexpr TextPair kTaskFailedWithSuffix{" failed: ", " завершилась с ошибкой: "};
inline constexpr TextPair kExecutionStoppedByUser{"Execution stopped by user",
                                                  "Процесс остановлен пользователем"};
inline constexpr TextPair kExecutionStopped{"Execution stopped", "Выполнение остановлено"};
inline constexpr TextPair kNoDiagnosticsCommand{
    "No diagnostics command available for this workspace",
    "Для этого workspace нет команды диагностики"};
inline constexpr TextPair kCollectingDiagnostics{"Collecting diagnostics...",
                                                 "Сбор диагностики..."};
inline constexpr TextPair kDiagnosticsLabel{"Diagnostics", "Диагностика"};
inline constexpr TextPair kRunningDiagnostics{"Running workspace diagnostics",
                                              "Запуск диагностики workspace"};
inline constexpr TextPair kDiagnosticsBootstrapFailed{"Diagnostics bootstrap failed: ",
                                                      "Не удалось подготовить диагностику: "};
inline constexpr TextPair kDiagnosticsFailed{"Diagnostics failed: ",
                                             "Диагностика завершилась с ошибкой: "};
inline constexpr TextPair kNoProblemsFound{"No problems found", "Проблем не найдено"};
inline constexpr TextPair kProblemsAcross{" problems across ", " проблем в "};
inline constexpr TextPair kFilesSuffix{" files", " файлах"};
inline constexpr TextPair kProblemsCleared{"Problems cleared", "Проблемы очищены"};
inline constexpr TextPair kProblemsOf{" of ", " из "};
inline constexpr TextPair kExitCode{"exit code ", "код выхода "};
inline constexpr TextPair kKilledBySignal{"killed by signal ", "завершён сигналом "};
}  // namespace texts

// "<n> problems across <m> files" (Russian "<n> проблем в <m> файлах"), or "No problems found"
// when n is 0; no singular forms.
std::string problem_summary_text(std::size_t problems, std::size_t files, bool russian);
// The same for a list that holds `held` of the `total` problems a run read: "<held> of <total>
// problems across <m> files" (Russian "<held> из <total> проблем в <m> файлах") when it holds
// fewer.
std::string problem_summary_text(std::size_t held, std::size_t total, std::size_t files,
                                 bool russian);

// Both forms of a text made of one pair: the pair's text, then `tail` (an error text, as it came).
KeptText kept_pair(const TextPair& text, std::string_view tail = {});

}  // namespace vy::app
