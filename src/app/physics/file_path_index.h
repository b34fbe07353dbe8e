#pragma once
// The path index of the architecture map: a File node's path, with every backslash turned into a
// forward slash (nothing else changes: no case folding, no trimming, no "." or ".." resolution),
// mapped to the node's id.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/graph/graph_records.h"

namespace vy::app {

using FilePathIndex = std::unordered_map<std::string, std::uint32_t>;

// Every "\" becomes "/".
std::string normalize_path_separators(std::string_view path);

// Adds (normalised path -> id) for every File node of the list, in order; a later File node of the
// same normalised path replaces the earlier id.
void index_file_nodes(FilePathIndex& index, std::span<const GraphNode> nodes);

// The id of the File node whose normalised path equals the normalised path, or none.
std::optional<std::uint32_t> lookup_file_node(const FilePathIndex& index, std::string_view path);

}  // namespace vy::app
