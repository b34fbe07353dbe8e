/*
 * Holds the panel's texts in one compile-time table and reads them by id and language. A plain
 * text goes straight from the table to the caller as a view, while a template passes through
 * fill_panel_text, which looks it up the same way and then builds a new string. The functions keep
 * no state between calls, so the language is passed in each time as a flag that
 * panel_locale_is_russian derives from the locale.
 */
#include "app/components/chat/panel/panel_texts.h"

#include <array>

namespace vy::app {
namespace {

using enum PanelText;

// Each row is an id, the English text and the Russian text. Slots are filled by position alone, so
// both languages of a template need the same number of "{}" with the same meaning in the same
// order: CardSelectedFile takes the name, the included count, the total and the pending count in
// either one. Where a text is split over several literals they join with nothing between them, so
// the space at the break has to stand inside a literal.
constexpr std::array kRows = {
    PanelTextRow{RoleSystem, "System", "Система"},
    PanelTextRow{RoleUser, "You", "Вы"},
    PanelTextRow{RoleAssistant, "AI", "AI"},
    PanelTextRow{GroupFailed, "failed", "ошибка"},
    PanelTextRow{GroupRunning, "running", "выполняется"},
    PanelTextRow{GroupDone, "done", "готово"},
    PanelTextRow{GroupStopped, "stopped", "остановлено"},
    PanelTextRow{GroupProgress, "{}/{} completed", "{}/{} завершено"},
    PanelTextRow{GroupOmitted, "Earlier actions not shown: {}", "Ранние действия не показаны: {}"},
    PanelTextRow{ActivityRunning, "running", "выполняется"},
    PanelTextRow{ActivitySuccess, "success", "успешно"},
    PanelTextRow{ActivityFailed, "failed", "ошибка"},
    PanelTextRow{ActivityStopped, "stopped", "остановлено"},
    PanelTextRow{AssistantResponse, "Assistant response", "Ответ ассистента"},
    PanelTextRow{StateStreaming, "streaming", "поток"},
    PanelTextRow{StateReady, "ready", "готово"},
    PanelTextRow{StateError, "error", "ошибка"},
    PanelTextRow{ReasoningTitle, "Reasoning", "Размышления"},
    PanelTextRow{ReasoningHidden, "Reasoning hidden", "Ход размышлений скрыт"},
    PanelTextRow{WelcomeTitle, "How can I help?", "Чем могу помочь?"},
    PanelTextRow{WelcomeDescription,
                 "The assistant uses workspace structure, open files, and the graph. Give it a "
                 "task or start with a preset scenario.",
                 "Ассистент использует структуру проекта, открытые файлы и граф. Дай задачу или "
                 "выбери один из типовых сценариев."},
    PanelTextRow{WelcomeScope, "Context is scoped to the current workspace and selected file.",
                 "Контекст ограничивается текущим проектом и выбранным файлом."},
    PanelTextRow{WelcomeClosing, "Work is scoped to the selected file and current workspace.",
                 "Работа ведётся по выбранному файлу и текущему проекту."},
    PanelTextRow{PresetPlanLabel, "Plan changes", "План изменений"},
    PanelTextRow{PresetPlanPrompt, "Build a change plan for the current project.",
                 "Составь план изменений для текущего проекта."},
    PanelTextRow{PresetArchitectureLabel, "Explain architecture", "Разбор архитектуры"},
    PanelTextRow{PresetArchitecturePrompt,
                 "Explain the architecture of the current project and the key dependencies.",
                 "Объясни архитектуру текущего проекта и ключевые связи."},
    PanelTextRow{PresetValidateLabel, "Validate project", "Проверка проекта"},
    PanelTextRow{PresetValidatePrompt, "Validate the project and point out the riskiest areas.",
                 "Проверь проект и укажи самые рискованные места."},
    PanelTextRow{NewDialog, "New dialog", "Новый диалог"},
    PanelTextRow{NoWorkspaceHeading, "Open or create a project first",
                 "Сначала открой или создай проект"},
    PanelTextRow{NoWorkspaceLine, "Chat becomes available after you open a project.",
                 "Чат станет доступен после открытия проекта."},
    PanelTextRow{NoWorkspaceInput, "Describe the change... (use @ for context)",
                 "Опиши изменение... (используй @ для контекста)"},
    PanelTextRow{NoWorkspaceModel, "Choose model...", "Выбрать модель..."},
    PanelTextRow{CardHint, "Hunks are reviewed in the editor. Chat only keeps the final actions.",
                 "Блоки подтверждаются в редакторе. В чате оставлены только итоговые действия."},
    PanelTextRow{CardSelectedFile, "{} · {} / {} included · {} pending",
                 "{} · {} / {} включено · {} pending"},
    PanelTextRow{CardDefaultStatus, "Detailed review happens in the editor.",
                 "Детальное ревью выполняется в редакторе."},
    PanelTextRow{CardApply, "Apply", "Применить"},
    PanelTextRow{CardApplyAutoFix, "Apply with auto-fix", "Применить с автоисправлением"},
    PanelTextRow{CardRework, "Rework", "Доработать"},
    PanelTextRow{CardDiscard, "Discard", "Отменить"},
    PanelTextRow{CardComparing, "Comparing…", "Сравнение…"},
    PanelTextRow{WorkingApply, "Apply with auto-fix", "Применение и исправление"},
    PanelTextRow{WorkingAssistant, "Assistant is working", "Ассистент работает"},
    PanelTextRow{WorkingStats, "{} • sent: {} • received: {}",
                 "{} • отправлено: {} • получено: {}"},
    PanelTextRow{ChooserNoModel, "Model", "Модель"},
};
// Stops the build when a text is added to the enum without its row, or a row stands out of order.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of PanelText");

}  // namespace

// The span refers to a table with static storage, so it stays valid for the life of the program.
std::span<const PanelTextRow> panel_text_table() {
  return kRows;
}

std::string_view panel_text(PanelText id, bool russian) {
  return pick_text(kRows, id, russian);
}

// Walks the template once from left to right. GroupProgress with the values "3" and "5" gives "3/5
// completed"; with "3" alone it gives "3/ completed", and a third value would be ignored.
std::string fill_panel_text(PanelText id, bool russian, const std::vector<std::string>& values) {
  const std::string_view tmpl = panel_text(id, russian);
  std::string out;
  std::size_t next = 0, i = 0;
  while (i < tmpl.size()) {
    // At the last character substr returns just that one, which can't match, so no separate bounds
    // check is needed.
    if (tmpl.substr(i, 2) == "{}") {
      // The slot counter moves on even when no value is left. An inserted value isn't scanned
      // again, so a file name that contains "{}" comes out as it is and uses up no slot.
      if (next < values.size()) out += values[next];
      ++next;
      i += 2;
    } else {
      // Copying byte by byte keeps the Russian text whole: in UTF-8 a brace byte can't occur
      // inside a longer character.
      out.push_back(tmpl[i++]);
    }
  }
  return out;
}

// The match is exact and case-sensitive, so "ru", "ru_RU" and an empty locale all give English.
bool panel_locale_is_russian(std::string_view locale) {
  return locale == "ru-RU";
}

}  // namespace vy::app
