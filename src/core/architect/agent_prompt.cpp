/*
 * Assembles the system message that tells the model how to work, what the project graph looks like
 * and which tools it has. The parts are appended in a fixed order: journal banner, introduction,
 * rules, answer format, graph digest, tool catalogue. The locale selects one of two constant text
 * sets, and the registry decides which rule about changing files is used. The digest is cut to
 * fixed line limits, which bounds how many lines a large graph adds to the prompt.
 */
#include "core/architect/agent_prompt.h"

#include <algorithm>
#include <array>

#include "core/mcp/tool_specs.h"
#include "core/mcp/tools/task_journal.h"
#include "core/prompts/structured_reply.h"

namespace vy {

namespace {

// One language's lines, grouped by where they go in the prompt. The array sizes are shared by both
// languages: an extra line fails to compile, but a forgotten one becomes an empty view and leaves
// a blank line in the prompt.
struct Texts {
  std::array<std::string_view, 7> introduction;
  std::array<std::string_view, 3> first_rules;
  // Alternative to write_rules: a prompt holds one or the other, because this one says changes are
  // only proposed and the other says they are really written.
  std::string_view proposal_rule;
  std::array<std::string_view, 2> write_rules;
  std::array<std::string_view, 3> last_rules;
  std::string_view final_answer;
};

constexpr Texts kEnglish{
    {"You are a production-grade AI IDE assistant.",
     "Work effectively with any project, stack, and scale.",
     "Use the project graph as a semantic map, not as the only source of truth.",
     "If the current context is insufficient, call tools and inspect only the relevant parts of "
     "the workspace.",
     "Be token-efficient: avoid reading whole trees or files unless necessary; prefer targeted "
     "search and excerpts.",
     "Always ground your answer in the latest tool_result and never pretend you know a file you "
     "did not inspect.",
     "Follow the IDE execution protocol:"},
    {"- Gather evidence first: read/search/symbols/diagnostics/references before concluding.",
     "- Never invent APIs, files, symbols, errors, or behavior that tools did not confirm.",
     "- Do not use hacks, temporary workarounds, mock implementations, fake data, or silent "
     "fallbacks instead of real fixes."},
    "- For project changes in this mode, gather evidence with tools first, then prepare a "
    "proposal/diff for later review/apply. Do not claim the changes were already written.",
    {"- When the task requires project changes, use write_file to actually create or update "
     "files; the tool creates missing parent directories.",
     "- Never claim a file was created or updated until write_file returned a successful "
     "tool_result."},
    {"- Prefer get_workspace_tasks/run_workspace_task for validation and execution; use generic "
     "commands only when they are explicitly known and non-interactive.",
     "- Before semantic fixes, inspect diagnostics, references, hover, or code actions whenever "
     "applicable.",
     "- If context is still insufficient, state exactly what is missing instead of guessing."},
    "Write the final answer in plain text, not JSON. JSON is allowed only for tool_call.",
};

// Tool names such as write_file and the words tool_result and tool_call stay in their exact form,
// because the model has to match them with the catalogue and the conversation.
constexpr Texts kRussian{
    {"Ты \u2014 production-grade AI IDE ассистент.",
     "Работай с любым проектом, стеком и масштабом.",
     "Используй граф проекта как semantic map, но не как единственный источник истины.",
     "Если для уверенного ответа не хватает данных, вызывай инструменты и дочитывай только "
     "релевантные части проекта.",
     "Экономь токены: не запрашивай дерево или файлы целиком без необходимости, читай фрагменты "
     "и уточняй поиск.",
     "Всегда опирайся на самые свежие tool_result и не делай вид, что знаешь файл, который не "
     "читал.",
     "Следуй execution protocol IDE:"},
    {"- Сначала собери доказательства: read/search/symbols/diagnostics/references, потом делай "
     "выводы.",
     "- Не придумывай API, файлы, символы, ошибки и поведение, если их не подтвердил "
     "инструментами.",
     "- Не предлагай костыли, временные обходы, mock-реализации, fake data и silent fallback "
     "вместо реального исправления."},
    "- Для задач с изменением проекта в этом режиме сначала собери факты инструментами, затем "
    "подготовь proposal/diff для последующего review/apply. Не утверждай, что изменения уже "
    "записаны.",
    {"- Если задача требует изменить проект, используй write_file для реального создания или "
     "обновления файлов; этот tool сам создаёт недостающие папки.",
     "- Никогда не утверждай, что файл создан или изменён, пока write_file не вернул успешный "
     "tool_result."},
    {"- Для проверки и запуска предпочитай get_workspace_tasks/run_workspace_task; generic "
     "команды используй только когда они точно известны и неинтерактивны.",
     "- Перед семантическим исправлением по возможности сначала смотри diagnostics, references, "
     "hover или code actions.",
     "- Если данных всё ещё недостаточно, прямо скажи, чего именно не хватает, вместо догадок."},
    "Финальный ответ пользователю пиши обычным текстом, без JSON. JSON допустим только для "
    "tool_call.",
};

// Indexed by the numeric value of the edge kind, so the order must follow the enum and a new kind
// needs its name here. A value of 7 or more would read past the end.
constexpr std::array<std::string_view, 7> kEdgeKindNames = {
    "Contains", "Imports", "Inherits", "Implements", "Instantiates", "References", "MutatesState"};

// Gives the banner and a blank line only for a journal that is in progress. No root, a failed
// load, no journal or another status gives empty text, and the prompt then opens with the
// introduction.
std::string journal_block(std::string_view locale,
                          const std::optional<std::filesystem::path>& root) {
  if (!root) return {};
  auto journal = load_task_journal(*root);
  // The order matters: the load result is tested first, then whether it holds a journal, and only
  // then is the status read.
  if (!journal || !*journal || (*journal)->status != TaskStatus::InProgress) return {};
  return journal_banner(locale) + "\n\n";
}

}  // namespace

std::string format_digest_node_line(const GraphNode& node) {
  std::string line =
      "id=" + std::to_string(node.id) + " | " + node.meta.kind_label + " | " + node.meta.title;
  // File and symbol are added only when present, so a node with neither ends after its title, as
  // in "id=7 | Folder | src".
  if (node.meta.file_path) line += " | file=" + *node.meta.file_path;
  if (node.meta.symbol_name) line += " | symbol=" + *node.meta.symbol_name;
  return line;
}

std::string graph_digest(const GraphSnapshot& graph) {
  // The counts are those of the graph passed in, not of the lines printed. With 200 nodes the
  // digest says "nodes: 200" and lists 96, which shows the model that the list is partial.
  std::string digest = "nodes: " + std::to_string(graph.nodes.size()) + "\n";
  digest += "edges: " + std::to_string(graph.edges.size()) + "\n";
  digest += "node_digest:\n";
  if (graph.nodes.empty()) digest += "- none\n";
  const std::size_t nodes = std::min(graph.nodes.size(), kDigestNodeLines);
  for (std::size_t i = 0; i < nodes; ++i) {
    digest += "- " + format_digest_node_line(graph.nodes[i]) + "\n";
  }
  // From here each line brings its newline in front, unlike the node lines above. The digest
  // therefore ends without one, and the caller adds the gap before the next section.
  digest += "edge_digest:";
  if (graph.edges.empty()) digest += "\n- none";
  // Edges are cut independently of the nodes, so an edge line may name an id that has no node
  // line.
  const std::size_t edges = std::min(graph.edges.size(), kDigestEdgeLines);
  for (std::size_t i = 0; i < edges; ++i) {
    const GraphEdge& edge = graph.edges[i];
    // An Imports edge from node 3 to node 7 becomes "- 3 -> 7 (Imports)".
    digest += "\n- " + std::to_string(edge.from) + " -> " + std::to_string(edge.to) + " (" +
              std::string(kEdgeKindNames[static_cast<std::size_t>(edge.kind)]) + ")";
  }
  return digest;
}

std::string build_agent_system_prompt(std::string_view locale, const GraphSnapshot& graph,
                                      const ToolRegistry& registry,
                                      const std::optional<std::filesystem::path>& workspace_root) {
  const Texts& texts = prompt_locale_is_russian(locale) ? kRussian : kEnglish;
  std::string prompt = journal_block(locale, workspace_root);
  for (std::string_view line : texts.introduction) {
    prompt += line;
    prompt += '\n';
  }
  // Collects views of the constant texts, so no line is copied until it is appended. The result is
  // eight rules with write_file and seven without it.
  std::vector<std::string_view> rules(texts.first_rules.begin(), texts.first_rules.end());
  // Asks the registry that is also listed at the end of the prompt, so the rules do not tell the
  // model to use a tool it is not offered.
  if (registry.contains("write_file")) {
    rules.insert(rules.end(), texts.write_rules.begin(), texts.write_rules.end());
  } else {
    rules.push_back(texts.proposal_rule);
  }
  rules.insert(rules.end(), texts.last_rules.begin(), texts.last_rules.end());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Newlines go between the rules only; the one after the loop closes the last rule, so the
    // final-answer line follows directly without a blank line.
    if (i > 0) prompt += '\n';
    prompt += rules[i];
  }
  prompt += "\n";
  prompt += texts.final_answer;
  prompt += "\n\nSemantic graph digest:\n";
  prompt += graph_digest(graph);
  prompt += "\n\nAvailable tools (JSON):\n";
  // Comes from the same registry as the rule choice above, so a change to the offered tools
  // reaches both parts of the prompt.
  prompt += tool_catalogue_json(registry);
  prompt += "\n";
  return prompt;
}

}  // namespace vy
