#include "core/architecture/architecture_check.h"

#include <spdlog/spdlog.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/fs_context/path_components.h"
#include "core/fs_context/path_filters.h"
#include "core/fs_context/workspace_walk.h"
#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_languages.h"
#include "core/graph/graph_records.h"
#include "core/graph/semantic_graph.h"
#include "core/graph/vy_ide_config.h"
#include "core/i18n/translator.h"
#include "core/indexer/default_languages.h"
#include "core/indexer/parse_file.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace fs = std::filesystem;

namespace vy {

namespace {

// The rule vocabulary: the stored kind names, except File and Import, which never count.
std::optional<std::string_view> rule_kind_name(NodeKindTag tag) {
  if (tag == NodeKindTag::File || tag == NodeKindTag::Import) return std::nullopt;
  return node_kind_name(tag);
}

std::string key_of(const fs::path& root, const fs::path& file) {
  return slash_path_string(path_below_root(root, file));
}

// The file a change writes, as the staging writes it: "/" and "\" both separate names.
fs::path changed_file(const fs::path& root, std::string_view change_path) {
  fs::path file = root;
  for (std::string_view name : split_path_components(change_path)) file /= std::string(name);
  return file;
}

void keep_bare(const fs::path& root, SemanticGraph& graph, const fs::path& file) {
  NodeIndex node = graph.get_or_add_file_node(key_of(root, file));
  graph.remove_file_children(node);
}

// The files of the workspace as it would be after the changes, by workspace key: what the
// imports resolve against.
class ProjectFiles final : public FileProbe {
 public:
  bool is_file(std::string_view key) const override { return keys_.contains(std::string(key)); }
  void add(std::string key) { keys_.insert(std::move(key)); }
  void remove(const std::string& key) { keys_.erase(key); }

