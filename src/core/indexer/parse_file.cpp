#include "core/indexer/parse_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "core/fs_context/path_filters.h"
#include "core/graph/graph_queries.h"
#include "core/indexer/workspace_key.h"
#include "core/parsing/registry.h"
#include "core/parsing/typescript.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

FileParseOutcome skipped_outcome(const std::filesystem::path& path, std::string relative_path) {
  FileParseOutcome outcome;
  outcome.path = path;
  outcome.relative_path = std::move(relative_path);
  return outcome;
}

bool is_typescript(LanguageId language) {
  return language == LanguageId::TypeScript || language == LanguageId::Tsx;
}

// parse_file_blocking; with `module_summary` given and a TypeScript/TSX file, the module summary
// too, read from the same syntax tree (a second parse of the text cost the worker about a fifth of
// its time).
Result<ParsedText> parse_text(LanguageId language, std::string text,
                              const std::filesystem::path& path, const std::string& relative_path,
                              std::optional<Result<TsModuleSummary>>* module_summary) {
  Result<ParsedFile> parsed = fail("parser did not run");
  try {
    if (module_summary && is_typescript(language)) {
      Result<TypeScriptParse> both =
          parse_typescript_with_summary(text, relative_path, language == LanguageId::Tsx);
      if (both) {
        parsed = std::move(both->file);
        module_summary->emplace(std::move(both->module_summary));
      } else {
        parsed = fail(both.error());
      }
    } else {
      parsed = parse_with_language(language, text, relative_path);
    }
  } catch (const std::exception& e) {
    return fail(Error("index parse worker panicked", Error(e.what())));
  } catch (...) {
    return fail(Error("index parse worker panicked", Error("unknown exception")));
  }
  if (!parsed) return fail(Error("failed to parse " + path.string(), parsed.error()));
  return ParsedText{std::move(text), std::move(*parsed)};
}

}  // namespace

Result<ParsedText> parse_file_blocking(LanguageId language, std::string text,
                                       const std::filesystem::path& path,
                                       const std::string& relative_path) {
  return parse_text(language, std::move(text), path, relative_path, nullptr);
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

  // The graph update needs a TypeScript/TSX file's module summary too; computed here it runs in
  // parallel, off the lock.
  std::optional<Result<TsModuleSummary>> module_summary;
  Result<ParsedText> parsed =
      parse_text(*language, std::move(*bytes), path, relative_path, &module_summary);
  if (!parsed) return fail(parsed.error());
  FileParseOutcome outcome;
  outcome.path = path;
  outcome.relative_path = std::move(relative_path);
  outcome.declares_endpoint_or_model = declares_endpoint_or_model(parsed->parsed_file);
  outcome.has_imports_or_references = has_imports_or_references(parsed->parsed_file);
  outcome.parsed = std::move(*parsed);
  outcome.language = language;
  outcome.module_summary = std::move(module_summary);
  return outcome;
}

Result<IndexedFileFlags> index_one_file(const GraphIndex& index,
                                        const std::filesystem::path& path) {
  Result<FileParseOutcome> outcome = parse_file_task(index.root, path);
  if (!outcome) return fail(outcome.error());
  return apply_parsed_file(index, *outcome);
}

}  // namespace vy
