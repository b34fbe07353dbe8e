#pragma once
// Log set-up: output on standard output, level filter from OSTREL_LOG.
//
// OSTREL_LOG holds comma-separated directives: a level ("debug"), a logger name ("ostrel", which
// enables every level for it) or a name with a level ("ostrel=trace"). Levels are trace, debug,
// info, warn, error and off, in any letter case. A value that is absent, empty or not made of such
// directives gives "info". Colours are on only when standard output is a terminal and NO_COLOR does
// not hold a non-empty value.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/common.h>

namespace vy::app {

// The name of the process-wide default logger.
inline constexpr std::string_view kLoggerName = "ostrel";

struct LogFilter {
  // For loggers no directive names; off when only named directives were given.
  spdlog::level::level_enum default_level = spdlog::level::info;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> loggers;
  friend bool operator==(const LogFilter&, const LogFilter&) = default;
};

// The filter the directives describe, or none when any directive does not parse.
std::optional<LogFilter> parse_log_filter(std::string_view directives);

// The filter of an OSTREL_LOG value: "info" when absent, empty or unparsable.
LogFilter log_filter_from(std::optional<std::string_view> value);

// Whether output is coloured, for a NO_COLOR value and whether the output goes to a terminal.
bool log_colours_from(std::optional<std::string_view> no_color, bool to_terminal);

struct LoggingSetup {
  LogFilter filter;
  bool colours = true;
};

// Reads OSTREL_LOG and NO_COLOR, and whether standard output is a terminal.
LoggingSetup logging_setup_from_environment();

// Installs the default logger with the set-up's filter and colours. Never fails the program: an
// error from the logging library is dropped.
void init_logging(const LoggingSetup& setup);

}  // namespace vy::app
