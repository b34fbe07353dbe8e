#pragma once
// Every fixed text of the architecture map: one table of English and Russian pairs, the Russian
// text chosen when the UI locale is exactly "ru-RU". "{}" marks where values go, in order. The
// graph's own titles and kind labels are shown as they are and never pass through here.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/support/text_table.h"

namespace vy::app {

enum class MapText : std::uint8_t {
  SectionLabel,
  MapTitle,
  EntireProject,
  NoFileSelected,
  FilterAll,
  FilterData,
  LaneApi,
  LaneUi,
  LaneCode,
  LaneFiles,
  LaneDatabase,
  ModeContext,
  ModeFullMap,
  ZoomOut,
  ZoomIn,
  HintSafeMode,
  HintFullProject,
  HintReducedSlice,
  HintPlain,
  SelectFileTitle,
  SelectFileBody,
  SafeModeTitle,
  SafeModeBody,
  NotBuiltTitle,
  NotBuiltBody,
  SliceCaption,
  LegendCaption,
  EdgeContains,
  EdgeImports,
  EdgeInherits,
  EdgeImplements,
  EdgeInstantiates,
  EdgeReferences,
  EdgeMutatesState,
  InspectorTitle,
  KindLabel,
  FileLabel,
  LocationLabel,
  LocationUnknown,
  IncomingRelations,
  OutgoingRelations,
  PropagationPaths,
  NoPaths,
  NoRelations,
  InstructionLayerData,
  Instruction,
  InstructionPrepared,
  FullMapDialogTitle,
  FullMapDialogBody,
  OpenFullMap,
  Cancel,
};

using MapTextRow = TextRow<MapText>;

// Every row, in the order of MapText.
std::span<const MapTextRow> map_text_table();

std::string_view map_text(MapText id, bool russian);

template <typename... Args>
std::string map_text(MapText id, bool russian, const Args&... args) {
  return fmt::format(fmt::runtime(map_text(id, russian)), args...);
}

}  // namespace vy::app
