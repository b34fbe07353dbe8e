#pragma once
// The task journal: the assistant's record of one multi-step task, kept in the workspace as
// `.ostrel/task_journal.json` so that its progress outlives a run and a reset of the model's
// context. Every user loads it, changes it in memory and saves it whole; nothing is cached.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"
#include "core/support/result.h"

namespace vy {

enum class TaskStatus { InProgress, Completed, Abandoned };

struct CompletedStep {
  std::string description;
  std::vector<std::string> files_changed;  // as the step named them, repetitions kept
  std::uint64_t completed_at = 0;          // seconds since the Unix epoch

  friend bool operator==(const CompletedStep&, const CompletedStep&) = default;
};

struct TaskJournal {
  std::string task_id;  // a random version-4 UUID
  std::string instruction;
  std::uint64_t started_at = 0;
  std::optional<std::string> git_sha_at_start;  // HEAD when the task began
  TaskStatus status = TaskStatus::InProgress;
  std::vector<CompletedStep> steps_done;
  std::vector<std::string> steps_remaining;
  std::vector<std::string> modified_files;  // each exact text once, in order of first recording
  std::vector<std::string> notes;

  friend bool operator==(const TaskJournal&, const TaskJournal&) = default;
};

namespace json {
Status read_json(const Node& node, TaskStatus& out, const Reader& reader);
Status read_json(const Node& node, CompletedStep& out, const Reader& reader);
Status read_json(const Node& node, TaskJournal& out, const Reader& reader);
}  // namespace json

// Seconds since the Unix epoch, 0 before it.
std::uint64_t unix_now_secs();

// A fresh id, the instruction as given, now, InProgress, empty lists.
TaskJournal new_task_journal(std::string instruction, std::optional<std::string> git_sha);
// Records each file (journal_add_modified_file), then appends the step stamped now.
void journal_record_step(TaskJournal& journal, std::string description,
                         std::vector<std::string> files);
// Appends the path unless that exact text is already listed.
void journal_add_modified_file(TaskJournal& journal, std::string_view path);

// `.ostrel/task_journal.json` below the root.
std::filesystem::path task_journal_path(const std::filesystem::path& root);
// None when the file cannot be found; the file system's message when it cannot be read (invalid
// UTF-8 included); the JSON reader's message, with its position, when it is no journal.
Result<std::optional<TaskJournal>> load_task_journal(const std::filesystem::path& root);
// Writes the file form by a temporary beside the file and a rename, creating `.ostrel` first.
Status save_task_journal(const TaskJournal& journal, const std::filesystem::path& root);

// The lenient reading of a journal text (members in any order, unknown ones skipped, the array
// forms, a status object {"abandoned":null}); only white space may follow.
Result<TaskJournal> parse_task_journal(std::string_view text);
// The indented file form, with no line feed after the closing brace.
std::string task_journal_file_text(const TaskJournal& journal);
nlohmann::ordered_json task_journal_to_json(const TaskJournal& journal);
// Labelled lines for the model.
std::string render_task_journal(const TaskJournal& journal);
// The banner of the system prompt while a journal is in progress, by the locale.
std::string journal_banner(std::string_view locale);

// The journal's reply language: Russian when the locale, ASCII lower-cased, is at least two
// characters long and begins with "ru".
bool journal_locale_is_russian(std::string_view locale);

}  // namespace vy