 private:
  std::unordered_set<std::string> keys_;
};

// Adds a file's text; when its parser rejects it the file stays in the graph without symbols, so
// one broken file cannot fail every check. A text over the index's size limit is not parsed, as
// the index does not parse it.
void add_file_or_keep_bare(const fs::path& root, SemanticGraph& graph, const fs::path& file,
                           std::string_view text, const GraphLanguages& languages,
                           const FileProbe& files) {
  if (text.size() > kMaxIndexedFileBytes) {
    spdlog::info("architecture check: {}: not parsed: {} bytes is over the limit of {} bytes",
                 file.string(), text.size(), kMaxIndexedFileBytes);
    keep_bare(root, graph, file);
    return;
  }
  Status added = add_file_to_graph(root, graph, file, text, languages, files);
  if (added) return;
  spdlog::warn("architecture check: {}: {}", file.string(), added.error().chain_text());
  keep_bare(root, graph, file);
}

struct FileFacts {
  std::unordered_map<NodeIndex, std::set<std::string_view>> kinds;  // File node -> kind names
  std::vector<std::pair<NodeIndex, NodeIndex>> imports;             // File -> File
};

FileFacts collect_file_facts(const GraphSnapshot& snapshot) {
  std::unordered_map<NodeIndex, NodeKindTag> tags;
  for (const GraphNode& node : snapshot.nodes) tags.emplace(node.id, node.kind.tag);
  auto is_file = [&](NodeIndex id) {
    auto it = tags.find(id);
    return it != tags.end() && it->second == NodeKindTag::File;
  };
  FileFacts facts;
  for (const GraphEdge& edge : snapshot.edges) {
    if (!is_file(edge.from)) continue;
    if (edge.kind == EdgeKind::Contains) {
      auto& set = facts.kinds[edge.from];
      if (auto it = tags.find(edge.to); it != tags.end()) {
        if (auto name = rule_kind_name(it->second)) set.insert(*name);
      }
    } else if (edge.kind == EdgeKind::Imports && is_file(edge.to)) {
      facts.imports.emplace_back(edge.from, edge.to);
    }
  }
  return facts;
}

bool any_in(const std::set<std::string_view>& kinds, const std::set<std::string_view>& names) {
  for (std::string_view kind : kinds) {
    if (names.contains(kind)) return true;
  }
  return false;
}

}  // namespace

bool is_arch_walk_skipped(const fs::path& path) {
  static constexpr std::array<std::string_view, 6> kSkipped = {".git",  "dist",   ".next",
                                                               "build", "target", "node_modules"};
  for (const auto& component : path) {
    if (is_ide_folder_name(component.native())) return true;
    for (std::string_view name : kSkipped) {
      if (component.native() == name) return true;
    }
  }
  return false;
}

Status check_architecture(const ArchitectureCheckRequest& request) {
  return check_architecture(request, default_graph_languages());
}

Status check_architecture(const ArchitectureCheckRequest& request,
                          const GraphLanguages& languages) {
  std::error_code ec;
  const fs::path root = fs::canonical(request.workspace_root, ec);
  if (ec) {
    return fail(Error("failed to canonicalize workspace root " + request.workspace_root.string(),
                      Error(ec.message())));
  }
  auto config = load_vy_ide_config(root);
  if (!config) return fail(config.error());
  if (!*config || !(*config)->architecture || (*config)->architecture->rules.empty()) return ok();
  const auto& rules = (*config)->architecture->rules;

  // The project as it would be after the changes: the files on disk, those a change writes, less
  // those a change deletes. Every file is known before any import is resolved.
  ProjectFiles files;
  std::vector<fs::path> disk_sources;
  walk_workspace_files(
      root,
      // Only the part below the root counts: a workspace kept under a folder named "build" is
      // still checked.
      [&](const fs::path& path, bool) { return is_arch_walk_skipped(path_below_root(root, path)); },
      [&](const fs::path& path) {
        // The index resolves imports against the files it indexes: so does the check.
        if (is_indexable_file(path)) files.add(key_of(root, path));
        if (languages.detect_language(path)) disk_sources.push_back(path);
      });
  std::map<std::string, const StagedChange*> changed;  // the last change of each file counts
  for (const StagedChange& change : request.changes) {
    const fs::path file = changed_file(root, change.path);
    std::string key = key_of(root, file);
    if (change.delete_file) {
      files.remove(key);
    } else if (is_indexable_file(file)) {
      files.add(key);
    }
    changed.insert_or_assign(std::move(key), &change);
  }

  SemanticGraph graph;
  for (const fs::path& path : disk_sources) {
    if (changed.contains(key_of(root, path))) continue;
    Result<std::string> bytes = read_regular_file(path, kMaxIndexedFileBytes);
    if (!bytes) {
      spdlog::info("architecture check: {}: not parsed: {}", path.string(),
                   bytes.error().chain_text());
      keep_bare(root, graph, path);
      continue;
    }
    std::string text;
    if (is_valid_utf8(*bytes)) text = std::move(*bytes);
    add_file_or_keep_bare(root, graph, path, text, languages, files);
  }
  for (const auto& [key, change] : changed) {
    if (change->delete_file) continue;
    add_file_or_keep_bare(root, graph, changed_file(root, change->path),
                          decode_utf8_lossy(change->contents), languages, files);
  }

  const FileFacts facts = collect_file_facts(graph.snapshot_graph());
  for (const auto& [name, rule] : rules) {
    if (rule.from.empty() || rule.cannot_depend_on.empty()) continue;
    const std::set<std::string_view> from(rule.from.begin(), rule.from.end());
    const std::set<std::string_view> forbidden(rule.cannot_depend_on.begin(),
                                               rule.cannot_depend_on.end());
    for (const auto& [importer, imported] : facts.imports) {
      auto a = facts.kinds.find(importer);
      auto b = facts.kinds.find(imported);
      if (a == facts.kinds.end() || b == facts.kinds.end()) continue;
      if (any_in(a->second, from) && any_in(b->second, forbidden)) {
        return fail(architecture_violation_message(request.locale, name));
      }
    }
  }
  return ok();
}

}  // namespace vy
