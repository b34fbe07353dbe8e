/*
 * Pins the exact chat messages built for edit and plan requests. Message 0 is the system text and
 * message 1 the user text filled with the instruction and its context; the locale picks the
 * language of both. User texts are compared with literals, while the request is serialized to
 * search for its sampling settings. A generated graph shows where the plan prompt cuts its
 * context.
 */
#include "core/prompts/architect_prompts.h"

#include <gtest/gtest.h>

#include "core/llm/chat_records.h"
#include "core/prompts/structured_reply.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

// Node i is file "f0", "f1" and so on, and edge i runs from i to i + 1, so a number found in the
// prompt tells how far the output got. Edges are not tied to the node count: 1000 nodes with 2000
// edges name ids past the last node.
GraphSnapshot numbered_graph(std::size_t nodes, std::size_t edges) {
  GraphSnapshot graph;
  for (std::size_t i = 0; i < nodes; ++i) {
    GraphNode node;
    node.id = static_cast<NodeIndex>(i);
    node.kind = NodeKind::file("f" + std::to_string(i));
    graph.nodes.push_back(std::move(node));
  }
  for (std::size_t i = 0; i < edges; ++i) {
    graph.edges.push_back(
        {static_cast<NodeIndex>(i), static_cast<NodeIndex>(i + 1), EdgeKind::Imports});
  }
  return graph;
}

TEST(ArchitectPrompts, SystemTextsHaveTheirExactSizes) {
  struct Case {
    std::string_view text;
    std::size_t bytes;
    std::size_t characters;
    std::size_t lines;
  };
  // The Russian texts need more bytes than characters because Cyrillic takes two bytes a letter in
  // UTF-8: 562 bytes hold 407 characters.
  const Case cases[] = {{edit_system_text(false), 394, 394, 9},
                        {edit_system_text(true), 562, 407, 9},
                        {plan_system_text(false), 525, 525, 17},
                        {plan_system_text(true), 866, 581, 17}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.size(), c.bytes) << c.text;
    EXPECT_EQ(count_scalar_values(c.text), c.characters) << c.text;
    // The last line has no newline of its own, hence the + 1.
    EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n') + 1, c.lines) << c.text;
    EXPECT_FALSE(c.text.ends_with('\n'));
  }
}

TEST(ArchitectPrompts, LocaleChoosesTheLanguage) {
  // Case does not matter and whatever follows the two letters is ignored, so "rus" counts too.
  for (const char* locale : {"ru", "ru-RU", "RU", "rus"}) {
    auto request = build_edit_prompt("i", locale, "m", {}, std::nullopt);
    EXPECT_EQ(request.messages[0].content, edit_system_text(true)) << locale;
    EXPECT_TRUE(request.messages[1].content.starts_with("Инструкция:\n")) << locale;
  }
  // A locale shorter than two letters must fall back to English.
  for (const char* locale : {"", "r", "en", "en-US"}) {
    auto request = build_plan_prompt("i", locale, "m", {}, std::nullopt);
    EXPECT_EQ(request.messages[0].content, plan_system_text(false)) << locale;
    EXPECT_TRUE(request.messages[1].content.starts_with("Instruction:\n")) << locale;
  }
}

TEST(ArchitectPrompts, EditUserTextIsExact) {
  // The quote, backslash, tab and newline are escaped in the JSON while Ж stays as raw UTF-8.
  // Absent logs leave an empty line.
  auto english =
      build_edit_prompt("Fix it", "en", "model-x", {{"a.rs", "q\"\\\t\nЖ", false}}, std::nullopt);
  EXPECT_EQ(english.messages[1].content,
            "Instruction:\nFix it\n\nCurrent file context (JSON array):\n"
            "[{\"path\":\"a.rs\",\"content\":\"q\\\"\\\\\\t\\nЖ\"}]\n\n"
            "Errors/logs (may be empty):\n\n");
  auto russian = build_edit_prompt("Почини", "ru", "m", {}, "boom");
  EXPECT_EQ(russian.messages[1].content,
            "Инструкция:\nПочини\n\nТекущий контекст файлов (JSON array):\n[]\n\n"
            "Ошибки/логи (может быть пусто):\nboom\n");
  EXPECT_EQ(llm::write_chat_request(english).find("\"stream\""), std::string::npos);
  EXPECT_NE(llm::write_chat_request(english).find("\"temperature\":0.2,\"max_tokens\":8000"),
            std::string::npos);
}

TEST(ArchitectPrompts, PlanCarriesABoundedGraphAndTheTools) {
  auto empty = build_plan_prompt("Plan", "en", "m", {}, std::nullopt);
  EXPECT_EQ(empty.messages[1].content,
            "Instruction:\nPlan\n\nGraph context (JSON):\n{\"nodes\":[],\"edges\":[]}\n\n"
            "Available tools (JSON):\n[]\n");
  // The closing brace in the pattern also proves that max_tokens is the last member.
  EXPECT_NE(llm::write_chat_request(empty).find("\"temperature\":0.2,\"max_tokens\":4000}"),
            std::string::npos);
  auto big = build_plan_prompt("Plan", "ru-RU", "m", numbered_graph(1000, 2000), "[{\"x\":1}]");
  const std::string& user = big.messages[1].content;
  // The first 300 nodes, f0 to f299, are kept.
  EXPECT_NE(user.find("\"path\":\"f299\""), std::string::npos);
  EXPECT_EQ(user.find("\"path\":\"f300\""), std::string::npos);
  // Edges have their own limit of 600, from 0 to 599. The last one kept points to node 600, which
  // was cut, so edges are not filtered by the nodes that remain.
  EXPECT_NE(user.find("{\"from\":599,\"to\":600,"), std::string::npos);
  EXPECT_EQ(user.find("{\"from\":600,"), std::string::npos);
  EXPECT_TRUE(user.ends_with("\n\nДоступные инструменты (JSON):\n[{\"x\":1}]\n"));
}

}  // namespace
}  // namespace vy
