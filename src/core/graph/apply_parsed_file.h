#pragma once
// Putting one parsed file into the workspace graph. A file's own subgraph (its File node, Import
// nodes, imports resolved to files, symbols and same-file relations) is put in place at once; its
// cross-file links are made by the next link pass (graph_update.h), with every file of the change
// present, so that the graph never depends on the order files were applied in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/code_model/parsed_file.h"
#include "core/graph/file_links.h"
#include "core/graph/graph_index.h"
#include "core/graph/graph_languages.h"
#include "core/support/result.h"

namespace vy {

// The import targets of a file as its parse worker resolved them against the workspace's file
// list: one entry per import specifier, and the folders the resolution probed.
struct ResolvedImports {
  std::vector<std::optional<std::string>> targets;
  std::vector<LookupKey> probed_folders;
};

// The result of parsing one file, as the parse task hands it to the graph update.
struct FileParseOutcome {
  std::filesystem::path path;        // as the caller gave it (absolute)
  std::string relative_path;         // the workspace key of `path`
  std::optional<ParsedFile> parsed;  // absent when the file was skipped
  bool declares_endpoint_or_model = false;
  bool has_imports_or_references = false;
  bool indexable = true;               // false only when the path is not indexable at all
  std::optional<LanguageId> language;  // none whenever `parsed` is absent
  // Absent: the imports are resolved while applying, against the graph's files.
  std::optional<ResolvedImports> imports;
  // A hash of the text that was parsed, when the parse was asked for one (IndexOptions).
  std::optional<uint64_t> text_hash;
  // The text is the one the file was last indexed from (IndexOptions): it was not parsed, and the
  // graph holds it already.
  bool unchanged = false;
  // The file's identity when it was read; none when it was not opened.
  std::optional<FileIdentity> identity;
};

// Copied unchanged from the outcome.
struct IndexedFileFlags {
  bool declares_endpoint_or_model = false;
  bool has_imports_or_references = false;

  friend bool operator==(const IndexedFileFlags&, const IndexedFileFlags&) = default;
};

struct ApplyOptions {
  // A file new to the graph may change what other files' imports resolve to; the indexer's build
  // resolves every file against the complete file list and turns this off.
  bool announce_new_files = true;
};

// On a graph the caller holds exclusively: a non-indexable file is removed; a file without
// language or parse result keeps a bare File node; otherwise the file's previous subgraph and link
// output are replaced by its new subgraph. A symbol whose weight is unchanged keeps its node (its
// span follows it); only the names of symbols added or gone count as changed. The file's links
// wait for link_pending_changes.
IndexedFileFlags apply_file_subgraph(SemanticGraph& graph, const std::filesystem::path& root,
                                     FileParseOutcome outcome, const GraphLanguages& languages,
                                     ApplyOptions options = {});

// apply_file_subgraph and the link pass, under the index's write lock.
IndexedFileFlags apply_parsed_file(const GraphIndex& index, FileParseOutcome outcome,
                                   const GraphLanguages& languages);

// The architecture check's path: parses `text` itself and builds only the file's own subgraph (File
// node, Import nodes, symbols, same-file relations, and a file edge for each import the language's
// resolver resolves, as the index resolves it, against `files`: the files of the workspace as the
// check sees it). A file without language changes nothing; a parse error is returned before any
// change.
Status add_file_to_graph(const std::filesystem::path& root, SemanticGraph& graph,
                         const std::filesystem::path& file_path, std::string_view text,
                         const GraphLanguages& languages, const FileProbe& files);

}  // namespace vy
