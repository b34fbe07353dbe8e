/*
 * Keeps the panel's fixed wording in English and Russian in one compile-time table, read by both
 * the single-text lookup and the whole-table view.
 */
#include "app/components/diff_view/diff_view_texts.h"

#include <array>

namespace vy::app {
namespace {

using enum DiffViewText;

constexpr std::array kRows = {
    DiffViewTextRow{Badge, "DIFF", "DIFF"},
    DiffViewTextRow{Title, "Local changes", "Локальные изменения"},
    DiffViewTextRow{NoFileSelected, "No file selected", "Файл не выбран"},
    DiffViewTextRow{FileNotOpen, "File is not open", "Файл не открыт"},
};
static_assert(rows_follow_ids(kRows), "one row per text, in the order of DiffViewText");

}  // namespace

// The span points into static storage, so callers may keep it for the whole run.
std::span<const DiffViewTextRow> diff_view_text_table() {
  return kRows;
}

std::string_view diff_view_text(DiffViewText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
