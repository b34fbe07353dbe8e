/*
 * Checks translated text from both ends: the strings a caller gets for a locale, id and arguments,
 * and the embedded resources those strings come from. The translate tests pin locale choice,
 * lookup and substitution to exact text, while parse_ftl is tried on small inputs it must accept
 * or reject. The resource tests run both languages through message_shapes, compare ids and
 * argument names with one list, then send that list back through translate. A message added to one
 * language therefore has to be added to the other and to the list.
 */
#include "core/i18n/translator.h"

#include <gtest/gtest.h>

#include <map>

#include "core/i18n/embedded_resources.h"
#include "core/i18n/ftl_resource.h"

namespace vy {
namespace {

// The rows fit one rule, ignoring case: a locale is Russian when it starts with "ru" or has "-ru-"
// inside it, and English otherwise. So "russian" and "en-ru-x" match, while "u-ru" lacks the
// closing hyphen and "fr_ru" has an underscore. Empty and unknown locales fall back to English.
TEST(TranslatorTest, LocaleChoosesLanguage) {
  struct Case {
    const char* locale;
    bool russian;
  };
  const std::vector<Case> cases = {
      {"ru-RU", true},   {"RU", true},      {"ru", true},     {"ru_RU", true},  {"russian", true},
      {"en-ru-x", true}, {"EN-RU-X", true}, {"en", false},    {"en-US", false}, {"", false},
      {"r", false},      {"de-DE", false},  {"fr_ru", false}, {"u-ru", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(translate(c.locale, "language-name"), c.russian ? "Русский" : "English");
  }
}

TEST(TranslatorTest, ExactOutputBytes) {
  struct Case {
    const char* locale;
    const char* id;
    std::map<std::string, std::string> args;
    std::string expected;
  };
  // Missing data gives readable text, not an error: an unknown id comes back as itself, an
  // argument the message does not use is ignored, and one it needs but does not get stays in the
  // output as {$tool}.
  const std::vector<Case> cases = {
      {"en", "execution-timeout", {{"seconds", "60"}}, "Command timed out after 60s"},
      {"ru-RU", "execution-timeout", {{"seconds", "60"}}, "Команда превысила таймаут 60с"},
      {"en", "architecture-violation", {{"rule", "ui-no-db"}}, "Architectural Violation: ui-no-db"},
      {"ru", "architecture-violation", {{"rule", "ui-no-db"}}, "Нарушение архитектуры: ui-no-db"},
      {"en", "mcp-unknown-tool", {}, "Unknown tool: {$tool}"},
      {"ru", "mcp-unknown-tool", {{"other", "x"}}, "Неизвестный инструмент: {$tool}"},
      {"en",
       "execution-invalid-root",
       {{"path", "~/projects/my-workspace"}},
       "Invalid workspace root: ~/projects/my-workspace"},
      {"ru", "execution-invalid-root", {{"path", "/w"}}, "Некорректный корень воркспейса: /w"},
      {"en",
       "execution-cwd-outside-root",
       {{"cwd", "/tmp"}},
       "Working directory is outside workspace root: /tmp"},
      {"ru",
       "execution-cwd-outside-root",
       {{"cwd", "/tmp"}},
       "Рабочая директория находится вне корня воркспейса: /tmp"},
      {"en", "app-title", {}, "Ostrel"},
      {"ru", "product-name", {}, "Ostrel"},
      {"en", "hello", {{"unused", "x"}}, "Hello"},
      {"ru", "hello", {}, "Привет"},
      {"en", "no-such-id", {}, "no-such-id"},
      {"ru", "no-such-id", {}, "no-such-id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.id);
    EXPECT_EQ(translate(c.locale, c.id, c.args), c.expected);
  }
}

TEST(TranslatorTest, ArgumentsAsListOrInitializerList) {
  // A list of pairs can hold the same name twice, which the map used above cannot, so this form
  // needs its own rule for duplicates.
  std::vector<std::pair<std::string, std::string>> list = {{"tool", "first"},
                                                           {"tool", "read_file"}};
  const std::string expected = "Unknown tool: read_file";
  EXPECT_EQ(translate("en-US", "mcp-unknown-tool", list), expected);  // the later value wins
  EXPECT_EQ(translate("en-US", "mcp-unknown-tool", {{"tool", "read_file"}}), expected);

  auto translator = translator_new();
  // Ends the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(translator);
  EXPECT_EQ(translator->en_us, (LanguageTag{"en", "US"}));
  EXPECT_EQ(translator->ru_ru, (LanguageTag{"ru", "RU"}));
  EXPECT_EQ(translator_format(*translator, "en", "mcp-unknown-tool", {{"tool", "read_file"}}),
            expected);
}

TEST(TranslatorTest, ArchitectureViolationIsAnErrorValue) {
  Error error = architecture_violation_message("en-US", "ui-no-db");
  EXPECT_EQ(error.message(), "Architectural Violation: ui-no-db");
  EXPECT_EQ(error.cause(), nullptr);
  EXPECT_EQ(architecture_violation_message("ru-RU", "r").message(), "Нарушение архитектуры: r");
}

TEST(FtlResourceTest, ParsesTheSubsetAndRejectsTheRest) {
  // The input mixes CRLF and bare LF and holds a comment, an empty line, a value of blanks only
  // and trailing spaces. Only a, b, c and d may count as messages.
  auto parsed =
      parse_ftl("# comment\r\na = x { $y } z\r\n\r\nb = { $only }\nc =\n  \r\nd = t   \r\n");
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->messages.size(), 4u);
  const auto& a = *parsed->find("a")->value;
  // The value "x { $y } z" splits into text, argument, text. Spaces outside the braces belong to
  // the text; those inside are dropped.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].text, "x ");
  EXPECT_EQ(a[1].kind, FtlElement::Kind::Argument);
  EXPECT_EQ(a[1].text, "y");
  EXPECT_EQ(a[2].text, " z");
  // A lone placeholder gives one element, with no empty text stored before or after it.
  EXPECT_EQ(parsed->find("b")->value->size(), 1u);
  // c is kept as a message without a value, because only blanks follow its equals sign. Code that
  // reads messages has to test value first.
  EXPECT_FALSE(parsed->find("c")->value.has_value());
  EXPECT_EQ((*parsed->find("d")->value)[0].text, "t");

  // In order: an unclosed brace, a stray closing brace, a placeholder without a dollar sign, no
  // id, no equals sign, an id defined twice, and an indented id.
  for (const char* bad :
       {"a = { $x", "a = }", "a = { x }", "= x", "a x", "a = 1\na = 2", "  a = indented"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_ftl(bad));
  }
}

// Ids in resource order with the argument names each value uses.
std::vector<std::pair<std::string, std::vector<std::string>>> message_shapes(std::string_view src) {
  auto resource = parse_ftl(src);
  // The streamed error is evaluated only when the check fails, so error() is not called on a good
  // result.
  EXPECT_TRUE(resource) << resource.error().message();
  std::vector<std::pair<std::string, std::vector<std::string>>> shapes;
  // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used in one that returns a
  // value, so the early return is written out.
  if (!resource) return shapes;
  for (const auto& message : resource->messages) {
    std::vector<std::string> args;
    EXPECT_TRUE(message.value) << message.id;
    if (!message.value) continue;
    for (const auto& element : *message.value) {
      // Names are added once per use and in order of use, so a message that repeats an argument or
      // swaps two of them has a different shape.
      if (element.kind == FtlElement::Kind::Argument) args.push_back(element.text);
    }
    shapes.emplace_back(message.id, args);
  }
  return shapes;
}

TEST(ResourcesTest, BothLanguagesDefineTheSameMessagesWithTheSameArguments) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"app-title", {}},
      {"product-name", {}},
      {"language-name", {}},
      {"hello", {}},
      {"architecture-violation", {"rule"}},
      {"execution-invalid-root", {"path"}},
      {"execution-cwd-outside-root", {"cwd"}},
      {"execution-timeout", {"seconds"}},
      {"mcp-unknown-tool", {"tool"}},
      {"autoheal-rolled-back", {"attempts"}},
      {"chat-title", {}},
      {"chat-placeholder", {}},
      {"chat-send", {}},
      {"chat-thinking", {}},
      {"chat-error", {"message"}},
      {"chat-desktop-only", {}},
      {"chat-context-label", {}},
      {"chat-context-focus", {}},
      {"chat-context-remove", {}},
      {"chat-planning", {}},
      {"chat-proposing", {}},
      {"chat-plan", {}},
      {"chat-plan-summary", {}},
      {"chat-plan-files", {}},
      {"chat-plan-tests", {}},
      {"chat-plan-steps", {}},
      {"diff-title", {}},
      {"diff-close", {}},
      {"diff-reject", {}},
      {"diff-rework", {}},
      {"diff-approve", {}},
      {"diff-feedback", {}},
      {"diff-files", {}},
      {"diff-no-diffs", {}},
      {"diff-original", {}},
      {"diff-proposed", {}},
      {"chat-tool-used", {}},
      {"chat-autoheal-start", {}},
      {"chat-autoheal-complete", {}},
      {"chat-tool-running", {}},
      {"chat-tool-success", {}},
      {"chat-tool-failed", {}},
      {"editor-title", {}},
      {"editor-empty", {}},
      {"editor-save", {}},
      {"editor-saving", {}},
      {"editor-conflict-title", {}},
      {"editor-conflict-body", {}},
      {"editor-conflict-reload", {}},
      {"editor-conflict-keep", {}},
  };
  ASSERT_EQ(expected.size(), 50u);
  // Vector equality also compares order, so both resources must list their messages in the same
  // sequence as the table.
  EXPECT_EQ(message_shapes(en_us_ftl_source()), expected);
  EXPECT_EQ(message_shapes(ru_ru_ftl_source()), expected);

