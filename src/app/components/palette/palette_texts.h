/*
 * Keeps each palette string as an English and Russian pair fixed at compile time, with Pair::in
 * picking one side by a flag. The command titles and descriptions are more than labels: the
 * palette's search scores them in lower case, so rewording one changes which queries find it and
 * where it ranks. Some view texts also spell out the mode characters of the query parser and have
 * to agree with it.
 */
#pragma once
// The palette's English and Russian texts; the Russian one is used when the UI locale is exactly
// "ru-RU". The backquotes belong to the texts.

#include <string_view>

namespace vy::app::palette_texts {

// The constants below view string literals, which live for the whole run, so the view that in()
// returns can be kept without copying the text. A Pair made over a temporary string would dangle.
struct Pair {
  std::string_view english;
  std::string_view russian;
  std::string_view in(bool russian_ui) const { return russian_ui ? russian : english; }
};

// Sections.
inline constexpr Pair kCommands{"Commands", "Команды"};
inline constexpr Pair kRecent{"Recent", "Недавние"};
inline constexpr Pair kFiles{"Files", "Файлы"};

// Commands: titles and descriptions.
inline constexpr Pair kOpenCurrentDirectory{"Open current directory", "Открыть текущую директорию"};
inline constexpr Pair kOpenCurrentDirectoryHelp{
    "Open the current working directory as the project root.",
    "Открыть текущую рабочую директорию как корень проекта."};
inline constexpr Pair kRestoreLastProject{"Restore last project", "Восстановить последний проект"};
inline constexpr Pair kRestoreLastProjectHelp{
    "Re-open the most recently saved desktop session.",
    "Повторно открыть последний сохранённый сеанс работы."};
inline constexpr Pair kCreateProject{"Create project", "Создать проект"};
inline constexpr Pair kCreateProjectHelp{"Create a new project in the current directory.",
                                         "Создать новый проект в текущей директории."};
// The Russian title keeps the Latin word "workspace", so that query finds this command in either
// language; translating the word would lose the match.
inline constexpr Pair kReindexWorkspace{"Reindex workspace", "Переиндексировать workspace"};
inline constexpr Pair kReindexWorkspaceHelp{
    "Rebuild the architecture map and refresh repository and task status.",
    "Перестроить карту архитектуры и обновить состояние репозитория и задач."};
inline constexpr Pair kRunPrimaryTask{"Run primary task", "Запустить основную задачу"};
inline constexpr Pair kRunPrimaryTaskHelp{"Execute the first detected workspace task.",
                                          "Выполнить первую найденную задачу workspace."};
inline constexpr Pair kRunDiagnostics{"Run diagnostics", "Запустить диагностику"};
inline constexpr Pair kRunDiagnosticsHelp{
    "Execute the workspace diagnostics command and refresh Problems.",
    "Выполнить диагностику workspace и обновить Problems."};
// Both settings titles have "panel" at offset 14, so the query "panel" scores 160 - 14 = 146 with
// either of them.
inline constexpr Pair kHideSettingsPanel{"Hide settings panel", "Скрыть панель настроек"};
inline constexpr Pair kShowSettingsPanel{"Show settings panel", "Показать панель настроек"};
// One description serves both titles, so it names both directions and stays true whether the panel
// is open or closed.
inline constexpr Pair kSettingsPanelHelp{
    "Show or hide the settings and assistant configuration panel.",
    "Открыть или скрыть панель настроек и параметров ассистента."};
// Here "panel" starts at offset 18 and scores 142, which ranks the architecture row below the
// settings row for that query.
inline constexpr Pair kHideArchitecturePanel{"Hide architecture panel",
                                             "Скрыть панель архитектуры"};
inline constexpr Pair kShowArchitecturePanel{"Show architecture panel",
                                             "Показать панель архитектуры"};
inline constexpr Pair kArchitecturePanelHelp{"Show or hide the project architecture map.",
                                             "Открыть или скрыть карту архитектуры проекта."};
inline constexpr Pair kClosePalette{"Close palette", "Закрыть палитру"};
inline constexpr Pair kClosePaletteHelp{"Close the command palette.", "Закрыть палитру команд."};

// Recent workspaces and files.
inline constexpr Pair kOpenRecentWorkspace{"Open recent workspace", "Открыть недавний workspace"};
inline constexpr Pair kOpenWorkspaceFile{"Open workspace file", "Открыть файл workspace"};

// The view.
inline constexpr Pair kQueryPlaceholder{"Type to search. `>` commands, `/` files, `#` recent",
                                        "Введите запрос. `>` команды, `/` файлы, `#` недавние"};
inline constexpr Pair kCaption{"COMMANDS", "КОМАНДЫ"};
inline constexpr Pair kTitle{"Command palette", "Палитра команд"};
// The characters named here are the modes parse_palette_query accepts, so the placeholder, this
// hint and the no-match text must change together with the parser. Adjacent literals are joined
// with nothing between them; the space that ends the first piece keeps "for" and "files" apart.
inline constexpr Pair kHint{
    "Use arrow keys to select a result and Enter to run it. Prefix with `>` for commands, `/` for "
    "files, `#` for recent workspaces.",
    "Стрелки выбирают результат, Enter запускает выбранный. Используй `>` для команд, `/` для "
    "файлов, `#` для недавних workspace."};
// A mode character can itself be why nothing matched: "/close palette" searches only the files,
// not the command of that name.
inline constexpr Pair kNoMatches{
    "No matches. Try `>` for commands, `/` for files, `#` for recent workspaces.",
    "Ничего не найдено. Используй `>` для команд, `/` для файлов, `#` для недавних workspace."};

// Action outcomes.
inline constexpr Pair kNoSavedSession{"No saved session", "Нет сохраненной сессии"};
inline constexpr Pair kNoSavedWorkspace{"No saved workspace", "Нет сохраненного workspace"};
inline constexpr Pair kSavedWorkspaceMissing{"Saved workspace path is missing",
                                             "Путь к сохраненному workspace недоступен"};
// Says that the panel was toggled but not which way, so it fits opening and closing alike.
inline constexpr Pair kToggledSettingsPanel{"Toggled settings panel",
                                            "Панель настроек переключена"};
inline constexpr Pair kToggledArchitecturePanel{"Toggled architecture panel",
                                                "Панель архитектуры переключена"};
inline constexpr Pair kRecentWorkspaceMissing{"Recent workspace path is missing",
                                              "Путь к недавнему workspace недоступен"};
inline constexpr Pair kPaletteClosed{"Palette closed", "Палитра закрыта"};
// The closing colon and space let a detail follow directly; without them the two would run
// together. kCreated ends in a space in the same way.
inline constexpr Pair kCreateProjectFailed{"Create project failed: ",
                                           "Не удалось создать проект: "};
inline constexpr Pair kCreated{"Created ", "Создано "};

}  // namespace vy::app::palette_texts
