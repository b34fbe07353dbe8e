#pragma once
// Putting one parsed file into the workspace graph: its File node, Import nodes, symbols and
// relations, imports resolved to files and relation ends linked across files through the language
// registry, endpoints of routers mounted in TypeScript/TSX files, and equal endpoints of code and
// schema files joined.

#include <filesystem>
#include <optional>
#include <string>

#include "core/graph/graph_index.h"
#include "core/graph/graph_languages.h"
#include "core/parsing/parsed_file.h"
#include "core/support/result.h"

namespace vy {

struct ParsedText {
  std::string text;        // the file's whole content
  ParsedFile parsed_file;  // what the language's parser returned for it
};

// The result of parsing one file, as the parse task hands it to the graph update.
struct FileParseOutcome {
  std::filesystem::path path;        // as the caller gave it (absolute)
  std::string relative_path;         // the workspace key of `path`
  std::optional<ParsedText> parsed;  // absent when the file was skipped
  bool declares_endpoint_or_model = false;
  bool has_imports_or_references = false;
  bool indexable = true;               // false only when the path is not indexable at all
  std::optional<LanguageId> language;  // none whenever `parsed` is absent
  // TypeScript/TSX only: the text's module summary as the parse task computed it (off the graph
  // lock); absent: computed while applying.
  std::optional<Result<TsModuleSummary>> module_summary;
};

// Copied unchanged from the outcome.
struct IndexedFileFlags {
  bool declares_endpoint_or_model = false;
  bool has_imports_or_references = false;

  friend bool operator==(const IndexedFileFlags&, const IndexedFileFlags&) = default;
};

// Takes the write lock for the whole change. A non-indexable file is removed; a file without
// language or parse result keeps a bare File node; otherwise the file's previous children are
// replaced. The only error is the module-summary error of the file's own text: the nodes added
// before it stay and endpoint linking is skipped for that file.
Result<IndexedFileFlags> apply_parsed_file(
    const GraphIndex& index, const FileParseOutcome& outcome,
    const GraphLanguages& languages = default_graph_languages());

// The same on a graph the caller already holds exclusively (under the write lock, or privately).
Result<IndexedFileFlags> apply_parsed_file_to_graph(SemanticGraph& graph,
                                                    const std::filesystem::path& root,
                                                    const FileParseOutcome& outcome,
                                                    const GraphLanguages& languages);

// The architecture check's path: parses `text` itself and builds only the file's own subgraph (File
// node, Import nodes, symbols, same-file relations, and for TypeScript/TSX a file edge for relative
// specifiers). Import targets are normalised ("a/../b" becomes "b") and never leave the workspace.
// A file without language changes nothing; a parse error is returned before any change.
Status add_file_to_graph(const std::filesystem::path& root, SemanticGraph& graph,
                         const std::filesystem::path& file_path, std::string_view text,
                         const GraphLanguages& languages = default_graph_languages());

}  // namespace vy
