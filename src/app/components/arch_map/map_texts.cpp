/*
 * Holds the map's wording as one constant array of id, English and Russian, and hands it out whole
 * as a span or one text at a time. A caller names a MapText id and a language flag; the lookup
 * passes this array to pick_text, and the formatting overload in the header builds on the same
 * lookup before filling in values. Nothing here changes at run time, so no set-up call is needed.
 * The order of the rows matters as much as their content, which is why a compile-time check
 * follows the array.
 */
#include "app/components/arch_map/map_texts.h"

#include <array>

namespace vy::app {

namespace {

using enum MapText;

// The element count is deduced from the list, so a new text needs a MapText value and a row at the
// same position, with no size to adjust. Marks are filled by position: SafeModeBody takes nodes,
// then links, and Instruction takes the node title, then the layer list, so both languages must
// keep that order and number. fmt reads these strings at run time, so a mark without a value
// throws format_error instead of failing the build, and a literal brace in a formatted text has to
// be doubled.
constexpr std::array kRows = {
    MapTextRow{SectionLabel, "ARCHITECTURE", "АРХИТЕКТУРА"},
    MapTextRow{MapTitle, "Dependency map", "Карта зависимостей"},
    MapTextRow{EntireProject, "Entire project", "Весь проект"},
    MapTextRow{NoFileSelected, "No file selected", "Файл не выбран"},
    MapTextRow{FilterAll, "All", "Всё"},
    MapTextRow{FilterData, "Data", "БД"},
    MapTextRow{LaneApi, "API", "API"},
    MapTextRow{LaneUi, "UI", "UI"},
    MapTextRow{LaneCode, "Code", "Код"},
    MapTextRow{LaneFiles, "Files", "Файлы"},
    MapTextRow{LaneDatabase, "Database", "База данных"},
    MapTextRow{ModeContext, "Context", "Контекст"},
    MapTextRow{ModeFullMap, "Full map", "Полная карта"},
    MapTextRow{ZoomOut, "\u2212", "\u2212"},
    MapTextRow{ZoomIn, "+", "+"},
    MapTextRow{HintSafeMode, "Wheel: zoom, drag: pan, safe mode active",
               "Колесо: zoom, drag: pan, safe mode активен"},
    MapTextRow{HintFullProject, "Wheel: zoom, drag: pan, full project live map",
               "Колесо: zoom, drag: pan, real-time карта проекта"},
    MapTextRow{HintReducedSlice, "Wheel: zoom, drag: pan, reduced contextual slice",
               "Колесо: zoom, drag: pan, показан сокращённый контекст"},
    MapTextRow{HintPlain, "Wheel: zoom, drag: pan", "Колесо: zoom, drag: pan"},
    MapTextRow{SelectFileTitle, "Select a file in the explorer to inspect its architecture chain",
               "Выбери файл в проводнике, чтобы увидеть его архитектурную цепочку"},
    MapTextRow{SelectFileBody,
               "The map shows relations and impacted code around the active file. Switch to full "
               "map mode to inspect the whole project.",
               "Карта показывает связи, зависимости и затронутые функции для активного файла. Для "
               "полного графа включи режим полной карты."},
    MapTextRow{SafeModeTitle, "Graph is too large for full interactive rendering",
               "Граф слишком большой для полного интерактивного рендера"},
    MapTextRow{SafeModeBody,
               "This snapshot contains {} nodes and {} links. To keep the IDE responsive, the map "
               "automatically switches to a safe interactive slice. Use layer filters, wheel zoom, "
               "and node selection to navigate.",
               "Снимок содержит {} узлов и {} связей. Чтобы IDE не зависала, карта автоматически "
               "переходит в безопасный режим и показывает сокращённый интерактивный срез. Для "
               "навигации используй фильтры слоёв, zoom колесом и выбор узлов."},
    MapTextRow{NotBuiltTitle, "The graph has not been built for the current project yet",
               "Граф ещё не построен для текущего проекта"},
    MapTextRow{NotBuiltBody, "Open a project and wait for indexing to finish.",
               "Открой проект и дождись индексации."},
    MapTextRow{SliceCaption, "Slice", "Срез"},
    MapTextRow{LegendCaption, "Legend", "Легенда"},
    MapTextRow{EdgeContains, "Contains", "Содержит"},
    MapTextRow{EdgeImports, "Imports", "Импортирует"},
    MapTextRow{EdgeInherits, "Inherits", "Наследует"},
    MapTextRow{EdgeImplements, "Implements", "Реализует"},
    MapTextRow{EdgeInstantiates, "Instantiates", "Создаёт"},
    MapTextRow{EdgeReferences, "References", "Ссылается"},
    MapTextRow{EdgeMutatesState, "Mutates state", "Меняет состояние"},
    MapTextRow{InspectorTitle, "Node inspector", "Инспектор узла"},
    MapTextRow{KindLabel, "Kind", "Тип"},
    MapTextRow{FileLabel, "File", "Файл"},
    MapTextRow{LocationLabel, "Location", "Позиция"},
    MapTextRow{LocationUnknown, "unknown", "неизвестно"},
    MapTextRow{IncomingRelations, "Incoming relations", "Входящие связи"},
    MapTextRow{OutgoingRelations, "Outgoing relations", "Исходящие связи"},
    MapTextRow{PropagationPaths, "Propagation paths", "Цепочки влияния"},
    MapTextRow{NoPaths,
               "No clear cross-layer paths from the selected node to UI, API, or data are "
               "available yet.",
               "Для выбранного узла пока не найдены явные cross-layer пути до UI, API или БД."},
    MapTextRow{NoRelations, "0 relations", "0 связей"},
    MapTextRow{InstructionLayerData, "data", "БД"},
    MapTextRow{
        Instruction,
        "Propagate changes from \"{}\" across affected layers: {}. Inspect every dependent "
        "node shown in the propagation paths and update the implementations so they remain "
        "consistent.",
        "Распространи изменения от узла \"{}\" на затронутые слои: {}. Проверь все зависимые "
        "узлы из цепочек влияния и обнови их реализации так, чтобы поведение оставалось "
        "согласованным."},
    MapTextRow{InstructionPrepared, "Assistant instruction prepared from the architecture map",
               "Инструкция для ассистента подготовлена из карты архитектуры"},
    MapTextRow{FullMapDialogTitle, "The full project map can take longer to open",
               "Полная карта проекта может открываться дольше"},
    MapTextRow{FullMapDialogBody,
               "The full map updates in real time and can take noticeably longer on large "
               "projects. For very large repositories the map automatically switches to a safe "
               "mode without freezing the IDE.",
               "Полная карта обновляется в реальном времени и может загружаться заметно дольше на "
               "крупных проектах. Если проект большой, карта автоматически перейдёт в безопасный "
               "режим без блокировки IDE."},
    MapTextRow{OpenFullMap, "Open full map", "Открыть полную карту"},
    MapTextRow{Cancel, "Cancel", "Отмена"},
};

// Evaluated while compiling, so a row that is left out or out of place stops the build rather than
// showing a wrong label. The message speaks only of rows and their order; keeping the marks alike
// in both languages is up to whoever edits a text.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of MapText");

}  // namespace

// The span points straight into kRows, which has static storage, so it stays valid for the whole
// run and callers have nothing to free.
std::span<const MapTextRow> map_text_table() {
  return kRows;
}

// SafeModeBody fetched this way still has its "{}" marks; passing values after the flag picks the
// template overload, which calls this one and formats the result. With no values both overloads
// fit, and the plain function wins over the template, which keeps the template from calling
// itself.
std::string_view map_text(MapText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
