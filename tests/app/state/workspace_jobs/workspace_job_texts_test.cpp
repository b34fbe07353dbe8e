// The English and Russian status texts of the workspace jobs, as one table.

#include <gtest/gtest.h>

#include "app/state/workspace_job_texts.h"

namespace vy::app {
namespace {

// Checks each workspace job text in both languages against a literal table. Each row names an id
// and its two finished sentences, and the filled lambda supplies the sample values that id takes,
// so one loop can compare all rows. A new text needs a row and, if it takes values, a case in the
// switch.
TEST(WorkspaceJobTexts, EveryPairWithItsValues) {
  using enum WorkspaceJobText;
  struct Row {
    WorkspaceJobText id;
    std::string english, russian;
  };
  const std::vector<Row> rows = {
      {LspIdle, "idle", "ожидание"},
      {Indexing, "Indexing /ws...", "Индексация /ws..."},
      {IndexingProgress, "Indexing /ws (2/5)", "Индексация /ws (2/5)"},
      {IndexFailed, "Failed to index /ws: E", "Не удалось проиндексировать /ws: E"},
      {Indexed, "Indexed /ws", "Индексация завершена: /ws"},
      {ReindexFailed, "Reindex failed: E", "Не удалось переиндексировать workspace: E"},
      {Reindexed, "Reindexed", "Переиндексация завершена"},
      {OpenFailed, "Failed to open /ws/a: E", "Не удалось открыть /ws/a: E"},
      {OpenedPreview, "Opened proposal preview for a", "Открыт proposal preview для a"},
      {OpenedKeptUnsaved, "Opened a without overwriting unsaved changes",
       "Открыт a без перезаписи несохранённых изменений"},
      {Opened, "Opened a", "Открыт a"},
      {ReloadFailed, "Failed to reload a: E", "Не удалось перезагрузить a: E"},
      {Reloaded, "Reloaded a from disk", "Файл a перезагружен с диска"},
      {RestoredInterruptedApply, "Restored 3 files of an interrupted apply",
       "Восстановлено файлов прерванного применения: 3"},
      {KeptLaterChanges, "Kept your later changes to a; its earlier text is in b",
       "Сохранены ваши последующие изменения в a; прежний текст — в b"},
      {PutBackCutSave, "a was put back to its text from before a save that was cut off",
       "Файл a возвращён к тексту до прерванного сохранения"},
      {DamagedCutSaveRecord, "A damaged record of a save that was cut off is kept in a",
       "Повреждённая запись прерванного сохранения сохранена в a"},
      {WorkspaceFolderGone, "Workspace folder /ws is gone", "Папка рабочей области /ws удалена"},
      {RolledBackCutAutoFix, "An auto-fix was cut off and rolled back",
       "Автоисправление было прервано и откачено"},
  };
  // Ties the row count to the program's own table, so a text added there without a row here stops
  // the test before any comparison.
  ASSERT_EQ(rows.size(), workspace_job_text_table().size());
  // The return type is deduced, so every branch must yield the same type; that is why the default
  // branch wraps its result in std::string.
  const auto filled = [](WorkspaceJobText id, bool russian) {
    switch (id) {
      case Indexing:
      case Indexed:
      case WorkspaceFolderGone:
        return workspace_job_text(id, russian, "/ws");
      case IndexingProgress:
        // The numbers fill in the order given: 2 and 5 become "(2/5)" in both languages.
        return workspace_job_text(id, russian, "/ws", 2, 5);
      case IndexFailed:
        return workspace_job_text(id, russian, "/ws", "E");
      case OpenFailed:
        return workspace_job_text(id, russian, "/ws/a", "E");
      case ReindexFailed:
        // Takes the error alone, as neither language names the folder, unlike IndexFailed, which
        // takes the path and then the error.
        return workspace_job_text(id, russian, "E");
      case ReloadFailed:
        return workspace_job_text(id, russian, "a", "E");
      case KeptLaterChanges:
        // The changed file comes first, then the place where its earlier text is kept; swapping
        // them would still build but reverse the meaning.
        return workspace_job_text(id, russian, "a", "b");
      case OpenedPreview:
      case OpenedKeptUnsaved:
      case Opened:
      case Reloaded:
      case PutBackCutSave:
      case DamagedCutSaveRecord:
        return workspace_job_text(id, russian, "a");
      case RestoredInterruptedApply:
        // The count sits mid-sentence in English and at the end in Russian, so each language
        // places the value itself.
        return workspace_job_text(id, russian, 3);
      // Reached by the texts without values: LspIdle, Reindexed and RolledBackCutAutoFix.
      default:
        return std::string(workspace_job_text(id, russian));
    }
  };
  for (const Row& row : rows) {
    EXPECT_EQ(filled(row.id, false), row.english);
    EXPECT_EQ(filled(row.id, true), row.russian);
  }
}

}  // namespace
}  // namespace vy::app
