#pragma once
// Parsing one workspace file into a FileParseOutcome, off the graph's lock.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_model/file_probe.h"
#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_index.h"
#include "core/parsing/graphql.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"
#include "core/support/unique_fd.h"

namespace vy {

// Files above this size are neither read nor parsed (they get a bare File node).
inline constexpr uintmax_t kMaxIndexedFileBytes = 524'288;

class ParseGate;

// The texts a writer last indexed, by a hash per file key.
class IndexedTextRecord {
 public:
  virtual ~IndexedTextRecord() = default;
  // Whether the key's file was last indexed from a text with this hash.
  virtual bool holds(const std::string& key, uint64_t hash) const = 0;
};

struct IndexOptions {
  // How long one file's parse may take; past it the file is one that cannot be parsed.
  ParseBudget parse_budget;
  // When set, each parse waits for a pass of the file's size (parse_files sets its own).
  ParseGate* gate = nullptr;
  // Each parsed outcome carries text_hash_of its text.
  bool hash_text = false;
  // With hash_text: a file whose text this record holds is read but not parsed (its outcome is
  // `unchanged`). Read by the parse jobs at once: it must not change while they run.
  const IndexedTextRecord* indexed = nullptr;
  // The root types the workspace's GraphQL files name together (a schema split over files); none:
  // each GraphQL file's own.
  std::shared_ptr<const GraphQlRootFacts> graphql_roots;
};

// What the GraphQL files with these keys name as the root types, joined in byte order of the keys;
// none when there is no such file. A file that cannot be read names nothing.
std::shared_ptr<const GraphQlRootFacts> workspace_graphql_roots(const std::filesystem::path& root,
                                                                std::vector<std::string> keys);

// The hash a parsed outcome carries of its text.
uint64_t text_hash_of(std::string_view text);

// The parser of `language` over `text`; `relative_path` is the workspace key the parser sees (route
// paths must not depend on folders above the workspace). Errors: "failed to parse <path>" with the
// parser's error as cause; "index parse worker panicked" when the parser throws.
// With `graphql_roots`, a GraphQL file is read with those roots.
Result<ParsedFile> parse_file_blocking(LanguageId language, std::string_view text,
                                       const std::filesystem::path& path,
                                       const std::string& relative_path, ParseDeadline deadline,
                                       const GraphQlRootFacts* graphql_roots = nullptr);

// Not indexable: `indexable` false. No language, larger than kMaxIndexedFileBytes or not UTF-8: a
// skipped outcome (no parse result, no language). Errors: "failed to stat <path>", "failed to read
// <path>" (a FIFO or device is not read: "not a regular file"), and parse_file_blocking's. With
// `files`, the imports are resolved here against those files; without, while applying.
Result<FileParseOutcome> parse_file_task(const std::filesystem::path& root,
                                         const std::filesystem::path& path,
                                         const IndexOptions& options = {},
                                         const FileProbe* files = nullptr);

// parse_file_task with a pass of `gate` for the file's size held from before the file is read to
// the end of its task, when the gate lets it in at once; otherwise none, with the file unread and
// its size in `size`, so that the caller can go on with another file and try this one later.
std::optional<Result<FileParseOutcome>> parse_file_task_if_room(
    const std::filesystem::path& root, const std::filesystem::path& path, ParseGate& gate,
    const IndexOptions& options, const FileProbe* files, uintmax_t& size);

// parse_file_task of a file the caller opened for reading and fstat'ed (`info`), read from `fd`;
// the imports are resolved while applying.
Result<FileParseOutcome> parse_opened_file_task(const std::filesystem::path& root,
                                                const std::filesystem::path& path,
                                                const UniqueFd& fd, const struct stat& info,
                                                const IndexOptions& options = {});

// The outcome that keeps a bare File node for the path (what a skipped file gets).
FileParseOutcome bare_file_outcome(const std::filesystem::path& root,
                                   const std::filesystem::path& path);

// parse_file_task's outcome, or, for a file that cannot be stat'ed, read or parsed, a bare File
// node's (the reason is logged).
FileParseOutcome outcome_or_bare(const std::filesystem::path& root,
                                 const std::filesystem::path& path,
                                 Result<FileParseOutcome> outcome);

// parse_file_task, then apply_parsed_file under the graph's write lock, with the link pass. A file
// that cannot be parsed becomes a bare File node, as a build makes it, and its error is returned.
Result<IndexedFileFlags> index_one_file(const GraphIndex& index, const std::filesystem::path& path,
                                        const IndexOptions& options = {});

}  // namespace vy
