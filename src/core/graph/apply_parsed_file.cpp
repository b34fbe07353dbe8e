#include "core/graph/apply_parsed_file.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "core/graph/cross_file_linking.h"
#include "core/graph/graph_update.h"
#include "core/graph/previous_subgraph.h"

namespace vy {

namespace {

IndexedFileFlags flags_of(const FileParseOutcome& outcome) {
  return IndexedFileFlags{outcome.declares_endpoint_or_model, outcome.has_imports_or_references};
}

// Where a file's parsed symbols went.
struct PlacedSymbols {
  std::vector<NodeIndex> nodes;  // in parse order
  std::vector<uint64_t> keys;    // their named_node_keys, unless `same_nodes`
  bool same_nodes = false;       // the previous nodes, in their order
  // The previous nodes taken again kept their order: those left over went, new ones got their
  // Contains edges in their place among the others, and only the relations are to be compared.
  bool spliced = false;
};

// A symbol takes the previous node of equal weight when there is one (its span follows it). When
// the previous nodes taken again keep their order (declarations added or removed), those left over
// go with their edges and new ones get their Contains edges in their place among the others.
// Otherwise, or with `rebuilt` set, the file's own edges are rebuilt (and `rebuilt` set): nodes
// left over go (their slots go to the new ones), and the Contains edges are made in parse order.
// The names of new and left-over nodes are changed names.
PlacedSymbols place_symbols(SemanticGraph& graph, NodeIndex file_node, ParsedFile& parsed,
                            PreviousSymbols& previous, bool& rebuilt) {
  PlacedSymbols placed;
  std::vector<NodeIndex>& nodes = placed.nodes;
  const size_t count = parsed.symbols.size();
  placed.same_nodes = previous.claim_in_order(graph, parsed.symbols);
  bool all_kept = true;
  if (placed.same_nodes) {
    nodes = previous.contained();
  } else {
    nodes.reserve(count);
    placed.keys.reserve(count);
    for (const ParsedSymbol& symbol : parsed.symbols) {
      placed.keys.push_back(named_node_key(symbol.kind.tag, symbol.kind.text));
      std::optional<NodeIndex> kept = previous.claim(graph, symbol.kind, placed.keys.back());
      nodes.push_back(kept.value_or(kNoIndex));
      all_kept = all_kept && kept;
    }
  }
  if (!rebuilt && !placed.same_nodes) {
    // The kept nodes, in parse order, are a subsequence of the previous ones in theirs.
    const std::vector<NodeIndex>& made = previous.contained();
    size_t k = 0;
    placed.spliced = std::all_of(nodes.begin(), nodes.end(), [&](NodeIndex node) {
      if (node == kNoIndex) return true;
      while (k < made.size() && made[k] != node) ++k;
      return k++ < made.size();
    });
  }
  if (placed.spliced) {
    previous.remove_unclaimed(graph);
    // From the last symbol back, each Contains edge goes right after the next symbol's (the newest
    // edge comes first), as a fresh apply in parse order leaves them.
    EdgeIndex after = kNoIndex;
    size_t kept = previous.contained().size();
    for (size_t i = count; i-- > 0;) {
      ParsedSymbol& symbol = parsed.symbols[i];
      if (nodes[i] != kNoIndex) {
        graph.set_span(nodes[i], symbol.span);
        after = previous.contains_edge(--kept);
        continue;
      }
      note_symbol_changed(graph.links(), file_node, symbol.kind);
      nodes[i] = graph.add_node(std::move(symbol.kind));
      graph.set_span(nodes[i], symbol.span);
      after = graph.add_graph_edge_after(file_node, nodes[i], EdgeKind::Contains, after);
      previous.adopt_edge(after);
    }
    return placed;
  }
  rebuilt = rebuilt || !all_kept || !previous.all_claimed();
  if (rebuilt) previous.detach(graph);
  for (size_t i = 0; i < count; ++i) {
    ParsedSymbol& symbol = parsed.symbols[i];
    if (nodes[i] != kNoIndex) {
      graph.set_span(nodes[i], symbol.span);
      if (rebuilt) graph.add_graph_edge(file_node, nodes[i], EdgeKind::Contains);
    } else {
      note_symbol_changed(graph.links(), file_node, symbol.kind);
      nodes[i] = graph.add_symbol_node(file_node, std::move(symbol.kind), symbol.span);
    }
  }
  return placed;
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

}  // namespace

IndexedFileFlags apply_file_subgraph(SemanticGraph& graph, const std::filesystem::path& root,
                                     FileParseOutcome outcome, const GraphLanguages& languages,
                                     ApplyOptions options) {
  IndexedFileFlags flags = flags_of(outcome);
  const std::string& key = outcome.relative_path;
  if (!outcome.indexable) {
    remove_file_and_links(graph, key);
    return flags;
  }
  const bool is_new = !graph.file_node(key);
  NodeIndex file_node = graph.get_or_add_file_node(key);
  if (is_new && options.announce_new_files) note_file_added(graph, key);
  LinkState& state = graph.links();
  FileLinks& links = state.at(file_node);
  clear_file_links(graph, file_node, links);
  state.dirty.insert(file_node);
  ParsedFile* parsed = outcome.language && outcome.parsed ? &*outcome.parsed : nullptr;

  // Imports resolved against the graph's files stay resolved while the specifiers are the same:
  // whenever a file a resolution probed for comes or goes, the link pass resolves them again.
  PreviousSymbols previous_symbols(graph, file_node, &links.named);
  const bool keep_imports = parsed != nullptr && !outcome.imports && links.language &&
                            previous_symbols.same_import_specifiers(graph, parsed->imports);
  if (!keep_imports) {
    // New imports are the newest edges of the file, so its symbols' edges are made again after
    // them, in the order a first apply makes them (symbols' edges are the head of the list).
    previous_symbols.detach_edges(graph);
    state.unregister_import_probes(file_node, links);
    remove_imports(graph, file_node);
  }
  links.language.reset();
  links.relations.clear();
  links.endpoints.clear();
  links.summary.reset();
  if (parsed == nullptr) {
    links.named.clear();
    previous_symbols.detach(graph);
    return flags;
  }
  const LanguageId language = *outcome.language;
  const LanguageTraits traits = languages.traits(language);
  links.language = language;

  if (!keep_imports) {
    std::vector<LookupKey> probed;
    for (size_t i = 0; i < parsed->imports.size(); ++i) {
      const std::string& specifier = parsed->imports[i];
      std::optional<std::string> target;
      if (outcome.imports) {
        if (i < outcome.imports->targets.size()) target = outcome.imports->targets[i];
      } else {
        GraphFileProbe probe(graph, probed);
        target = languages.resolve_import(language, root, outcome.path, specifier, probe);
      }
      if (target) {
        NodeIndex target_node = graph.get_or_add_file_node(std::move(*target));
        graph.add_graph_edge(file_node, target_node, EdgeKind::Imports);
      }
      NodeIndex import_node = graph.add_node(NodeKind::import(specifier));
      graph.add_graph_edge(file_node, import_node, EdgeKind::Imports);
    }
    if (outcome.imports) probed = std::move(outcome.imports->probed_folders);
    state.register_import_probes(file_node, links, std::move(probed));
  }

  bool rebuilt = !keep_imports;
  const PlacedSymbols placed = place_symbols(graph, file_node, *parsed, previous_symbols, rebuilt);
  const std::vector<NodeIndex>& nodes = placed.nodes;
  LocalSymbolMap symbols(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ParsedSymbol& symbol = parsed->symbols[i];
    symbols.insert(symbol.name, symbol.category, nodes[i]);
  }

  // Ends in other files are linked by the link pass. An end that can never link is dropped now: a
  // relation of another kind, a language without cross-file links, or a function or component end
  // of a file without imports.
  const bool has_specifiers = !parsed->imports.empty();
  auto can_link = [&](SymbolCategory category) {
    return category == SymbolCategory::Endpoint || category == SymbolCategory::Type ||
           has_specifiers;
  };
  std::vector<EdgeEnds> local;
  for (ParsedRelation& relation : parsed->relations) {
    auto source = symbols.find(relation.source_name, relation.source_category);
    auto target = symbols.find(relation.target_name, relation.target_category);
    if (source && target) {
      local.push_back(EdgeEnds{*source, *target, relation.kind});
      continue;
    }
    if (relation.kind != EdgeKind::References || !traits.links_across_files) continue;
    if ((!source && !can_link(relation.source_category)) ||
        (!target && !can_link(relation.target_category))) {
      continue;
    }
    auto end = [](std::optional<NodeIndex> local, std::string& name, SymbolCategory category) {
      return local ? LinkEnd{*local, {}, category} : LinkEnd{kNoIndex, std::move(name), category};
    };
    links.relations.push_back({end(source, relation.source_name, relation.source_category),
                               end(target, relation.target_name, relation.target_category),
                               relation.kind});
  }
  // A save that changed no declaration and no same-file relation leaves the file's edges as
  // they are.
  if (!rebuilt && !(placed.spliced ? previous_symbols.same_relations(local)
                                   : previous_symbols.same_edges(nodes, local))) {
    previous_symbols.detach(graph);
    for (NodeIndex node : nodes) graph.add_graph_edge(file_node, node, EdgeKind::Contains);
    rebuilt = true;
  }
  if (rebuilt) {
    for (const EdgeEnds& edge : local) graph.add_graph_edge(edge.from, edge.to, edge.kind);
  }
  for (NodeIndex node : symbols.values()) {
    if (graph.node(node)->tag == NodeKindTag::ApiEndpoint) links.endpoints.push_back(node);
  }
  // The file's Contains edges are now those to `nodes`; the same nodes keep their names.
  if (!placed.same_nodes) {
    // By key, and then in parse order, which is the order the nodes now have: sorted with the
    // symbols' positions, which then give way to their nodes.
    links.named.clear();
    for (size_t i = 0; i < nodes.size(); ++i)
      links.named.emplace_back(placed.keys[i], static_cast<NodeIndex>(i));
    std::sort(links.named.begin(), links.named.end());
    for (auto& [key, node] : links.named) node = nodes[node];
  }
  if (traits.module_summary && parsed->module_summary)
    links.summary = std::make_unique<ModuleSummary>(std::move(*parsed->module_summary));
  return flags;
}

IndexedFileFlags apply_parsed_file(const GraphIndex& index, FileParseOutcome outcome,
                                   const GraphLanguages& languages) {
  auto graph = index.graph->write();
  IndexedFileFlags flags = apply_file_subgraph(*graph, index.root, std::move(outcome), languages);
  link_pending_changes(*graph, index.root, languages);
  return flags;
}

Status add_file_to_graph(const std::filesystem::path& root, SemanticGraph& graph,
                         const std::filesystem::path& file_path, std::string_view text,
                         const GraphLanguages& languages, const FileProbe& files) {
  auto language = languages.detect_language(file_path);
  if (!language) return ok();
  std::filesystem::path relative = strip_root(file_path, root);
  std::string key = slash_key(relative);
  auto parsed = languages.parse(*language, text, key);
  if (!parsed) return fail(parsed.error());

  NodeIndex file_node = graph.get_or_add_file_node(key);
  graph.remove_file_children(file_node);
  for (const std::string& specifier : parsed->imports) {
    NodeIndex import_node = graph.add_node(NodeKind::import(specifier));
    graph.add_graph_edge(file_node, import_node, EdgeKind::Imports);
    if (auto target = languages.resolve_import(*language, root, file_path, specifier, files)) {
      NodeIndex target_node = graph.get_or_add_file_node(std::move(*target));
      graph.add_graph_edge(file_node, target_node, EdgeKind::Imports);
    }
  }

  LocalSymbolMap symbols(parsed->symbols.size());
  for (const ParsedSymbol& symbol : parsed->symbols) {
    symbols.insert(symbol.name, symbol.category,
                   graph.add_symbol_node(file_node, symbol.kind, symbol.span));
  }
  for (const ParsedRelation& relation : parsed->relations) {
    auto source = symbols.find(relation.source_name, relation.source_category);
    auto target = symbols.find(relation.target_name, relation.target_category);
    if (source && target) graph.add_graph_edge(*source, *target, relation.kind);
  }
  return ok();
}

}  // namespace vy
