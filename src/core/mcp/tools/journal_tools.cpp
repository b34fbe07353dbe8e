/*
 * Creates, shows, updates and closes the one journal kept for a workspace. Arguments go through
 * ToolArgs, which remembers a fault, so each handler that takes arguments checks status() before
 * it touches the disk. The changing handlers build or load a TaskJournal, edit it in memory and
 * save it whole; no state stays here between calls. A fault in the arguments or the file comes
 * back as a failed Result, and the short replies follow the locale.
 */
#include "core/mcp/tools/journal_tools.h"

#include "core/git_ops/snapshots.h"
#include "core/mcp/tools/task_journal.h"
#include "core/mcp/tools/tool_args.h"
#include "core/support/unicode.h"

namespace vy {

using Json = nlohmann::ordered_json;

namespace {

std::string reply(std::string_view locale, std::string_view english, std::string_view russian) {
  return std::string(journal_locale_is_russian(locale) ? russian : english);
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace

Result<ToolResult> start_task_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token) {
  ToolArgs args(call.args);
  std::optional<std::string> instruction = args.string("instruction");
  // A blank instruction is dropped here so that required() meets it as a missing one.
  if (instruction && is_blank(*instruction)) instruction.reset();
  instruction = args.required(std::move(instruction), "instruction");
  std::vector<std::string> steps = args.string_array("steps").value_or(std::vector<std::string>{});
  if (Status read = args.status(); !read) return fail(read.error());

  // A journal already in the workspace is replaced without being loaded, whatever its status.
  // *instruction is read only after the status check above.
  TaskJournal journal = new_task_journal(*instruction, git_head_sha(context.workspace_root));
  journal.steps_remaining = std::move(steps);
  if (Status saved = save_task_journal(journal, context.workspace_root); !saved) {
    return fail(saved.error());
  }
  Json data = Json::object();
  data["task_id"] = journal.task_id;
  return tool_success(
      call.name,
      reply(context.locale, "Task journal created: ", "Журнал задачи создан: ") + *instruction,
      std::move(data));
}

Result<ToolResult> read_task_journal_tool(const ToolCall& call, const ToolContext& context,
                                          std::stop_token) {
  auto journal = load_task_journal(context.workspace_root);
  if (!journal) return fail(journal.error());
  // Having no journal is a normal answer here, a success with no data, while complete_task_tool
  // reports it as unsuccessful.
  if (!*journal) {
    return tool_success(
        call.name,
        reply(context.locale, "No active task journal. Use start_task to begin a new task.",
              "Активного журнала задачи нет. Используй start_task, чтобы начать новую задачу."));
  }
  return tool_success(call.name, render_task_journal(**journal), task_journal_to_json(**journal));
}

Result<ToolResult> write_task_checkpoint_tool(const ToolCall& call, const ToolContext& context,
                                              std::stop_token) {
  ToolArgs args(call.args);
  std::optional<std::string> instruction = args.string("instruction");
  std::optional<std::string> step = args.string("step_done");
  std::optional<std::vector<std::string>> files = args.string_array("files_changed");
  std::optional<std::vector<std::string>> remaining = args.string_array("steps_remaining");
  std::optional<std::string> note = args.string("note");
  if (Status read = args.status(); !read) return fail(read.error());
  auto loaded = load_task_journal(context.workspace_root);
  if (!loaded) return fail(loaded.error());
  // A checkpoint without a journal starts one, with no commit recorded; instruction is used only
  // in that case and is ignored when a journal exists.
  TaskJournal journal = *loaded
                            ? std::move(**loaded)
                            : new_task_journal(instruction.value_or("ongoing task"), std::nullopt);
  // files_changed counts only together with step_done; sent alone it is read and then ignored.
  if (step) {
    journal_record_step(journal, std::move(*step), files.value_or(std::vector<std::string>{}));
  }
  // An absent list keeps the stored steps, while an empty one clears them: with [a, b] stored,
  // sending [] leaves none.
  if (remaining) journal.steps_remaining = std::move(*remaining);
  if (note && !is_blank(*note)) journal.notes.push_back(std::move(*note));
  if (Status saved = save_task_journal(journal, context.workspace_root); !saved) {
    return fail(saved.error());
  }
  return tool_success(call.name, reply(context.locale, "Journal updated.", "Журнал обновлён."));
}

Result<ToolResult> complete_task_tool(const ToolCall& call, const ToolContext& context,
                                      std::stop_token) {
  ToolArgs args(call.args);
  const std::string summary = args.string("summary").value_or("");
  if (Status read = args.status(); !read) return fail(read.error());
  auto loaded = load_task_journal(context.workspace_root);
  if (!loaded) return fail(loaded.error());
  // A missing journal gives a ToolResult with success false rather than a failed Result, and
  // nothing is written.
  if (!*loaded) {
    ToolResult result;
    result.name = call.name;
    result.success = false;
    result.stderr = reply(context.locale, "No active task journal to complete.",
                          "Нет активного журнала задачи.");
    return result;
  }
  TaskJournal& journal = **loaded;
  journal.status = TaskStatus::Completed;
  journal.steps_remaining.clear();
  if (!summary.empty()) journal.notes.push_back("completion_summary: " + summary);
  if (Status saved = save_task_journal(journal, context.workspace_root); !saved) {
    return fail(saved.error());
  }
  return tool_success(call.name,
                      reply(context.locale, "Task completed. ", "Задача завершена. ") + summary);
}

}  // namespace vy
