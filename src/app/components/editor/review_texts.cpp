/*
 * Keeps the wording of the review interface in one compile-time table, with an English and a
 * Russian string per ReviewText id. A caller asks for an id and a language, and the lookup reads
 * the matching row of that table. Templates come back with their "{}" still in place, and the
 * formatting overload in the header fills them from the caller's arguments. The table and the enum
 * must therefore change together, and so must a template and the calls that pass its arguments.
 */
#include "app/components/editor/review_texts.h"

#include <array>

namespace vy::app {
namespace {

using enum ReviewText;

// Both languages of a row receive the same arguments in the same order, so their placeholders must
// agree in number and meaning. Templates are formatted through fmt::runtime, so a placeholder
// without an argument shows up as a fmt::format_error at run time, not as a build error. Totals
// with 3, 40, 5, 7 and 2 reads "3 files · 40 lines · 5 / 7 hunks included · 2 pending". ChipHint
// ends in "{}{}" because CollapsedSuffix brings its own separator.
constexpr std::array kRows = {
    ReviewTextRow{AssistantUnavailable, "Assistant panel is unavailable",
                  "Панель ассистента недоступна"},
    ReviewTextRow{Header, "REVIEW", "ПРОВЕРКА"},
    ReviewTextRow{Description,
                  "Review changes block by block, keep the ones you want, and then apply the full "
                  "set.",
                  "Проверь изменения по блокам, утверди нужные и затем примени набор целиком."},
    ReviewTextRow{Ready, "ready", "готово"},
    ReviewTextRow{AcceptWholeFile, "Accept the whole file and include all its hunks",
                  "Подтвердить весь файл и включить все его блоки"},
    ReviewTextRow{RejectWholeFile, "Reject the whole file and exclude it from the set",
                  "Отклонить весь файл и исключить его из набора"},
    ReviewTextRow{RevertFileDecisions, "Revert decisions for the selected file",
                  "Откатить решения по выбранному файлу"},
    ReviewTextRow{Totals, "{} files · {} lines · {} / {} hunks included · {} pending",
                  "{} файлов · {} строк · {} / {} блоков включено · {} ожидают проверки"},
    ReviewTextRow{StillPending, "{} hunks are still pending.", "Осталось проверить {} блоков."},
    ReviewTextRow{ReviewCompleted, "Change review completed.", "Проверка изменений завершена."},
    ReviewTextRow{Apply, "Apply", "Применить"},
    ReviewTextRow{ApplyWithAutofix, "Apply with auto-fix", "Применить + Исправить"},
    ReviewTextRow{DiscardChangeSet, "Discard change set", "Отклонить набор изменений"},
    ReviewTextRow{HunkOverview, "Hunk overview", "Быстрый обзор блоков"},
    ReviewTextRow{BarStatus, "Hunk {} / {} · {} lines · {}", "Блок {} / {} · {} строк · {}"},
    ReviewTextRow{BarWillBeExcluded, "will be excluded", "будет исключён"},
    ReviewTextRow{BarWillBeApplied, "will be applied", "будет применён"},
    ReviewTextRow{BarPendingReview, "pending review", "ожидает ревью"},
    ReviewTextRow{JumpToNextPendingHunk, "Jump to the next hunk that is still pending",
                  "Перейти к следующему блоку, который ещё не проверен"},
    ReviewTextRow{AcceptActiveHunkIntoSet, "Accept the active hunk into the change set",
                  "Принять активный блок в набор изменений"},
    ReviewTextRow{RejectActiveHunkAndExclude, "Reject the active hunk and exclude it",
                  "Отклонить активный блок и исключить его"},
    ReviewTextRow{FileHint, "{} · {} · {} / {} hunks included · {} pending",
                  "{} · {} · {} / {} блоков включено · {} ожидают проверки"},
    ReviewTextRow{ChipHint, "Hunk {} · {} lines · {}{}", "Блок {} · {} строк · {}{}"},
    ReviewTextRow{ChipPendingReview, "pending review", "ожидает проверки"},
    ReviewTextRow{CollapsedSuffix, " · collapsed", " · свернут"},
    ReviewTextRow{HunkHeaderHint, "Click to focus this diff hunk and review it",
                  "Нажми, чтобы сфокусировать этот блок diff и управлять им"},
    ReviewTextRow{InlineCaption, "Inline line highlights below", "Подсветка по строкам ниже"},
    ReviewTextRow{HunkLabel, "@@ hunk {} · {} lines · {}", "@@ hunk {} · {} строк · {}"},
    ReviewTextRow{RowRejected, "rejected", "отклонён"},
    ReviewTextRow{RowAccepted, "accepted", "принят"},
    ReviewTextRow{ExpandThisHunk, "Expand this hunk", "Развернуть этот блок"},
    ReviewTextRow{CollapseThisHunk, "Collapse this hunk", "Свернуть этот блок"},
    ReviewTextRow{AcceptThisHunk, "Accept this hunk. Shortcut: Alt+A",
                  "Принять этот блок. Горячая клавиша: Alt+A"},
    ReviewTextRow{RejectThisHunk, "Reject this hunk. Shortcut: Alt+D",
                  "Отклонить этот блок. Горячая клавиша: Alt+D"},
    ReviewTextRow{Focus, "focus", "фокус"},
    ReviewTextRow{HiddenRows, "Hidden rows: {}", "Скрыто строк: {}"},
    ReviewTextRow{Comparing, "Comparing…", "Сравнение…"},
};
// A row inserted, moved or dropped in the middle shifts the rows after it away from their ids and
// stops the build here.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of ReviewText");

}  // namespace

// The span views the constant table itself, which lives as long as the program, so callers may
// keep it.
std::span<const ReviewTextRow> review_text_table() {
  return kRows;
}

// A call with just an id and a language picks this overload over the template one, so no
// formatting runs and any "{}" stays in the result.
std::string_view review_text(ReviewText id, bool russian) {
  return pick_text(kRows, id, russian);
}

}  // namespace vy::app
