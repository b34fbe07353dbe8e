#pragma once
// What the graph needs of the language parsers, behind an interface so that tests (and tools) can
// put a small registry of their own in place of the real one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph/model.h"
#include "core/parsing/parsed_file.h"
#include "core/parsing/registry.h"
#include "core/parsing/ts_module_summary.h"
#include "core/support/result.h"

namespace vy {

class SemanticGraph;

class GraphLanguages {
 public:
  virtual ~GraphLanguages() = default;

  virtual std::optional<LanguageId> detect_language(const std::filesystem::path& path) const = 0;
  // The language's parse operation, given the file's text and its workspace-relative key.
  virtual Result<ParsedFile> parse(LanguageId language, std::string_view text,
                                   std::string_view relative_path) const = 0;
  // The language's import resolver: a workspace key ("/" separators) or none.
  virtual std::optional<std::string> resolve_import(LanguageId language,
                                                    const std::filesystem::path& root,
                                                    const std::filesystem::path& importing_file,
                                                    std::string_view specifier) const = 0;
  // The language's relation linker: a non-empty ascending node list or none.
  virtual std::optional<std::vector<NodeIndex>> link(LanguageId language,
                                                     const SemanticGraph& graph,
                                                     NodeIndex file_node, const RelationEnd& end,
                                                     EdgeKind kind) const = 0;
  // The module summary of a TypeScript (or, with `tsx`, TSX) text.
  virtual Result<TsModuleSummary> parse_typescript_imports(std::string_view text,
                                                           bool tsx) const = 0;
};

// The real language registry of the parsing module.
const GraphLanguages& default_graph_languages();

// Proto, GraphQl and OpenApi: the schema languages of endpoint linking.
bool is_schema_language(LanguageId language);

}  // namespace vy
