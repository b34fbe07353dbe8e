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

}  // namespace

std::span<const DiffViewTextRow> diff_view_text_table() {
  return kRows;
}

std::string_view diff_view_text(DiffViewText id, bool russian) {
  const DiffViewTextRow& row = kRows[static_cast<std::size_t>(id)];
  return russian ? row.russian : row.english;
}

}  // namespace vy::app
