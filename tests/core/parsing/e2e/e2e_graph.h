#pragma once
// The pieces both end-to-end tests share: the fixture, the indexer-ordered walk, the parse outcome
// of one file through the registry, and readable names for nodes and edges of a snapshot.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_languages.h"
#include "core/graph/graph_records.h"
#include "core/parsing/registry.h"
#include "support/test_dirs.h"

namespace vy::e2e {

namespace fs = std::filesystem;

inline fs::path fixture_dir() {
  return fs::path(VY_SOURCE_DIR) / "tests/core/parsing/e2e/fixture";
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string workspace_key(const fs::path& root, const fs::path& path) {
  return path.lexically_relative(root).generic_string();
}

inline size_t slash_count(const std::string& key) {
  return std::ranges::count(key, '/');
}

inline bool is_schema_key(const std::string& key) {
  auto language = detect_language(key);
  return language && language_spec(*language).schema;
}

// The indexer's order: schema files first, then fewer folders, then bytewise. Cross-file links
// only reach what is already in the graph, so the order decides which links exist.
inline bool indexing_order(const std::string& a, const std::string& b) {
  bool schema_a = is_schema_key(a), schema_b = is_schema_key(b);
  if (schema_a != schema_b) return schema_a;
  if (slash_count(a) != slash_count(b)) return slash_count(a) < slash_count(b);
  return a < b;
}

// Every regular file below the root, as workspace keys in indexing order.
inline std::vector<std::string> walk(const fs::path& root) {
  std::vector<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) keys.push_back(workspace_key(root, entry.path()));
  }
  std::ranges::sort(keys, indexing_order);
  return keys;
}

// What the parse task hands the graph for one file: detected, read and parsed through the
// registry; a file without a language keeps a bare File node.
inline FileParseOutcome parse_outcome(const fs::path& root, const std::string& key) {
  FileParseOutcome outcome;
  outcome.path = root / key;
  outcome.relative_path = key;
  auto language = detect_language(key);
  if (!language) return outcome;
  std::string text = read_text(outcome.path);
  auto parsed = parse_with_language(*language, text, key);
  EXPECT_TRUE(parsed.has_value()) << key << ": "
                                  << (parsed ? std::string() : parsed.error().message());
  if (!parsed) return outcome;
  outcome.declares_endpoint_or_model = std::ranges::any_of(parsed->symbols, [](const auto& s) {
    return s.kind.tag == NodeKindTag::ApiEndpoint || s.kind.tag == NodeKindTag::DbModel;
  });
  outcome.has_imports_or_references = !parsed->imports.empty() || !parsed->relations.empty();
  outcome.language = language;
  outcome.parsed = std::move(*parsed);
  return outcome;
}

// Name of a node as the assertions spell it: the endpoint key for endpoints, else the kind's text.
inline std::string node_name(const NodeKind& kind) {
  if (kind.tag == NodeKindTag::ApiEndpoint && kind.method())
    return *kind.method() + " " + kind.text;
  return kind.text;
}

inline std::string describe(const GraphNode& node) {
  return std::string(node_kind_name(node.kind.tag)) + " `" + node_name(node.kind) + "` in " +
         node.meta.file_path.value_or("?");
}

// Every edge of the snapshot as "Kind: <from> -> <to>", sorted: comparable across graphs whose
// node indices differ.
inline std::vector<std::string> described_edges(const GraphSnapshot& snapshot) {
  std::vector<std::string> out;
  auto find = [&](NodeIndex id) -> const GraphNode& {
    return *std::ranges::find(snapshot.nodes, id, &GraphNode::id);
  };
  for (const GraphEdge& edge : snapshot.edges) {
    out.push_back(std::string(edge_kind_name(edge.kind)) + ": " + describe(find(edge.from)) +
                  " -> " + describe(find(edge.to)));
  }
  std::ranges::sort(out);
  return out;
}

}  // namespace vy::e2e
