#pragma once
// The language registry: one entry per LanguageId with its parse operation, import resolver and
// relation linker, language detection by path, and the dispatch operations the indexer goes
// through.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph/model.h"
#include "core/parsing/parsed_file.h"
#include "core/support/result.h"

namespace vy {

class SemanticGraph;

// One end of a relation as the linker sees it: a symbol name and the category that says where to
// look.
struct RelationEnd {
  std::string_view name;
  SymbolCategory category = SymbolCategory::Function;
};

// (text, path) -> parse result. The path is the workspace-relative key and may be absent.
using ParseOperation = Result<ParsedFile> (*)(std::string_view text,
                                              std::optional<std::string_view> path);
// (workspace root, importing file's full path, specifier) -> workspace-relative path with "/"
// separators.
using ImportResolver = std::optional<std::string> (*)(const std::filesystem::path& root,
                                                      const std::filesystem::path& importing_file,
                                                      std::string_view specifier);
// (graph, File node of the file being applied, end, relation kind) -> non-empty ascending node
// list.
using RelationLinker = std::optional<std::vector<NodeIndex>> (*)(const SemanticGraph& graph,
                                                                 NodeIndex file_node,
                                                                 const RelationEnd& end,
                                                                 EdgeKind kind);

struct LanguageSpec {
  std::string_view name;
  ParseOperation parse = nullptr;
  ImportResolver resolve_import = nullptr;
  RelationLinker link = nullptr;
  LanguageId id = LanguageId::Rust;
};

// The language of a path by its extension and file name; none when the file is not parsed.
std::optional<LanguageId> detect_language(const std::filesystem::path& path);
// GraphQL schema files: extension gql, graphql or graphqls, any ASCII case.
bool is_graphql_path(const std::filesystem::path& path);

// Every LanguageId has an entry; the table is immutable and shared by all threads.
const LanguageSpec& language_spec(LanguageId id);

Result<ParsedFile> parse_with_language(LanguageId id, std::string_view text,
                                       std::optional<std::string_view> path);
std::optional<std::string> resolve_import_with_language(const LanguageSpec& spec,
                                                        const std::filesystem::path& root,
                                                        const std::filesystem::path& importing_file,
                                                        std::string_view specifier);
std::optional<std::vector<NodeIndex>> link_relation_with_language(const LanguageSpec& spec,
                                                                  const SemanticGraph& graph,
                                                                  NodeIndex file_node,
                                                                  const RelationEnd& end,
                                                                  EdgeKind kind);

// The resolver and linker of languages that have none: always nothing.
std::optional<std::string> resolve_no_import(const std::filesystem::path& root,
                                             const std::filesystem::path& importing_file,
                                             std::string_view specifier);
std::optional<std::vector<NodeIndex>> link_nothing(const SemanticGraph& graph, NodeIndex file_node,
                                                   const RelationEnd& end, EdgeKind kind);

}  // namespace vy
