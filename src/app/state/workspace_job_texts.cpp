/*
 * Holds the English and Russian status texts of the workspace jobs and finds one by its id and the
 * job's language flag. The table is a compile-time constant whose order is checked during the
 * build, so readers share it without a lock. What comes back from here still has its placeholders;
 * the variadic overload in the header fills them through fmt.
 */
#include "app/state/workspace_job_texts.h"

#include <array>

namespace vy::app {

namespace {

using enum WorkspaceJobText;

// One argument list serves both languages, so the two texts of a row must take the same values in
// the same order. IndexingProgress with "app", 3 and 10 gives "Indexing app (3/10)". The texts
// reach fmt as runtime strings, so a placeholder without a value throws when formatted instead of
// failing the build.
constexpr std::array kRows = {
    WorkspaceJobTextRow{LspIdle, "idle", "ожидание"},
    WorkspaceJobTextRow{Indexing, "Indexing {}...", "Индексация {}..."},
    WorkspaceJobTextRow{IndexingProgress, "Indexing {} ({}/{})", "Индексация {} ({}/{})"},
    WorkspaceJobTextRow{IndexFailed, "Failed to index {}: {}",
                        "Не удалось проиндексировать {}: {}"},
    WorkspaceJobTextRow{Indexed, "Indexed {}", "Индексация завершена: {}"},
    WorkspaceJobTextRow{ReindexFailed, "Reindex failed: {}",
                        "Не удалось переиндексировать workspace: {}"},
    WorkspaceJobTextRow{Reindexed, "Reindexed", "Переиндексация завершена"},
    WorkspaceJobTextRow{OpenFailed, "Failed to open {}: {}", "Не удалось открыть {}: {}"},
    WorkspaceJobTextRow{OpenedPreview, "Opened proposal preview for {}",
                        "Открыт proposal preview для {}"},
    WorkspaceJobTextRow{OpenedKeptUnsaved, "Opened {} without overwriting unsaved changes",
                        "Открыт {} без перезаписи несохранённых изменений"},
    WorkspaceJobTextRow{Opened, "Opened {}", "Открыт {}"},
    WorkspaceJobTextRow{ReloadFailed, "Failed to reload {}: {}", "Не удалось перезагрузить {}: {}"},
    WorkspaceJobTextRow{Reloaded, "Reloaded {} from disk", "Файл {} перезагружен с диска"},
    WorkspaceJobTextRow{RestoredInterruptedApply, "Restored {} files of an interrupted apply",
                        "Восстановлено файлов прерванного применения: {}"},
    WorkspaceJobTextRow{KeptLaterChanges,
                        "Kept your later changes to {}; its earlier text is in {}",
                        "Сохранены ваши последующие изменения в {}; прежний текст — в {}"},
    WorkspaceJobTextRow{PutBackCutSave,
                        "{} was put back to its text from before a save that was cut off",
                        "Файл {} возвращён к тексту до прерванного сохранения"},
    WorkspaceJobTextRow{DamagedCutSaveRecord,
                        "A damaged record of a save that was cut off is kept in {}",
                        "Повреждённая запись прерванного сохранения сохранена в {}"},
    WorkspaceJobTextRow{WorkspaceFolderGone, "Workspace folder {} is gone",
                        "Папка рабочей области {} удалена"},
    WorkspaceJobTextRow{RolledBackCutAutoFix, "An auto-fix was cut off and rolled back",
                        "Автоисправление было прервано и откачено"},
};

// A row out of enum order stops the build here, so an id inserted in the middle of the enum needs
// its row at the same place.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of WorkspaceJobText");

}  // namespace

std::span<const WorkspaceJobTextRow> workspace_job_text_table() {
  return kRows;
}

// A call without values picks this overload over the template, which is also how the template
// reaches the raw text without calling itself.
std::string_view workspace_job_text(WorkspaceJobText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