  for (const auto& [id, args] : expected) {
    SCOPED_TRACE(id);
    std::map<std::string, std::string> values;
    // Gives each argument a marker that is easy to find in the output, such as "<rule>" for rule.
    for (const auto& arg : args) values[arg] = "<" + arg + ">";
    for (const char* locale : {"en-US", "ru-RU"}) {
      std::string text = translate(locale, id, values);
      // translate returns the id itself when it finds no message, so equal text would mean a
      // failed lookup.
      EXPECT_NE(text, id);
      EXPECT_FALSE(text.empty());
      for (const auto& arg : args) EXPECT_NE(text.find("<" + arg + ">"), std::string::npos);
      EXPECT_EQ(text.find("{$"), std::string::npos);
      // No bidi isolation or embedding control (U+2066 to U+2069) around the arguments.
      for (const char* mark : {"\u2066", "\u2067", "\u2068", "\u2069"}) {
        EXPECT_EQ(text.find(mark), std::string::npos) << text;
      }
    }
  }
}

// The expected 61 lines are the 50 messages plus the 11 blank lines listed here, which leaves no
// room for comments or values that run over several lines.
TEST(ResourcesTest, LineStructure) {
  const std::vector<std::string> blank_after = {"language-name",          "hello",
                                                "architecture-violation", "execution-timeout",
                                                "mcp-unknown-tool",       "autoheal-rolled-back",
                                                "chat-context-remove",    "chat-plan-steps",
                                                "diff-proposed",          "chat-autoheal-complete",
                                                "chat-tool-failed"};
  for (std::string_view source : {en_us_ftl_source(), ru_ru_ftl_source()}) {
    std::vector<std::string> lines;
    size_t bare_lf = 0;
    std::string bare_lf_line;
    size_t start = 0;
    while (start < source.size()) {
      size_t end = source.find('\n', start);
      // Must stop the test: npos + 1 wraps to 0, so going on would restart the scan from the
      // beginning and never end.
      ASSERT_NE(end, std::string_view::npos) << "the last line has no line end";
      // The end > start test keeps end - 1 from reaching back before the line, which at offset 0
      // would wrap around.
      bool crlf = end > start && source[end - 1] == '\r';
      std::string line(source.substr(start, end - start - (crlf ? 1 : 0)));
      if (!crlf) {
        ++bare_lf;
        bare_lf_line = line;
      }
      lines.push_back(line);
      start = end + 1;
    }
    EXPECT_EQ(lines.size(), 61u);
    EXPECT_EQ(bare_lf, 1u);
    EXPECT_TRUE(bare_lf_line.starts_with("chat-desktop-only = ")) << bare_lf_line;
    std::vector<std::string> before_blank;
    // Starts at 1 because each blank line is named after the line above it. The id is the part
    // before the first space; two blank lines in a row would add an empty entry and fail the
    // comparison.
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty()) before_blank.push_back(lines[i - 1].substr(0, lines[i - 1].find(' ')));
    }
    EXPECT_EQ(before_blank, blank_after);
  }
}

}  // namespace
}  // namespace vy
