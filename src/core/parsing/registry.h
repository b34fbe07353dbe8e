#pragma once
// The language registry: one entry per LanguageId with its parse operation, its import resolver and
// the traits the graph asks about, language detection by path, and the dispatch operations the
// indexer goes through.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_model/file_probe.h"
#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// (text, path, deadline) -> parse result. The path is the workspace-relative key and may be absent.
using ParseOperation = Result<ParsedFile> (*)(std::string_view text,
                                              std::optional<std::string_view> path,
                                              ParseDeadline deadline);
// (workspace root, importing file's full path, specifier, existence test) -> workspace-relative
// path with "/" separators.
using ImportResolver = std::optional<std::string> (*)(const std::filesystem::path& root,
                                                      const std::filesystem::path& importing_file,
                                                      std::string_view specifier,
                                                      const FileProbe& probe);

struct LanguageSpec {
  std::string_view name;
  ParseOperation parse = nullptr;
  ImportResolver resolve_import = nullptr;
  LanguageId id = LanguageId::Rust;
  // References ends that are not symbols of the file may be found in other files.
  bool links_across_files = true;
  // A schema language: its endpoints are the contract that code endpoints implement.
  bool schema = false;
  // The parse fills ParsedFile::module_summary: the language's modules export, re-export and mount
  // routers of other modules, and its relative specifiers name module files.
  bool module_summary = false;
};

// The language of a path by its extension and file name; none when the file is not parsed.
std::optional<LanguageId> detect_language(const std::filesystem::path& path);
// GraphQL schema files: extension gql, graphql or graphqls, any ASCII case.
bool is_graphql_path(const std::filesystem::path& path);

// Every LanguageId has an entry; the table is immutable and shared by all threads.
const LanguageSpec& language_spec(LanguageId id);

Result<ParsedFile> parse_with_language(LanguageId id, std::string_view text,
                                       std::optional<std::string_view> path,
                                       ParseDeadline deadline = {});
std::optional<std::string> resolve_import_with_language(const LanguageSpec& spec,
                                                        const std::filesystem::path& root,
                                                        const std::filesystem::path& importing_file,
                                                        std::string_view specifier,
                                                        const FileProbe& probe);

// The resolver of languages that have none: always nothing.
std::optional<std::string> resolve_no_import(const std::filesystem::path& root,
                                             const std::filesystem::path& importing_file,
                                             std::string_view specifier, const FileProbe& probe);

}  // namespace vy
