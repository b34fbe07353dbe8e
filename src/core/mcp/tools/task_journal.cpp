/*
 * Keeps a task's progress as one JSON file in the workspace and turns it into text for the model.
 * Loading checks that the file exists, reads it through the confined open, checks its UTF-8 and
 * hands the text to the read_json overloads; saving goes through task_journal_to_json and a pretty
 * dump. Both directions share the member names and the kStatuses table, so a change to one side
 * needs the same change in the other. The functions hold no state of their own: a caller loads,
 * edits the struct and saves it back.
 */
#include "core/mcp/tools/task_journal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_filters.h"
#include "core/support/file_text.h"
#include "core/support/json.h"
#include "core/support/unicode.h"
#include "core/support/uuid.h"

namespace vy {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Relative to the root, as the confined open and write take it. It must name the same file as
// task_journal_path, because load_task_journal tests that path and then opens this one.
constexpr std::string_view kJournalFile = ".ostrel/task_journal.json";

// The spellings in the file, used for reading and for writing. Renaming one makes journals saved
// with the old word unreadable.
constexpr std::array<json::Variant<TaskStatus>, 3> kStatuses = {{
    {"in_progress", TaskStatus::InProgress},
    {"completed", TaskStatus::Completed},
    {"abandoned", TaskStatus::Abandoned},
}};

// The spelling for the rendered text only; the JSON form uses kStatuses, so the same journal says
// InProgress in the rendering and in_progress in the file.
std::string_view status_label(TaskStatus status) {
  switch (status) {
    case TaskStatus::InProgress:
      return "InProgress";
    case TaskStatus::Completed:
      return "Completed";
    case TaskStatus::Abandoned:
      return "Abandoned";
  }
  return "InProgress";
}

Json string_list(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const std::string& item : items) list.push_back(item);
  return list;
}

}  // namespace

namespace json {

// Takes a status as a plain string or as an object with one member whose value is null. For an
// object the checks run in order and the first fault is reported: the key, a broken value, a value
// that is not null, a second member, a broken object.
Status read_json(const Node& node, TaskStatus& out, const Reader& reader) {
  if (node.kind != Node::Kind::Object) return read_variant(node, out, kStatuses, reader);
  // The externally tagged form of a unit variant: {"abandoned": null}.
  if (node.members.empty()) return fail(reader.custom_at("expected value", node));
  const Member& member = node.members.front();
  // The key is wrapped as a string node so that read_variant can judge it like a plain status. Its
  // start is worked back from its end by the length plus two quotes: in {"abandoned": null} the
  // key ends at 12 and has 9 characters, so it begins at 1. min() keeps the subtraction from
  // wrapping below zero.
  Node key;
  key.kind = Node::Kind::String;
  key.text = member.key;
  key.end = member.key_end;
  key.begin = member.key_end - std::min(member.key_end, member.key.size() + 2);
  if (auto status = read_variant(key, out, kStatuses, reader); !status) return status;
  if (is_broken_scalar(member.value)) return fail(reader.broken_fault(member.value));
  if (!member.value.is_null()) return fail(reader.invalid_type(member.value, "unit"));
  if (node.members.size() > 1) return fail(reader.custom("expected value", member.value.end));
  if (node.broken) return fail(reader.syntax_error());
  return ok();
}

Status read_json(const Node& node, CompletedStep& out, const Reader& reader) {
  return Record("CompletedStep")
      .field("description", out.description)
      .field("files_changed", out.files_changed)
      .field("completed_at", out.completed_at)
      .read(node, reader);
}

Status read_json(const Node& node, TaskJournal& out, const Reader& reader) {
  return Record("TaskJournal")
      .field("task_id", out.task_id)
      .field("instruction", out.instruction)
      .field("started_at", out.started_at)
      .field("git_sha_at_start", out.git_sha_at_start)
      .field("status", out.status)
      .field("steps_done", out.steps_done)
      .field("steps_remaining", out.steps_remaining)
      .field("modified_files", out.modified_files)
      .field("notes", out.notes)
      .read(node, reader);
}

}  // namespace json

std::uint64_t unix_now_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 would otherwise turn into a huge unsigned number.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

TaskJournal new_task_journal(std::string instruction, std::optional<std::string> git_sha) {
  TaskJournal journal;
  journal.task_id = uuid_v4();
  journal.instruction = std::move(instruction);
  journal.started_at = unix_now_secs();
  journal.git_sha_at_start = std::move(git_sha);
  journal.status = TaskStatus::InProgress;
  return journal;
}

void journal_record_step(TaskJournal& journal, std::string description,
                         std::vector<std::string> files) {
  // Must run before files is moved into the step. With files [a, a] the step keeps both entries
  // and modified_files gains a at most once.
  for (const std::string& file : files) journal_add_modified_file(journal, file);
  journal.steps_done.push_back(
      CompletedStep{std::move(description), std::move(files), unix_now_secs()});
}

