/*
 * Builds the chat requests that ask a model for file edits or for a change plan. The locale picks
 * Russian or English once per request, and that choice sets both the fixed system text and the
 * section labels of the user message. The builders append their sections in a fixed order, with
 * the context turned into JSON, and hand the result to one shared helper, so the two requests
 * differ in text and token limit but not in message order or temperature.
 */
#include "core/prompts/architect_prompts.h"

#include <algorithm>

#include "core/graph/graph_json.h"
#include "core/prompts/structured_reply.h"
#include "core/support/json.h"

namespace vy {

namespace {

// The keys and operation names are the same in the Russian text, so the reply asked for has one
// shape whatever the locale; change them in both together.
constexpr std::string_view kEditSystemEn =
    "You are the Architect agent of an IDE. Generate atomic file edits.\n"
    "Output STRICT JSON:\n"
    "{\n"
    "  \"summary\": string,\n"
    "  \"edits\": [{\"path\": string, \"operation\": \"create\" | \"update\" | \"delete\", "
    "\"contents\": string}]\n"
    "}\n"
    "For create and update, \"contents\" is required and must contain the full file content "
    "after edits.\n"
    "For delete, set \"operation\": \"delete\" and leave \"contents\" empty.\n"
    "No markdown, only JSON.";

constexpr std::string_view kEditSystemRu =
    "Ты \u2014 Architect агент IDE. Сгенерируй атомарные правки файлов.\n"
    "Выводи СТРОГО JSON:\n"
    "{\n"
    "  \"summary\": string,\n"
    "  \"edits\": [{\"path\": string, \"operation\": \"create\" | \"update\" | \"delete\", "
    "\"contents\": string}]\n"
    "}\n"
    "Для create и update поле \"contents\" обязательно и должно содержать полное содержимое "
    "файла после правок.\n"
    "Для delete укажи \"operation\": \"delete\" и оставь \"contents\" пустым.\n"
    "Не включай markdown, только JSON.";

// This text allows two reply shapes, the plan itself or an object with tool_call, so code that
// reads the reply has to tell them apart. The tools on offer are listed in the user message by
// build_plan_prompt.
constexpr std::string_view kPlanSystemEn =
    "You are the Architect agent of an IDE. Produce a change plan.\n"
    "Output STRICT JSON:\n"
    "{\n"
    "  \"summary\": string,\n"
    "  \"files\": string[],\n"
    "  \"steps\": string[],\n"
    "  \"tests\": string[]\n"
    "}\n"
    "Files must be relative paths.\n"
    "No markdown, only JSON.\n"
    "\n"
    "You have access to Git tools. You can use git status, git diff, and git commit directly as "
    "a developer.\n"
    "If you need more information, you may request a tool call by outputting STRICT JSON:\n"
    "{\n"
    "  \"tool_call\": { \"name\": string, \"args\": object }\n"
    "}\n"
    "After you receive tool_result, return the final JSON plan.";

// Only the prose is translated; the keys, tool_call and tool_result stay as in the English text.
constexpr std::string_view kPlanSystemRu =
    "Ты \u2014 Architect агент IDE. Сформируй план изменений в проекте.\n"
    "Выводи СТРОГО JSON-объект:\n"
    "{\n"
    "  \"summary\": string,\n"
    "  \"files\": string[],\n"
    "  \"steps\": string[],\n"
    "  \"tests\": string[]\n"
    "}\n"
    "Файлы должны быть относительными путями.\n"
    "Не включай markdown, только JSON.\n"
    "\n"
    "Ты имеешь доступ к инструментам Git, и можешь делать git status, git diff и git commit "
    "напрямую из чата как разработчик.\n"
    "Если тебе не хватает информации, ты можешь запросить вызов инструмента, выведя СТРОГО "
    "JSON:\n"
    "{\n"
    "  \"tool_call\": { \"name\": string, \"args\": object }\n"
    "}\n"
    "После того как получишь tool_result, верни итоговый JSON-план.";

// Nodes and edges are cut separately, each from the front, so the order in the snapshot decides
// what the model sees and the number of entries stays bounded. An empty graph still gives both
// keys with empty arrays.
std::string plan_graph_json(const GraphSnapshot& graph) {
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  const std::size_t node_count = std::min(graph.nodes.size(), kPlanGraphNodes);
  for (std::size_t i = 0; i < node_count; ++i) nodes.push_back(graph_node_to_json(graph.nodes[i]));
  nlohmann::ordered_json edges = nlohmann::ordered_json::array();
  const std::size_t edge_count = std::min(graph.edges.size(), kPlanGraphEdges);
  for (std::size_t i = 0; i < edge_count; ++i) edges.push_back(graph_edge_to_json(graph.edges[i]));
  // ordered_json writes keys in the order they are inserted, so nodes come before edges.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["nodes"] = std::move(nodes);
  object["edges"] = std::move(edges);
  return json::dump_compact(object);
}

llm::ChatRequest architect_request(std::string model, std::string_view system, std::string user,
                                   std::uint32_t max_tokens) {
  llm::ChatRequest request;
  request.model = std::move(model);
  // The system text is copied, since the message owns its string.
  request.messages.push_back({llm::MessageRole::System, std::string(system)});
  request.messages.push_back({llm::MessageRole::User, std::move(user)});
  request.temperature = kArchitectTemperature;
  request.max_tokens = max_tokens;
  return request;
}

}  // namespace

// The view points at a constant, so it stays valid for the whole run.
std::string_view edit_system_text(bool russian) {
  return russian ? kEditSystemRu : kEditSystemEn;
}

std::string_view plan_system_text(bool russian) {
  return russian ? kPlanSystemRu : kPlanSystemEn;
}

llm::ChatRequest build_edit_prompt(std::string instruction, std::string locale, std::string model,
                                   std::vector<FileContextEntry> context,
                                   std::optional<std::string> errors) {
  const bool russian = prompt_locale_is_russian(locale);
  std::string user = russian ? "Инструкция:\n" : "Instruction:\n";
  user += instruction;
  user += russian ? "\n\nТекущий контекст файлов (JSON array):\n"
                  : "\n\nCurrent file context (JSON array):\n";
  user += file_context_json(context);
  user += russian ? "\n\nОшибки/логи (может быть пусто):\n" : "\n\nErrors/logs (may be empty):\n";
  // Without errors the label stays and its section is empty, which the label itself allows for.
  user += errors.value_or(std::string());
  user += '\n';
  return architect_request(std::move(model), edit_system_text(russian), std::move(user),
                           kEditMaxTokens);
}

llm::ChatRequest build_plan_prompt(const std::string& instruction, const std::string& locale,
                                   const std::string& model, const GraphSnapshot& graph,
                                   const std::optional<std::string>& tools) {
  const bool russian = prompt_locale_is_russian(locale);
  std::string user = russian ? "Инструкция:\n" : "Instruction:\n";
  user += instruction;
  user += russian ? "\n\nКонтекст графа (JSON):\n" : "\n\nGraph context (JSON):\n";
  user += plan_graph_json(graph);
  user += russian ? "\n\nДоступные инструменты (JSON):\n" : "\n\nAvailable tools (JSON):\n";
  // A missing list becomes [] so that the section still holds JSON, as its label says; a given
  // string goes in as it is.
  user += tools.value_or("[]");
  user += '\n';
  return architect_request(model, plan_system_text(russian), std::move(user), kPlanMaxTokens);
}

}  // namespace vy
