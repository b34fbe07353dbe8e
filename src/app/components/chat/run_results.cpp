// Run result texts and rows.

#include "app/components/chat/run_results.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// Counted in decoded characters, not bytes, and without the "..." that compact_preview adds: a
// text of 181 characters comes out as 180 plus the dots.
constexpr std::size_t kToolResultPreviewChars = 180;
// Written by push_stage_activity and looked up by end_stage_activities. Tool rows carry the tool's
// name in the same key field, so a tool with this name would be taken for a stage.
constexpr std::string_view kStageRowKey = "auto-heal";

// Splitting drops leading and trailing white space too, so a blank text becomes empty;
// distinct_reasoning relies on that for its blank test.
std::string collapse(std::string_view text) {
  return fmt::format("{}", fmt::join(split_white_space(text), " "));
}

// English comes before Russian in the arguments, the reverse of what the flag suggests. The result
// is an owned copy.
std::string pick(bool russian, std::string_view english, std::string_view russian_text) {
  return std::string(russian ? russian_text : english);
}

// Every piece is preceded by its line feed, so the text never gains a trailing one and lists can
// follow each other directly. "Files:" with a and b adds "\nFiles:\n- a\n- b".
void append_list(std::string& text, std::string_view heading,
                 const std::vector<std::string>& items) {
  // An empty list leaves out its heading as well.
  if (items.empty()) return;
  text += '\n';
  text += heading;
  for (const std::string& item : items) text += fmt::format("\n- {}", item);
}

}  // namespace

// Values follow the field order of RunEndTexts: usage label, outcome, status. A nullopt outcome
// means that the run end has no System message of its own, which holds for the three ends that
// apply nothing.
RunEndTexts run_end_texts(RunEnd end, bool russian) {
  switch (end) {
    case RunEnd::ChatCompleted:
      return {pick(russian, "Run completed", "Запрос завершен"), std::nullopt,
              pick(russian, "Chat complete", "Диалог завершен")};
    case RunEnd::PlanReady:
      return {pick(russian, "Plan completed", "План подготовлен"), std::nullopt,
              pick(russian, "Plan complete", "План готов")};
    case RunEnd::ProposalReady:
      return {pick(russian, "Proposal completed", "Proposal подготовлен"), std::nullopt,
              pick(russian, "Change set ready", "Набор изменений готов")};
    case RunEnd::HealRolledBack:
      return {pick(russian, "Apply with auto-fix rolled back changes",
                   "Применение завершилось откатом"),
              pick(russian, "apply_and_heal rolled back changes",
                   "Применение + исправление откатило изменения"),
              pick(russian, "Apply with auto-fix rolled back changes",
                   "Применение + исправление откатило изменения")};
    case RunEnd::Healed:
      return {pick(russian, "Apply with auto-fix completed", "Применение завершено"),
              pick(russian, "apply_and_heal completed", "Применение + исправление завершено"),
              pick(russian, "Apply with auto-fix completed", "Применение + исправление завершено")};
    case RunEnd::Applied:
      return {pick(russian, "Apply completed", "Применение завершено"),
              pick(russian, "Change set applied", "Применение набора изменений завершено"),
              pick(russian, "Change set applied", "Применение набора изменений завершено")};
  }
  // Only a value outside the enumerators gets here; it yields empty texts and no outcome.
  return {};
}

// Blank means nothing but white space: stderr of "\n" with stdout "ok" previews "ok", while stderr
// "warn" hides that stdout entirely.
std::string tool_result_preview(std::string_view stdout_text, std::string_view stderr_text) {
  std::string_view source;
  if (!trim_white_space(stderr_text).empty()) {
    source = stderr_text;
  } else if (!trim_white_space(stdout_text).empty()) {
    source = stdout_text;
  } else {
    return {};
  }
  // The source can go in untrimmed, since compact_preview strips Markdown marks and joins the
  // words with single spaces before it measures the length.
  return compact_preview(source, kToolResultPreviewChars);
}