void journal_add_modified_file(TaskJournal& journal, std::string_view path) {
  if (std::ranges::find(journal.modified_files, path) != journal.modified_files.end()) return;
  journal.modified_files.emplace_back(path);
}

fs::path task_journal_path(const fs::path& root) {
  return root / kJournalFolder / "task_journal.json";
}

Result<std::optional<TaskJournal>> load_task_journal(const fs::path& root) {
  std::error_code error;
  (void)fs::status(task_journal_path(root), error);
  // Any error from the status call counts as no journal, not only a missing file; faults after
  // this point are reported as errors.
  if (error) return std::optional<TaskJournal>();
  auto fd = open_confined_for_reading(root, kJournalFile);
  if (!fd) return fail(fd.error());
  auto text = read_descriptor(fd->get(), UINT64_MAX);
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  auto journal = parse_task_journal(*text);
  if (!journal) return fail(journal.error());
  return std::optional<TaskJournal>(std::move(*journal));
}

Status save_task_journal(const TaskJournal& journal, const fs::path& root) {
  return write_confined_file(root, kJournalFile, task_journal_file_text(journal),
                             {.create_parents = true});
}

Result<TaskJournal> parse_task_journal(std::string_view text) {
  return json::read_text<TaskJournal>(text);
}

Json task_journal_to_json(const TaskJournal& journal) {
  Json value = Json::object();
  value["task_id"] = journal.task_id;
  value["instruction"] = journal.instruction;
  value["started_at"] = journal.started_at;
  // A missing commit is written as null, so the member is present in every saved file.
  value["git_sha_at_start"] = journal.git_sha_at_start ? Json(*journal.git_sha_at_start) : Json();
  value["status"] = std::string(json::variant_name(kStatuses, journal.status));
  Json steps = Json::array();
  for (const CompletedStep& step : journal.steps_done) {
    Json entry = Json::object();
    entry["description"] = step.description;
    entry["files_changed"] = string_list(step.files_changed);
    entry["completed_at"] = step.completed_at;
    steps.push_back(std::move(entry));
  }
  value["steps_done"] = std::move(steps);
  value["steps_remaining"] = string_list(journal.steps_remaining);
  value["modified_files"] = string_list(journal.modified_files);
  value["notes"] = string_list(journal.notes);
  return value;
}

std::string task_journal_file_text(const TaskJournal& journal) {
  return json::dump_pretty(task_journal_to_json(journal));
}

// The model's view: steps are numbered from 1, and the two step sections appear even when empty,
// as none, while the commit, modified_files and notes are left out when there is nothing to show.
std::string render_task_journal(const TaskJournal& journal) {
  std::string text;
  auto line = [&text](std::string_view content) {
    text += content;
    text += '\n';
  };
  line("task_id: " + journal.task_id);
  line("instruction: " + journal.instruction);
  line(fmt::format("status: {}", status_label(journal.status)));
  line(fmt::format("started_at: {}", journal.started_at));
  if (journal.git_sha_at_start) line("git_sha_at_start: " + *journal.git_sha_at_start);

  line("");
  if (journal.steps_done.empty()) {
    line("completed_steps: none");
  } else {
    line("completed_steps:");
    for (std::size_t i = 0; i < journal.steps_done.size(); ++i) {
      const CompletedStep& step = journal.steps_done[i];
      const std::string files =
          step.files_changed.empty() ? "-" : fmt::format("{}", fmt::join(step.files_changed, ", "));
      line(fmt::format("  {}. {} [files: {}]", i + 1, step.description, files));
    }
  }
  line("");
  if (journal.steps_remaining.empty()) {
    line("remaining_steps: none");
  } else {
    line("remaining_steps:");
    for (std::size_t i = 0; i < journal.steps_remaining.size(); ++i) {
      line(fmt::format("  {}. {}", i + 1, journal.steps_remaining[i]));
    }
  }
  if (!journal.modified_files.empty()) {
    line("");
    line("modified_files:");
    for (const std::string& file : journal.modified_files) line("  - " + file);
  }
  if (!journal.notes.empty()) {
    line("");
    line("notes:");
    for (const std::string& note : journal.notes) line("  - " + note);
  }
  return text;
}

bool journal_locale_is_russian(std::string_view locale) {
  const std::string lowered = ascii_lowercase(locale);
  // Only the prefix counts: RU and ru-RU give Russian, en gives English.
  return lowered.size() >= 2 && lowered.starts_with("ru");
}

std::string journal_banner(std::string_view locale) {
  if (journal_locale_is_russian(locale)) {
    return "⚠ ЖУРНАЛ ЗАДАЧИ АКТИВЕН — первым делом вызови read_task_journal, чтобы узнать, что уже "
           "сделано и что осталось.";
  }
  return "⚠ TASK JOURNAL IS ACTIVE — call read_task_journal first to learn what has already been "
         "done and what remains.";
}

}  // namespace vy
