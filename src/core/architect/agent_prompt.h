#pragma once
// The system message of a Chat request: the journal banner while a task is in progress, the
// introduction and working rules (English or Russian), a digest of the selected graph and the tool
// catalogue as JSON. Section titles and digest labels are English in both languages: the model
// reads them as structure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/graph/graph_records.h"
#include "core/mcp/tool_catalogue.h"

namespace vy {

inline constexpr std::size_t kDigestNodeLines = 96;
inline constexpr std::size_t kDigestEdgeLines = 128;

// "id=12 | Function | load_config | file=src/config.rs | symbol=load_config"
std::string format_digest_node_line(const GraphNode& node);
// The counts, then at most 96 node lines and 128 edge lines ("- none" when there are none).
std::string graph_digest(const GraphSnapshot& graph);

std::string build_agent_system_prompt(std::string_view locale, const GraphSnapshot& graph,
                                      const ToolRegistry& registry,
                                      const std::optional<std::filesystem::path>& workspace_root);

}  // namespace vy
