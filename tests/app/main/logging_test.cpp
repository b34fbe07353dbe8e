/*
 * Checks how a log filter is read from text, what replaces a missing or bad one, when colours are
 * used, and how the result is installed. The first three tests only compare returned values. The
 * last one changes spdlog's process-wide registry, so it drops the loggers it makes, while the
 * installed default logger stays in place.
 */
#include "app/main/logging.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <optional>
#include <string>

namespace vy::app {
namespace {

using spdlog::level::level_enum;
namespace lvl = spdlog::level;

TEST(LogFilter, ParsesLevelsAndLoggerDirectives) {
  struct Case {
    std::string text;
    level_enum default_level;
    std::vector<std::pair<std::string, level_enum>> loggers;
  };
  // Without a bare level the default is off, so "ostrel=trace" silences the other loggers, and a
  // name alone means trace for it. Case, outer spaces and empty parts are ignored:
  // "info,,vy::lsp=Error," gives info plus one directive.
  const std::vector<Case> cases = {
      {"info", lvl::info, {}},
      {"DEBUG", lvl::debug, {}},
      {" warn ", lvl::warn, {}},
      {"trace", lvl::trace, {}},
      {"error", lvl::err, {}},
      {"off", lvl::off, {}},
      {"warn,ostrel=debug", lvl::warn, {{"ostrel", lvl::debug}}},
      {"ostrel=trace", lvl::off, {{"ostrel", lvl::trace}}},
      {"ostrel", lvl::off, {{"ostrel", lvl::trace}}},
      {"info,,vy::lsp=Error,", lvl::info, {{"vy::lsp", lvl::err}}},
  };
  for (const auto& c : cases) {
    auto filter = parse_log_filter(c.text);
    // Stops here on a failed parse, as the next lines dereference the filter.
    ASSERT_TRUE(filter) << c.text;
    EXPECT_EQ(filter->default_level, c.default_level) << c.text;
    EXPECT_EQ(filter->loggers, c.loggers) << c.text;
  }
}

TEST(LogFilter, UnparsableOrMissingValuesGiveInfo) {
  // Each text is checked twice: the parser refuses it, and log_filter_from turns that refusal into
  // the default filter. Empty parts are skipped elsewhere, but a text with nothing else, such as "
  // , ", is refused.
  for (const char* text :
       {"", " , ", "verbose=", "=debug", "ostrel=loud", "a b", "info/foo", "ostrel=debug=trace"}) {
    EXPECT_FALSE(parse_log_filter(text)) << text;
    EXPECT_EQ(log_filter_from(std::string_view(text)), LogFilter{}) << text;
  }
  EXPECT_EQ(log_filter_from(std::nullopt), LogFilter{});
  EXPECT_EQ(LogFilter{}.default_level, lvl::info);
  EXPECT_TRUE(LogFilter{}.loggers.empty());
}

TEST(LogColours, OnlyOnATerminalAndNeverWithANonEmptyNoColor) {
  EXPECT_TRUE(log_colours_from(std::nullopt, true));
  EXPECT_TRUE(log_colours_from("", true));
  EXPECT_FALSE(log_colours_from("1", true));
  EXPECT_FALSE(log_colours_from("0", true));  // any non-empty value counts
  // Without a terminal the answer is no for an unset, an empty and a set value alike.
  for (auto no_color : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                        std::optional<std::string_view>("1")}) {
    EXPECT_FALSE(log_colours_from(no_color, false));
  }
}

TEST(InitLogging, AppliesTheFilterToTheDefaultAndNamedLoggers) {
  LoggingSetup setup;
  setup.filter = *parse_log_filter("warn,ostrel=debug,other=error");
  setup.colours = false;
  init_logging(setup);
  EXPECT_EQ(spdlog::default_logger()->name(), "ostrel");
  // The default logger follows the directive for its own name, debug, and not the filter's general
  // level, warn.
  EXPECT_EQ(spdlog::default_logger()->level(), lvl::debug);
  // Loggers made later take their directive, or the default level.
  auto other = spdlog::stdout_color_mt("other");
  auto third = spdlog::stdout_color_mt("third");
  EXPECT_EQ(other->level(), lvl::err);
  EXPECT_EQ(third->level(), lvl::warn);
  // spdlog refuses to register a name twice, so leaving these would make a repeated run in the
  // same process throw.
  spdlog::drop("other");
  spdlog::drop("third");
  init_logging(setup);  // a second installation is harmless
  EXPECT_EQ(spdlog::default_logger()->name(), "ostrel");
}

}  // namespace
}  // namespace vy::app
