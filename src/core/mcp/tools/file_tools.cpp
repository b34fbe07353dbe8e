/*
 * Lists, reads, searches and writes workspace files for tool calls. Each tool reads its arguments
 * through ToolArgs and checks args.status() before touching the disk, so a bad argument has no
 * effect. Listing and searching walk the tree from the canonical root, while reading and writing
 * one file go through confined_target and then a confined open or write. Each result pairs plain
 * text with JSON data. Only the write changes anything: it waits for its turn on the file and
 * afterwards updates the task journal.
 */
#include "core/mcp/tools/file_tools.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_confinement.h"
#include "core/fs_context/path_filters.h"
#include "core/mcp/tools/file_walk.h"
#include "core/mcp/tools/task_journal.h"
#include "core/mcp/tools/text_lines.h"
#include "core/mcp/tools/tool_args.h"
#include "core/mcp/workspace_tasks.h"
#include "core/runtime/write_turn_sets.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

Result<fs::path> canonical_root(const fs::path& root) {
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error) return fail(io_error_text(error.value()));
  return canonical;
}

// The confined target of a model's path, as a relative path below the canonical root for the
// confined open.
struct ConfinedTarget {
  fs::path root;
  fs::path relative;
};

// The confinement check runs first, so a refused path fails before anything is computed from it.
// Root and relative part are returned separately because the confined open and write take them as
// two arguments.
Result<ConfinedTarget> confined_target(const fs::path& root, std::string_view rel, bool for_write) {
  auto target = for_write ? confine_write_path(root, rel) : confine_read_path(root, rel);
  if (!target) return fail(target.error());
  auto canonical = canonical_root(root);
  if (!canonical) return fail(canonical.error());
  fs::path relative = path_below_root(*canonical, *target);
  return ConfinedTarget{std::move(*canonical), std::move(relative)};
}

// The workspace-relative form of a walked entry: "/" between names, invalid text as U+FFFD.
std::string listed_path(const fs::path& root, const fs::path& entry) {
  return slash_path_string(path_below_root(root, entry));
}

std::string numbered_line(std::size_t number, std::string_view text) {
  return fmt::format("{:>4} {}", number, text);
}

// Does nothing when the journal fails to load, is absent or is not in progress, so a write outside
// a task leaves no record.
void record_in_journal(const fs::path& root, const std::string& path) {
  auto journal = load_task_journal(root);
  if (!journal || !*journal || (*journal)->status != TaskStatus::InProgress) return;
  journal_add_modified_file(**journal, path);
  (void)save_task_journal(**journal, root);  // the write itself has succeeded either way
}

}  // namespace

Result<ToolResult> get_file_tree_tool(const ToolCall& call, const ToolContext& context,
                                      std::stop_token) {
  ToolArgs args(call.args);
  const std::uint64_t max_depth = args.integer("max_depth").value_or(4);
  const std::uint64_t max_entries = args.integer("max_entries").value_or(2000);
  if (Status read = args.status(); !read) return fail(read.error());
  auto root = canonical_root(context.workspace_root);
  if (!root) return fail(root.error());

  Json entries = Json::array();
  std::string listing;
  // No prune is given, so paths that the search ignores are listed here too.
  walk_tool_tree(*root, {.max_depth = max_depth, .prune = {}},
                 [&](const fs::path& path, WalkEntryKind) {
                   // Checked before adding, so max_entries 0 gives an empty list and a limit of 2
                   // ends the walk at the third entry.
                   if (entries.size() >= max_entries) return false;
                   std::string relative = listed_path(*root, path);
                   listing += relative;
                   listing += '\n';
                   entries.push_back(std::move(relative));
                   return true;
                 });
  Json data = Json::object();
  data["root"] = root->string();
  data["entries"] = std::move(entries);
  return tool_success(call.name, std::move(listing), std::move(data));
}

Result<ToolResult> read_file_excerpt_tool(const ToolCall& call, const ToolContext& context,
                                          std::stop_token) {
  ToolArgs args(call.args);
  const std::optional<std::string> raw_path = args.required(args.string("path"), "path");
  const std::uint64_t start_line = args.integer("start_line").value_or(1);
  const std::uint64_t max_lines = args.bounded_integer("max_lines", 120, 1, 400);
  if (Status read = args.status(); !read) return fail(read.error());
  const std::string path(trim_white_space(*raw_path));
  if (Status status = validate_relative_path(path); !status) return fail(status.error());

  auto target = confined_target(context.workspace_root, path, false);
  if (!target) return fail(target.error());
  std::error_code error;
  // An empty relative path is the root itself. If the status cannot be read, is_directory is false
  // and the open below reports the failure.
  if (target->relative.empty() ||
      fs::is_directory(fs::symlink_status(target->root / target->relative, error))) {
    return fail(io_error_text(EISDIR));
  }
  auto fd = open_confined_for_reading(target->root, target->relative.native());
  if (!fd) return fail(fd.error());

  // Start lines are 1-based and indexes 0-based; 0 is taken as 1 instead of wrapping round below
  // zero.
  const std::uint64_t wanted = start_line == 0 ? 0 : start_line - 1;
  std::vector<std::string> shown;
  // The whole file is read even after the window is full, because line_count needs every line.
  // With start_line 10 and max_lines 3, wanted is 9 and indexes 9 to 11 are kept, numbered 10 to
  // 12. The first test keeps the unsigned subtraction from wrapping.
  auto line_count = read_text_lines(fd->get(), [&](std::size_t index, std::string_view line) {
    if (index >= wanted && index - wanted < max_lines)
      shown.push_back(numbered_line(index + 1, line));
  });
  if (!line_count) return fail(line_count.error());

  const std::uint64_t first = std::min<std::uint64_t>(wanted, *line_count);
  const std::uint64_t end = first + shown.size();
  std::string excerpt;
  for (const std::string& line : shown) {
    if (!excerpt.empty()) excerpt += '\n';
    excerpt += line;
  }
  Json data = Json::object();
  data["path"] = path;
  data["start_line"] = first + 1;
  data["end_line"] = end;
  data["line_count"] = *line_count;
  data["excerpt"] = excerpt;
  return tool_success(call.name, std::move(excerpt), std::move(data));
}

