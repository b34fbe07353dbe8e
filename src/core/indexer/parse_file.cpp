#include "core/indexer/parse_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "core/fs_context/file_read.h"
#include "core/fs_context/path_filters.h"
#include "core/graph/graph_queries.h"
#include "core/indexer/workspace_key.h"
#include "core/parsing/registry.h"
#include "core/parsing/ts_imports.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

FileParseOutcome skipped_outcome(const std::filesystem::path& path, std::string relative_path) {
  FileParseOutcome outcome;
  outcome.path = path;
  outcome.relative_path = std::move(relative_path);
  return outcome;
}

}  // namespace

Result<ParsedText> parse_file_blocking(LanguageId language, std::string text,
                                       const std::filesystem::path& path,
                                       const std::string& relative_path) {
  Result<ParsedFile> parsed = fail("parser did not run");
  try {
    parsed = parse_with_language(language, text, relative_path);
  } catch (const std::exception& e) {
    return fail(Error("index parse worker panicked", Error(e.what())));
  } catch (...) {
    return fail(Error("index parse worker panicked", Error("unknown exception")));
  }
  if (!parsed) return fail(Error("failed to parse " + path.string(), parsed.error()));
  return ParsedText{std::move(text), std::move(*parsed)};
}

FileParseOutcome bare_file_outcome(const std::filesystem::path& root,
                                   const std::filesystem::path& path) {
  return skipped_outcome(path, workspace_relative_key(root, path));
}

Result<FileParseOutcome> parse_file_task(const std::filesystem::path& root,
                                         const std::filesystem::path& path) {
  std::string relative_path = workspace_relative_key(root, path);
  if (!is_indexable_file(path)) {
    FileParseOutcome outcome = skipped_outcome(path, std::move(relative_path));
    outcome.indexable = false;
    return outcome;
  }
  std::optional<LanguageId> language = detect_language(path);
  if (!language) return skipped_outcome(path, std::move(relative_path));

  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return fail(Error("failed to stat " + path.string(), Error(std::strerror(errno))));
  }
  if (static_cast<uintmax_t>(info.st_size) > kMaxIndexedFileBytes) {
    return skipped_outcome(path, std::move(relative_path));
  }
  Result<std::string> bytes = read_regular_file(path);
  if (!bytes) return fail(Error("failed to read " + path.string(), bytes.error()));
  if (!is_valid_utf8(*bytes)) return skipped_outcome(path, std::move(relative_path));

  Result<ParsedText> parsed =
      parse_file_blocking(*language, std::move(*bytes), path, relative_path);
  if (!parsed) return fail(parsed.error());
  FileParseOutcome outcome;
  outcome.path = path;
  outcome.relative_path = std::move(relative_path);
  outcome.declares_endpoint_or_model = declares_endpoint_or_model(parsed->parsed_file);
  outcome.has_imports_or_references = has_imports_or_references(parsed->parsed_file);
  outcome.parsed = std::move(*parsed);
  outcome.language = language;
  if (*language == LanguageId::TypeScript || *language == LanguageId::Tsx) {
    // The graph update needs the module summary too; computed here it runs in parallel, off the lock.
    outcome.module_summary =
        parse_typescript_imports(outcome.parsed->text, *language == LanguageId::Tsx);
  }
  return outcome;
}

Result<IndexedFileFlags> index_one_file(const GraphIndex& index,
                                        const std::filesystem::path& path) {
  Result<FileParseOutcome> outcome = parse_file_task(index.root, path);
  if (!outcome) return fail(outcome.error());
  return apply_parsed_file(index, *outcome);
}

}  // namespace vy
