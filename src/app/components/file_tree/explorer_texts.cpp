/*
 * Keeps the explorer's texts in one constant table, checked against the enum's order at compile
 * time, and looks them up there by id and language.
 */
#include "app/components/file_tree/explorer_texts.h"

#include <array>

namespace vy::app {
namespace {

using enum ExplorerText;

// IndexingPrefix ends in a space because indexing_progress appends the numbers straight to it, as
// in "Indexing " and "25% (50/200)".
constexpr std::array kRows = {
    ExplorerTextRow{Title, "EXPLORER", "ПРОВОДНИК"},
    ExplorerTextRow{Empty, "Empty", "Пусто"},
    ExplorerTextRow{NoWorkspaceHint, "Project structure will appear after opening a workspace.",
                    "Структура проекта будет доступна после открытия каталога."},
    ExplorerTextRow{RecentProjects, "RECENT PROJECTS", "НЕДАВНИЕ ПРОЕКТЫ"},
    ExplorerTextRow{IndexingComplete, "Indexing complete", "Индексация завершена"},
    ExplorerTextRow{Finalizing, "Finalizing workspace", "Финализация проекта"},
    ExplorerTextRow{Counting, "Indexing: counting files", "Индексация: подсчёт файлов"},
    ExplorerTextRow{IndexingPrefix, "Indexing ", "Индексация "},
    ExplorerTextRow{NameNotUtf8, "its name is not valid UTF-8", "его имя не в кодировке UTF-8"},
    ExplorerTextRow{NameControlCharacter, "its name holds a line break or a control character",
                    "его имя содержит перевод строки или управляющий символ"},
};
// Adding or moving an id without doing the same to its row stops the build.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of ExplorerText");

}  // namespace

std::span<const ExplorerTextRow> explorer_text_table() {
  // The span refers to static storage, so callers may keep it.
  return kRows;
}

std::string_view explorer_text(ExplorerText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