Result<ToolResult> search_in_files_tool(const ToolCall& call, const ToolContext& context,
                                        std::stop_token) {
  ToolArgs args(call.args);
  const std::optional<std::string> query = args.required(args.trimmed_string("query"), "query");
  const bool case_sensitive = args.boolean("case_sensitive").value_or(false);
  const std::uint64_t max_matches = args.bounded_integer("max_matches", 40, 1, 200);
  const std::uint64_t max_files = args.bounded_integer("max_files", 1500, 1, 10000);
  if (Status read = args.status(); !read) return fail(read.error());
  // Only ASCII letters are folded, here and in each line; other letters must match exactly.
  const std::string needle = case_sensitive ? *query : ascii_lowercase(*query);
  auto root = canonical_root(context.workspace_root);
  if (!root) return fail(root.error());

  Json matches = Json::array();
  std::string output;
  std::uint64_t scanned = 0;
  WalkOptions options;
  // Pruning a folder skips everything below it, so ignored trees cost neither reads nor scanned
  // counts.
  options.prune = [&](const fs::path& path) { return is_ignored_workspace_path(*root, path); };
  walk_tool_tree(*root, options, [&](const fs::path& path, WalkEntryKind kind) {
    if (matches.size() >= max_matches || scanned >= max_files) return false;
    if (kind != WalkEntryKind::File) return true;
    // Counted before the open, so files that cannot be opened or turn out not to be text also use
    // up max_files.
    ++scanned;
    const std::string relative = listed_path(*root, path);
    auto fd = open_confined_for_reading(*root, path_below_root(*root, path).native());
    if (!fd) return true;
    // A file counts only when all of it is text, so its matches wait for the end of the file.
    Json found = Json::array();
    auto lines = read_text_lines(fd->get(), [&](std::size_t index, std::string_view line) {
      // The callback cannot stop the read, and the rest of the file must still prove to be text,
      // so further hits are just passed over. With max_matches 40 and 38 already held, a file adds
      // at most two.
      if (matches.size() + found.size() >= max_matches) return;
      const bool hit = case_sensitive ? line.find(needle) != std::string_view::npos
                                      : ascii_lowercase(line).find(needle) != std::string::npos;
      if (!hit) return;
      Json match = Json::object();
      match["path"] = relative;
      match["line"] = index + 1;
      match["text"] = std::string(trim_white_space(line));
      found.push_back(std::move(match));
    });
    if (!lines) return true;
    for (Json& match : found) {
      if (!output.empty()) output += '\n';
      output += fmt::format("{}:{}: {}", relative, match["line"].get<std::uint64_t>(),
                            match["text"].get<std::string>());
      matches.push_back(std::move(match));
    }
    return matches.size() < max_matches;
  });

  Json data = Json::object();
  data["query"] = *query;
  data["case_sensitive"] = case_sensitive;
  data["scanned_files"] = scanned;
  data["matches"] = std::move(matches);
  return tool_success(call.name, std::move(output), std::move(data));
}

Result<ToolResult> write_file_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token) {
  ToolArgs args(call.args);
  const std::optional<std::string> path = args.required(args.trimmed_string("path"), "path");
  // A call cut short or malformed must not empty the file: "" is written only when sent.
  const std::optional<std::string> content = args.required(args.string("content"), "content");
  if (Status read = args.status(); !read) return fail(read.error());
  if (Status status = validate_relative_path(*path); !status) return fail(status.error());

  // After the writes of the file asked before (an editor's save among them), so that none of them
  // lands over this one, nor this one between another's look at the file and its write.
  WriteTurns::Turn turn;
  if (context.write_turns) {
    turn = context.write_turns->take(workspace_write_key(context.workspace_root, *path));
  }
  // The path is confined only after the wait, because an earlier write may have created folders or
  // changed what the path leads to. The turn object lives until the function returns, past the
  // journal update.
  turn.wait();
  auto target = confined_target(context.workspace_root, *path, true);
  if (!target) return fail(target.error());
  if (Status written = write_confined_file(target->root, target->relative.native(), *content,
                                           {.create_parents = true});
      !written) {
    return fail(written.error());
  }
  record_in_journal(context.workspace_root, *path);

  Json data = Json::object();
  data["path"] = *path;
  data["bytes"] = content->size();
  return tool_success(call.name, "wrote " + *path, std::move(data));
}

}  // namespace vy
