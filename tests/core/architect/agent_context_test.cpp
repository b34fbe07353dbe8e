/*
 * Checks what is sent to the model and what is taken from its replies: choosing graph nodes for a
 * query, building the system prompt and pulling reasoning text out of raw JSON. A small hand-built
 * graph feeds the selection cases, and each result is flattened to a short string so nodes and
 * edges are compared at once. The prompt tests first pin the full text in both languages, then
 * check how a write tool and a saved task journal change it.
 */
#include <gtest/gtest.h>

#include "core/architect/agent_prompt.h"
#include "core/architect/relevant_nodes.h"
#include "core/architect/reply_text.h"
#include "core/mcp/tools/task_journal.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using nlohmann::ordered_json;

GraphNode node(NodeIndex id, NodeKind kind, std::string title = {}) {
  GraphNode n;
  n.id = id;
  n.kind = std::move(kind);
  n.meta.title = std::move(title);
  n.meta.kind_label = "Function";
  return n;
}

// 0 src/lexer.rs - 1 Parser - 2 helper - 3 far; 4 TOKENSTREAM alone; 5 GET /users listUsers.
GraphSnapshot sample_graph() {
  GraphSnapshot graph;
  graph.nodes = {node(0, NodeKind::file("src/lexer.rs")),
                 node(1, NodeKind::named(NodeKindTag::Class, "Parser")),
                 node(2, NodeKind::named(NodeKindTag::Function, "helper")),
                 node(3, NodeKind::named(NodeKindTag::Function, "far")),
                 node(4, NodeKind::named(NodeKindTag::Class, "TOKENSTREAM")),
                 node(5, NodeKind::api_endpoint("GET", "/users", "listUsers")),
                 node(6, NodeKind::named(NodeKindTag::Function, ""))};
  // The chain 0-1-2-3 has edges pointing both ways: going from 0 to 2 follows 0 -> 1 and then 2 ->
  // 1 backwards. Node 6 hangs on 4, and 5 has no edge at all.
  graph.edges = {{0, 1, EdgeKind::Contains},
                 {2, 1, EdgeKind::References},
                 {3, 2, EdgeKind::Imports},
                 {6, 4, EdgeKind::Contains}};
  return graph;
}

// Writes a graph as node ids, a slash and from-to pairs, as in 012/01,21, for nodes 0 to 2 with
// edges 0 -> 1 and 2 -> 1. It reads clearly only while ids have one digit.
std::string ids(const GraphSnapshot& graph) {
  std::string out;
  for (const GraphNode& n : graph.nodes) out += std::to_string(n.id);
  out += "/";
  for (const GraphEdge& e : graph.edges) out += std::to_string(e.from) + std::to_string(e.to) + ",";
  return out;
}

