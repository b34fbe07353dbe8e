/*
 * Holds the toolbar's text pairs in one constexpr table that both functions read; the
 * static_assert stops the build when a row is missing or out of the enum's order.
 */
#include "app/components/toolbar/toolbar_texts.h"

#include <array>

namespace vy::app {
namespace {

using enum ToolbarText;

constexpr std::array kRows = {
    ToolbarTextRow{NoWorkspace, "No workspace", "Проект не открыт"},
    ToolbarTextRow{ChooseProject, "Choose project", "Выбери проект"},
};
static_assert(rows_follow_ids(kRows), "one row per text, in the order of ToolbarText");

}  // namespace

std::span<const ToolbarTextRow> toolbar_text_table() {
  return kRows;
}

std::string_view toolbar_text(ToolbarText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
