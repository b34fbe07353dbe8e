/*
 * Holds the bar's wording in one compile-time table and looks it up by id and language. Both
 * lookups go through pick_text; the one with an argument then fills the placeholder in a copy.
 */
#include "app/components/status_bar/status_bar_texts.h"

#include <array>

namespace vy::app {
namespace {

using enum StatusBarText;

// Both languages of a row must agree on having a "{}", because callers choose the overload by id,
// not by language.
constexpr std::array kRows = {
    StatusBarTextRow{NoWorkspace, "No workspace", "Проект не открыт"},
    StatusBarTextRow{Branch, "Branch {}", "Ветка {}"},
    StatusBarTextRow{Nodes, "{} nodes", "{} узл"},
    StatusBarTextRow{Links, "{} links", "{} св"},
    StatusBarTextRow{Problems, "Problems {}", "Проблемы {}"},
    StatusBarTextRow{LspIdle, "LSP idle", "LSP ожидание"},
    StatusBarTextRow{LspError, "LSP error", "LSP ошибка"},
    StatusBarTextRow{LspActive, "LSP active", "LSP активен"},
    StatusBarTextRow{IndexingComplete, "Indexing complete", "Индексация завершена"},
    StatusBarTextRow{Finalizing, "Finalizing workspace", "Финализация проекта"},
    StatusBarTextRow{CountingFiles, "Counting files", "Подсчет файлов"},
    StatusBarTextRow{IndexingPercent, "Indexing {}%", "Индексация {}%"},
    StatusBarTextRow{Files, "{} files", "{} файлов"},
    StatusBarTextRow{Updating, "Updating...", "Обновление..."},
    StatusBarTextRow{Available, "Available {}", "Доступно {}"},
    StatusBarTextRow{UpdateError, "Update error", "Ошибка обновления"},
    StatusBarTextRow{ValidatingAccount, "Validating account", "Проверка профиля"},
    StatusBarTextRow{AccountNotValidated, "Account not validated", "Профиль не проверен"},
    StatusBarTextRow{Guest, "Guest", "Гость"},
};
static_assert(rows_follow_ids(kRows), "one row per text, in the order of StatusBarText");

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const StatusBarTextRow> status_bar_text_table() {
  return kRows;
}

std::string_view status_bar_text(StatusBarText id, bool russian) {
  return pick_text(kRows, id, russian);
}

std::string status_bar_text(StatusBarText id, bool russian, std::string_view argument) {
  std::string out(pick_text(kRows, id, russian));
  // Replaces the first "{}" alone and does not scan the argument: Branch with "main" gives "Branch
  // main". In a text without a placeholder the argument is dropped.
  if (std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, argument);
  return out;
}

}  // namespace vy::app