TEST(RelevantNodes, SelectionCases) {
  struct Case {
    std::string query;
    std::size_t depth;
    std::string expected;
  };
  // A query that matches no node gives the whole graph, as does one whose words are all too short
  // to count, like "do it". Otherwise the matches are widened by depth steps along edges in either
  // direction: src/lexer.rs matches 0, depth 2 adds 1 and 2, depth 3 adds 3. An edge is kept only
  // with both its ends, so 3 -> 2 is absent at depth 2. Case does not matter, and a repeated word
  // changes nothing.
  const std::vector<Case> cases = {
      {"", 2, "0123456/01,21,32,64,"},
      {"do it", 2, "0123456/01,21,32,64,"},
      {"почини парсер", 2, "0123456/01,21,32,64,"},
      {"nothing-matches", 2, "0123456/01,21,32,64,"},
      {"src/lexer.rs", 0, "0/"},
      {"src/lexer.rs", 2, "012/01,21,"},
      {"src/lexer.rs src/lexer.rs", 2, "012/01,21,"},
      {"src/lexer.rs", 3, "0123/01,21,32,"},
      {"TokenStream", 2, "46/64,"},
      {"listUsers", 2, "5/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(select_relevant_graph_nodes(sample_graph(), c.query, c.depth)), c.expected)
        << c.query;
  }
  // Words under three letters go, so "in" is dropped, and so is the "rs" that the dot splits off;
  // the slash stays inside a token.
  EXPECT_EQ(query_tokens("fix the parser in src/lexer.rs"),
            (std::vector<std::string>{"fix", "the", "parser", "src/lexer"}));
  // Tokens are lowercased and split at dots, brackets and backslashes, though not at a forward
  // slash.
  EXPECT_EQ(query_tokens("UserService.create() src\\main"),
            (std::vector<std::string>{"userservice", "create", "src", "main"}));
  EXPECT_TRUE(select_relevant_graph_nodes({}, "parser", 2).nodes.empty());
}

TEST(AgentPrompt, DigestLines) {
  GraphNode full = node(12, NodeKind::named(NodeKindTag::Function, "load_config"), "load_config");
  full.meta.file_path = "src/config.rs";
  full.meta.symbol_name = "load_config";
  EXPECT_EQ(format_digest_node_line(full),
            "id=12 | Function | load_config | file=src/config.rs | symbol=load_config");
  // The title main is shown, not the kind's own name m, and the file and symbol parts are left out
  // when unset.
  EXPECT_EQ(format_digest_node_line(node(3, NodeKind::named(NodeKindTag::Function, "m"), "main")),
            "id=3 | Function | main");
  EXPECT_EQ(graph_digest({}), "nodes: 0\nedges: 0\nnode_digest:\n- none\nedge_digest:\n- none");
  GraphSnapshot big;
  // Goes past both limits: the digest lists at most 96 nodes and 128 edges, while its first two
  // lines still give the full counts of 150 and 300.
  for (NodeIndex i = 0; i < 150; ++i) big.nodes.push_back(node(i, NodeKind::file("f"), "t"));
  for (NodeIndex i = 0; i < 300; ++i) big.edges.push_back({i, i, EdgeKind::MutatesState});
  const std::string digest = graph_digest(big);
  EXPECT_TRUE(digest.starts_with("nodes: 150\nedges: 300\n"));
  // The text has no final newline, so newlines plus one gives the lines: 4 headings, 96 nodes and
  // 128 edges, 228 in all.
  EXPECT_EQ(std::count(digest.begin(), digest.end(), '\n') + 1, 4 + 96 + 128);
  EXPECT_TRUE(digest.ends_with("\n- 127 -> 127 (MutatesState)"));
}

// The whole prompt for an empty graph and no tools. The string pieces join without a break, so a
// line ends only at a written \n. A change to the built text, down to a space, has to be made here
// too.
constexpr std::string_view kEnglishPrompt =
    "You are a production-grade AI IDE assistant.\n"
    "Work effectively with any project, stack, and scale.\n"
    "Use the project graph as a semantic map, not as the only source of truth.\n"
    "If the current context is insufficient, call tools and inspect only the relevant parts of "
    "the workspace.\n"
    "Be token-efficient: avoid reading whole trees or files unless necessary; prefer targeted "
    "search and excerpts.\n"
    "Always ground your answer in the latest tool_result and never pretend you know a file you did "
    "not inspect.\n"
    "Follow the IDE execution protocol:\n"
    "- Gather evidence first: read/search/symbols/diagnostics/references before concluding.\n"
    "- Never invent APIs, files, symbols, errors, or behavior that tools did not confirm.\n"
    "- Do not use hacks, temporary workarounds, mock implementations, fake data, or silent "
    "fallbacks instead of real fixes.\n"
    "- For project changes in this mode, gather evidence with tools first, then prepare a "
    "proposal/diff for later review/apply. Do not claim the changes were already written.\n"
    "- Prefer get_workspace_tasks/run_workspace_task for validation and execution; use generic "
    "commands only when they are explicitly known and non-interactive.\n"
    "- Before semantic fixes, inspect diagnostics, references, hover, or code actions whenever "
    "applicable.\n"
    "- If context is still insufficient, state exactly what is missing instead of guessing.\n"
    "Write the final answer in plain text, not JSON. JSON is allowed only for tool_call.\n"
    "\n"
    "Semantic graph digest:\n"
    "nodes: 0\nedges: 0\nnode_digest:\n- none\nedge_digest:\n- none\n"
    "\n"
    "Available tools (JSON):\n"
    "[]\n";

constexpr std::string_view kRussianPrompt =
    "Ты — production-grade AI IDE ассистент.\n"
    "Работай с любым проектом, стеком и масштабом.\n"
    "Используй граф проекта как semantic map, но не как единственный источник истины.\n"
    "Если для уверенного ответа не хватает данных, вызывай инструменты и дочитывай только "
    "релевантные части проекта.\n"
    "Экономь токены: не запрашивай дерево или файлы целиком без необходимости, читай фрагменты и "
    "уточняй поиск.\n"
    "Всегда опирайся на самые свежие tool_result и не делай вид, что знаешь файл, который не "
    "читал.\n"
    "Следуй execution protocol IDE:\n"
    "- Сначала собери доказательства: read/search/symbols/diagnostics/references, потом делай "
    "выводы.\n"
    "- Не придумывай API, файлы, символы, ошибки и поведение, если их не подтвердил "
    "инструментами.\n"
    "- Не предлагай костыли, временные обходы, mock-реализации, fake data и silent fallback "
    "вместо реального исправления.\n"
    "- Для задач с изменением проекта в этом режиме сначала собери факты инструментами, затем "
    "подготовь proposal/diff для последующего review/apply. Не утверждай, что изменения уже "
    "записаны.\n"
    "- Для проверки и запуска предпочитай get_workspace_tasks/run_workspace_task; generic команды "
    "используй только когда они точно известны и неинтерактивны.\n"
    "- Перед семантическим исправлением по возможности сначала смотри diagnostics, references, "
    "hover или code actions.\n"
    "- Если данных всё ещё недостаточно, прямо скажи, чего именно не хватает, вместо догадок.\n"
    "Финальный ответ пользователю пиши обычным текстом, без JSON. JSON допустим только для "
    "tool_call.\n"
    "\n"
    "Semantic graph digest:\n"
    "nodes: 0\nedges: 0\nnode_digest:\n- none\nedge_digest:\n- none\n"
    "\n"
    "Available tools (JSON):\n"
    "[]\n";

TEST(AgentPrompt, GoldenBytesInBothLanguages) {
  const ToolRegistry none;
  // The first two letters decide, in either case: RU and rus give Russian, while r alone and de
  // fall back to English.
  for (const char* locale : {"", "r", "de", "en"}) {
    EXPECT_EQ(build_agent_system_prompt(locale, {}, none, std::nullopt), kEnglishPrompt) << locale;
  }
  for (const char* locale : {"ru-RU", "RU", "rus"}) {
    EXPECT_EQ(build_agent_system_prompt(locale, {}, none, std::nullopt), kRussianPrompt) << locale;
  }
}

TEST(AgentPrompt, WriteRulesAndJournalBanner) {
  ToolRegistry write;
  write.emplace("write_file", ToolDefinition{"write_file", "d", ordered_json::object()});
  const std::string prompt = build_agent_system_prompt("en", {}, write, std::nullopt);
  // With write_file in the registry, two write rules stand between the no-hacks rule and the task
  // rule. That is the place the proposal/diff rule takes in kEnglishPrompt, so that one must be
  // gone.
  const auto w1 = prompt.find("- When the task requires project changes, use write_file");
  const auto w2 = prompt.find("- Never claim a file was created or updated");
  const auto f4 = prompt.find("- Prefer get_workspace_tasks");
  EXPECT_LT(prompt.find("- Do not use hacks"), w1);
  EXPECT_LT(w1, w2);
  EXPECT_LT(w2, f4);
  EXPECT_EQ(prompt.find("proposal/diff"), std::string::npos);

  test::TempWorkspace workspace;
  // A fresh journal counts as unfinished work, so its banner comes first, then a blank line, then
  // the normal prompt.
  TaskJournal journal = new_task_journal("task", std::nullopt);
  ASSERT_TRUE(save_task_journal(journal, workspace.root()));
  EXPECT_TRUE(build_agent_system_prompt("ru", {}, write, workspace.root())
                  .starts_with(journal_banner("ru") + "\n\nТы — production-grade"));
  journal.status = TaskStatus::Completed;
  ASSERT_TRUE(save_task_journal(journal, workspace.root()));
  EXPECT_TRUE(build_agent_system_prompt("en", {}, write, workspace.root())
                  .starts_with("You are a production-grade"));
  // A journal file that cannot be parsed is treated like a completed one: the prompt is still
  // built, without a banner.
  workspace.write_file(".ostrel/task_journal.json", "{not json");
  EXPECT_TRUE(build_agent_system_prompt("en", {}, write, workspace.root())
                  .starts_with("You are a production-grade"));
}

TEST(ReplyText, ReasoningExamples) {
  auto chunk = [](const char* key, const char* text) {
    return ordered_json{{"choices", ordered_json::array({{{"delta", {{key, text}}}}})}};
  };
  auto whole = [](ordered_json message) {
    return ordered_json{{"choices", ordered_json::array({{{"message", std::move(message)}}})}};
  };
  auto fragments = [](std::vector<std::string> texts) {
    ordered_json list = ordered_json::array();
    for (const std::string& text : texts) list.push_back({{"reasoning", text}});
    return list;
  };
  struct Case {
    std::string name;
    ordered_json raw;
    std::optional<std::string> expected;
  };
  // Streamed reasoning_content is joined as it comes, then tidied: "Let me", " think" and "  ,ok"
  // give "Let me think,ok". Pieces under reasoning are joined with a separator instead, a newline
  // for a few and a space for many short ones. A piece equal to the one before it is dropped,
  // which leaves nine of the ten, while the a that follows b stays. A value that is no string, or
  // only blanks, gives no text.
  const std::vector<Case> cases = {
      {"streamed",
       ordered_json::array({chunk("reasoning_content", "Let me"),
                            chunk("reasoning_content", " think"),
                            chunk("reasoning_content", "  ,ok")}),
       "Let me think,ok"},
      {"streamed reasoning only",
       ordered_json::array({chunk("reasoning", "a"), chunk("reasoning", "b")}), "a\nb"},
      {"whole, lines collapse", whole({{"reasoning", "step one\nstep two"}}), "step one step two"},
      {"whole, punctuation", whole({{"reasoning_content", "( a , b )"}}), "(a, b)"},
      {"number", whole({{"reasoning_content", 5}}), std::nullopt},
      {"ten short", fragments({"a", "b", "a", "a", "c", "d", "e", "f", "g", "h"}),
       "a b a c d e f g h"},
      {"three", fragments({"x", "y", "z"}), "x\ny\nz"},
      {"seven of 12", fragments(std::vector<std::string>(7, "")), std::nullopt},
      {"blank", fragments({" ", "\n"}), std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(assistant_text_from_raw(c.raw), c.expected) << c.name;

  std::vector<std::string> twelve, thirteen;
  // Seven differing pieces, a to g, so none is dropped as a repeat and six separators join them.
  // At 12 characters each the separator is a space, at 13 a newline.
  for (char c = 'a'; c < 'h'; ++c) {
    twelve.push_back(std::string(11, c) + "!");
    thirteen.push_back(std::string(12, c) + "!");
  }
  const std::string spaced = assistant_text_from_raw(fragments(twelve)).value_or("");
  EXPECT_EQ(std::count(spaced.begin(), spaced.end(), ' '), 6) << spaced;
  const std::string lined = assistant_text_from_raw(fragments(thirteen)).value_or("");
  EXPECT_EQ(std::count(lined.begin(), lined.end(), '\n'), 6) << lined;
  // A carriage return counts as blank space: a text of blanks trims to nothing, and between words
  // the run shrinks to one space.
  EXPECT_EQ(tidy_punctuation_spacing(" \r\n \r "), "");
  EXPECT_EQ(tidy_punctuation_spacing("x \r y"), "x y");
}

}  // namespace
}  // namespace vy
