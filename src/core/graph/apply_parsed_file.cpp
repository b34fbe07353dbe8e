#include "core/graph/apply_parsed_file.h"

#include <system_error>

#include "core/graph/cross_file_linking.h"

namespace vy {

namespace {

IndexedFileFlags flags_of(const FileParseOutcome& outcome) {
  return IndexedFileFlags{outcome.declares_endpoint_or_model, outcome.has_imports_or_references};
}

// Symbols under the File node, keyed for the relation step.
LocalSymbolMap add_symbols(SemanticGraph& graph, NodeIndex file_node, const ParsedFile& parsed) {
  LocalSymbolMap symbols;
  for (const ParsedSymbol& symbol : parsed.symbols) {
    NodeIndex node = graph.add_symbol_node(file_node, symbol.kind, symbol.span);
    symbols.insert(symbol.name, symbol.category, node);
  }
  return symbols;
}

// "a/./b/../c" -> "a/c". None when ".." would climb above the start, or the path is absolute.
std::optional<std::filesystem::path> normalized_relative(const std::filesystem::path& path) {
  if (path.has_root_path()) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& component : path) {
    std::string part = component.string();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::filesystem::path out;
  for (const std::string& part : parts) out /= part;
  return out;
}

// The components joined with "/"; "." components disappear, ".." stays. An absolute path keeps its
// leading "/".
std::string slash_key(const std::filesystem::path& path) {
  std::string key;
  for (const auto& component : path) {
    std::string part = component.string();
    if (part.empty() || part == ".") continue;
    if (part == "/") {
      // Not `key = "/"`: GCC 12 reports a false -Wrestrict on assigning a literal here.
      key.clear();
      key.push_back('/');
      continue;
    }
    if (!key.empty() && key.back() != '/') key += '/';
    key += part;
  }
  return key;
}

// The path below `root`, compared component by component; the whole path when it is not below it.
std::filesystem::path strip_root(const std::filesystem::path& path,
                                 const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return path;
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

bool is_existing_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool has_extension(const std::filesystem::path& candidate) {
  std::string name = candidate.filename().string();
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0;
}

// The file a relative TypeScript specifier names, as a normalised workspace key, or none. Targets
// never leave the workspace.
std::optional<std::string> relative_ts_target(const std::filesystem::path& root,
                                              const std::filesystem::path& relative_file,
                                              std::string_view specifier) {
  auto candidate = normalized_relative(relative_file.parent_path() / std::string(specifier));
  if (!candidate || candidate->empty()) return std::nullopt;
  std::vector<std::filesystem::path> tries;
  if (has_extension(*candidate)) {
    tries.push_back(*candidate);
  } else {
    std::string base = candidate->string();
    tries = {base + ".ts", base + ".tsx", *candidate / "index.ts", *candidate / "index.tsx"};
  }
  std::error_code ec;
  std::filesystem::path canonical_root = std::filesystem::canonical(root, ec);
  for (const auto& target : tries) {
    std::filesystem::path full = root / target;
    if (!is_existing_regular_file(full)) continue;
    // A link inside the workspace that points out of it does not count.
    if (!ec) {
      std::error_code target_ec;
      std::filesystem::path real = std::filesystem::canonical(full, target_ec);
      if (target_ec) continue;
      auto rel = real.lexically_relative(canonical_root);
      if (rel.empty() || *rel.begin() == "..") continue;
    }
    return slash_key(target);
  }
  return std::nullopt;
}

}  // namespace

Result<IndexedFileFlags> apply_parsed_file_to_graph(SemanticGraph& graph,
                                                    const std::filesystem::path& root,
                                                    const FileParseOutcome& outcome,
                                                    const GraphLanguages& languages) {
  IndexedFileFlags flags = flags_of(outcome);
  if (!outcome.indexable) {
    graph.remove_file_from_graph(outcome.relative_path);
    return flags;
  }
  NodeIndex file_node = graph.get_or_add_file_node(outcome.relative_path);
  graph.remove_file_children(file_node);
  if (!outcome.language || !outcome.parsed) return flags;
  const LanguageId language = *outcome.language;
  const ParsedFile& parsed = outcome.parsed->parsed_file;

  for (const std::string& specifier : parsed.imports) {
    if (auto target = languages.resolve_import(language, root, outcome.path, specifier)) {
      NodeIndex target_node = graph.get_or_add_file_node(std::move(*target));
      graph.add_graph_edge(file_node, target_node, EdgeKind::Imports);
    }
    NodeIndex import_node = graph.add_node(NodeKind::import(specifier));
    graph.add_graph_edge(file_node, import_node, EdgeKind::Imports);
  }

  LocalSymbolMap symbols = add_symbols(graph, file_node, parsed);

  auto resolve_end = [&](const std::string& name, SymbolCategory category,
                         EdgeKind kind) -> std::optional<std::vector<NodeIndex>> {
    if (auto local = symbols.find(name, category)) return std::vector<NodeIndex>{*local};
    return languages.link(language, graph, file_node, RelationEnd{name, category}, kind);
  };
  for (const ParsedRelation& relation : parsed.relations) {
    auto sources = resolve_end(relation.source_name, relation.source_category, relation.kind);
    if (!sources) continue;
    auto targets = resolve_end(relation.target_name, relation.target_category, relation.kind);
    if (!targets) continue;
    for (NodeIndex source : *sources) {
      for (NodeIndex target : *targets) graph.add_graph_edge(source, target, relation.kind);
    }
  }

  const Result<TsModuleSummary>* own_summary =
      outcome.module_summary ? &*outcome.module_summary : nullptr;
  auto mounted = link_mounted_routes(graph, root, outcome.path, language, outcome.parsed->text,
                                     file_node, languages, own_summary);
  if (!mounted) return fail(mounted.error());
  link_api_endpoints(graph, language, symbols, *mounted, languages);
  return flags;
}

Result<IndexedFileFlags> apply_parsed_file(const GraphIndex& index, const FileParseOutcome& outcome,
                                           const GraphLanguages& languages) {
  auto graph = index.graph->write();
  return apply_parsed_file_to_graph(*graph, index.root, outcome, languages);
}

Status add_file_to_graph(const std::filesystem::path& root, SemanticGraph& graph,
                         const std::filesystem::path& file_path, std::string_view text,
                         const GraphLanguages& languages) {
  auto language = languages.detect_language(file_path);
  if (!language) return ok();
  std::filesystem::path relative = strip_root(file_path, root);
  std::string key = slash_key(relative);
  auto parsed = languages.parse(*language, text, key);
  if (!parsed) return fail(parsed.error());

  NodeIndex file_node = graph.get_or_add_file_node(key);
  graph.remove_file_children(file_node);
  bool typescript = *language == LanguageId::TypeScript || *language == LanguageId::Tsx;
  for (const std::string& specifier : parsed->imports) {
    NodeIndex import_node = graph.add_node(NodeKind::import(specifier));
    graph.add_graph_edge(file_node, import_node, EdgeKind::Imports);
    if (!typescript || !specifier.starts_with('.')) continue;
    if (auto target = relative_ts_target(root, relative, specifier)) {
      NodeIndex target_node = graph.get_or_add_file_node(std::move(*target));
      graph.add_graph_edge(file_node, target_node, EdgeKind::Imports);
    }
  }

  LocalSymbolMap symbols = add_symbols(graph, file_node, *parsed);
  for (const ParsedRelation& relation : parsed->relations) {
    auto source = symbols.find(relation.source_name, relation.source_category);
    auto target = symbols.find(relation.target_name, relation.target_category);
    if (source && target) graph.add_graph_edge(*source, *target, relation.kind);
  }
  return ok();
}

}  // namespace vy