// Rows are matched by key and searched from the back. With two Running rows of one tool, the first
// result closes the later row and the next result closes the earlier one.
void record_tool_result(std::string_view preview, std::string_view tool_name, bool success,
                        std::vector<ChatActivityItem>& activities) {
  const ActivityStatus status = success ? ActivityStatus::Success : ActivityStatus::Failed;
  for (auto it = activities.rbegin(); it != activities.rend(); ++it) {
    // Finished rows are passed over, so a second call of the same tool cannot overwrite the result
    // of the first.
    if (it->key != tool_name || it->status != ActivityStatus::Running) continue;
    it->status = status;
    // An empty preview leaves the detail as it was. Otherwise detail "a.cpp" and preview "ok"
    // become "a.cpp - ok", and an empty detail takes the preview without the dash.
    if (!preview.empty()) {
      it->detail =
          it->detail.empty() ? std::string(preview) : fmt::format("{} - {}", it->detail, preview);
    }
    return;
  }
  // With no row to finish, the tool's name serves as both key and label, and the row is born
  // finished.
  activities.push_back({std::string(tool_name),
                        std::string(tool_name),
                        std::string(preview),
                        {},
                        BadgeTone::Neutral,
                        status});
}

void push_stage_activity(std::string_view line, std::vector<ChatActivityItem>& activities) {
  // This must precede the push: the new row is Running under the same key and would otherwise be
  // ended at once.
  end_stage_activities(activities, ActivityStatus::Success);
  activities.push_back({std::string(kStageRowKey),
                        std::string(line),
                        {},
                        {},
                        BadgeTone::Neutral,
                        ActivityStatus::Running});
}

void end_stage_activities(std::vector<ChatActivityItem>& activities, ActivityStatus status) {
  for (ChatActivityItem& row : activities) {
    // Both tests are needed: the key spares tool rows, and the status keeps the result of stages
    // that ended earlier. A second call therefore changes nothing.
    if (row.key == kStageRowKey && row.status == ActivityStatus::Running) row.status = status;
  }
}

std::string stage_text(std::string_view label, std::uint32_t attempt, std::uint32_t max_attempts) {
  return fmt::format("{} ({}/{})", label, attempt, max_attempts);
}

// The collapsed forms serve only the comparison; what is returned keeps its own spacing and line
// breaks. Reasoning "a  b\n" beside content "a b" gives nullopt.
std::optional<std::string> distinct_reasoning(std::string_view content,
                                              const std::optional<std::string>& reasoning) {
  if (!reasoning) return std::nullopt;
  const std::string collapsed = collapse(*reasoning);
  // Apart from white space the match is exact, so a difference in case or punctuation keeps the
  // reasoning.
  if (collapsed.empty() || collapsed == collapse(content)) return std::nullopt;
  return reasoning;
}

// Sections keep a fixed order and vanish when empty: summary "Fix" with the single step "Build"
// gives "Plan: Fix\nSteps:\n- Build".
std::string plan_text(std::string_view summary, const std::vector<std::string>& files,
                      const std::vector<std::string>& steps, const std::vector<std::string>& tests,
                      bool russian) {
  std::string text = fmt::format("{}: {}", pick(russian, "Plan", "План"), summary);
  append_list(text, pick(russian, "Files:", "Файлы:"), files);
  append_list(text, pick(russian, "Steps:", "Шаги:"), steps);
  append_list(text, pick(russian, "Tests:", "Проверки:"), tests);
  return text;
}

// The summary is passed as an argument and not as part of the format string, so braces inside it
// are printed as they stand.
std::string change_set_ready_text(std::string_view summary, bool russian) {
  if (russian) {
    return fmt::format(
        "Набор изменений готов.\n{}\nПроверь изменения прямо в редакторе. `Применить` записывает "
        "подтверждённые блоки без отката. `Применить с автоисправлением` дополнительно запускает "
        "проверки проекта и откатывает правки, если проверки не проходят.",
        summary);
  }
  return fmt::format(
      "The change set is ready.\n{}\nReview the changes directly in the editor. `Apply` writes "
      "accepted hunks without rollback. `Apply with auto-fix` also runs project checks and rolls "
      "changes back if validation fails.",
      summary);
}

std::string apply_summary_text(const std::vector<std::string>& written,
                               const std::vector<std::string>& deleted, bool russian) {
  // Collecting the parts first puts " | " between them only when files were both written and
  // deleted.
  std::vector<std::string> parts;
  if (!written.empty()) {
    parts.push_back(
        fmt::format("{}{}", pick(russian, "written: ", "записано: "), fmt::join(written, ", ")));
  }
  if (!deleted.empty()) {
    parts.push_back(
        fmt::format("{}{}", pick(russian, "deleted: ", "удалено: "), fmt::join(deleted, ", ")));
  }
  return fmt::format("{}{}", pick(russian, "Applied successfully: ", "Изменения применены: "),
                     fmt::join(parts, " | "));
}

}  // namespace vy::app
