/*
 * Assembles the tool list from groups made elsewhere, then indexes it by name for lookup. The
 * order of the append calls is the catalogue order, and the flags only decide whether a group is
 * added, never where it stands. The registry loses that order, so listing from it sorts instead.
 */
#include "core/mcp/tool_catalogue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/mcp/tool_definitions.h"

namespace vy {

namespace {

void append(std::vector<ToolDefinition>& list, std::vector<ToolDefinition> tools) {
  list.insert(list.end(), std::make_move_iterator(tools.begin()),
              std::make_move_iterator(tools.end()));
}

}  // namespace

std::vector<ToolDefinition> build_tool_catalogue(ToolCatalogueFlags flags) {
  std::vector<ToolDefinition> list;
  if (flags.allow_commands) append(list, command_tools());
  append(list, file_tools());
  append(list, graph_tools());
  append(list, workspace_task_tools());
  append(list, live_tools());
  append(list, task_journal_tools());
  if (flags.allow_write) append(list, write_file_tools());
  append(list, git_tools());
  if (flags.allow_lsp_edits) append(list, lsp_edit_tools());
  return list;
}

ToolRegistry build_tool_registry(ToolCatalogueFlags flags) {
  ToolRegistry registry;
  for (ToolDefinition& definition : build_tool_catalogue(flags)) {
    // Copied out before the definition is moved into the map, as the key needs a string of its
    // own.
    std::string name = definition.name;
    // Should two definitions share a name, the later one in catalogue order wins.
    registry.insert_or_assign(std::move(name), std::move(definition));
  }
  return registry;
}

const ToolDefinition* lookup_tool_definition(const ToolRegistry& registry, std::string_view name) {
  const auto found = registry.find(std::string(name));
  // Points into the registry, so it is valid only while that entry exists.
  return found == registry.end() ? nullptr : &found->second;
}

std::vector<ToolDefinition> sorted_tool_definitions(const ToolRegistry& registry) {
  std::vector<ToolDefinition> definitions;
  definitions.reserve(registry.size());
  for (const auto& [name, definition] : registry) definitions.push_back(definition);
  // std::string compares as unsigned bytes (char_traits<char>), a prefix first.
  std::ranges::sort(definitions, {}, &ToolDefinition::name);
  return definitions;
}

}  // namespace vy
