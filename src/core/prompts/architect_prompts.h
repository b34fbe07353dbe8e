#pragma once
// The two requests of the Architect agent that ask for a structured JSON answer: whole-file edits
// (the Edit request and the cycle's repairs) and a change plan (which may first ask for tool
// calls). Each is a system message fixing the answer format and a user message of labelled
// sections, in English or Russian by prompt_locale_is_russian.

#include <optional>
#include <string>
#include <vector>

#include "core/fs_context/context_files.h"
#include "core/graph/graph_records.h"
#include "core/llm/chat_records.h"

namespace vy {

inline constexpr float kArchitectTemperature = 0.2F;
inline constexpr std::uint32_t kEditMaxTokens = 8000;
inline constexpr std::uint32_t kPlanMaxTokens = 4000;
// The plan prompt's share of the graph.
inline constexpr std::size_t kPlanGraphNodes = 300;
inline constexpr std::size_t kPlanGraphEdges = 600;

std::string_view edit_system_text(bool russian);
std::string_view plan_system_text(bool russian);

llm::ChatRequest build_edit_prompt(std::string instruction, std::string locale, std::string model,
                                   std::vector<FileContextEntry> context,
                                   std::optional<std::string> errors);

llm::ChatRequest build_plan_prompt(const std::string& instruction, const std::string& locale,
                                   const std::string& model, const GraphSnapshot& graph,
                                   const std::optional<std::string>& tools);

}  // namespace vy
