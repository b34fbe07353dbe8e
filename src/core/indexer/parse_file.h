#pragma once
// Parsing one workspace file into a FileParseOutcome and applying it to the graph.

#include <filesystem>
#include <optional>
#include <string>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_index.h"
#include "core/parsing/parsed_file.h"
#include "core/support/result.h"

namespace vy {

// Files above this size are neither read nor parsed (they get a bare File node).
inline constexpr uintmax_t kMaxIndexedFileBytes = 524'288;

// The parser of `language` over `text`; `relative_path` is the workspace key the parser sees (route
// paths must not depend on folders above the workspace). Hands the text back with the result.
// Errors: "failed to parse <path>" with the parser's error as cause; "index parse worker panicked"
// when the parser throws.
Result<ParsedText> parse_file_blocking(LanguageId language, std::string text,
                                       const std::filesystem::path& path,
                                       const std::string& relative_path);

// Not indexable: `indexable` false. No language, larger than kMaxIndexedFileBytes or not UTF-8: a
// skipped outcome (no parse result, no language). Errors: "failed to stat <path>", "failed to read
// <path>" (a FIFO or device is not read: "not a regular file"), and parse_file_blocking's.
Result<FileParseOutcome> parse_file_task(const std::filesystem::path& root,
                                         const std::filesystem::path& path);

// The outcome that keeps a bare File node for the path (what a skipped file gets).
FileParseOutcome bare_file_outcome(const std::filesystem::path& root,
                                   const std::filesystem::path& path);

// parse_file_task, then apply_parsed_file under the graph's write lock. Errors come back unchanged;
// the graph then keeps the file's previous subgraph.
Result<IndexedFileFlags> index_one_file(const GraphIndex& index, const std::filesystem::path& path);

}  // namespace vy
