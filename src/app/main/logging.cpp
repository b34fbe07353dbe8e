/*
 * Turns two environment variables and a terminal check into a LoggingSetup, then installs it as
 * spdlog's default logger. Reading and applying are separate: logging_setup_from_environment hands
 * the raw values to log_filter_from and log_colours_from, which change no global state, and
 * init_logging alone alters spdlog. A filter that does not parse falls back to the default one
 * instead of stopping the start.
 */
#include "app/main/logging.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace vy::app {
namespace {

std::string_view trim(std::string_view text) {
  // The cast matters: isspace is undefined for a negative char, as bytes above 127 can be.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "info") return spdlog::level::info;
  if (lower == "warn") return spdlog::level::warn;
  if (lower == "error") return spdlog::level::err;
  if (lower == "off") return spdlog::level::off;
  return std::nullopt;
}

// A blank inside a name fails, so "my app=debug" makes the whole filter unparsable.
bool is_logger_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
  });
}

// The view points into the environment itself, so it holds only until the variable changes;
// parsing copies the names it keeps.
std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::optional<LogFilter> parse_log_filter(std::string_view directives) {
  LogFilter filter;
  std::optional<spdlog::level::level_enum> default_level;
  bool any = false;
  while (true) {
    const size_t comma = directives.find(',');
    const std::string_view directive = trim(directives.substr(0, comma));
    // Empty pieces are skipped: "debug,,ostrel" reads like "debug,ostrel".
    if (!directive.empty()) {
      any = true;
      const size_t eq = directive.find('=');
      if (eq == std::string_view::npos) {
        // Levels are tried before names, so a logger called "debug" needs the "debug=trace" form.
        // Of several bare levels the last one wins.
        if (auto level = parse_level(directive)) {
          default_level = *level;
        } else if (is_logger_name(directive)) {
          filter.loggers.emplace_back(std::string(directive), spdlog::level::trace);
        } else {
          return std::nullopt;
        }
      } else {
        const std::string_view name = trim(directive.substr(0, eq));
        const auto level = parse_level(trim(directive.substr(eq + 1)));
        if (!is_logger_name(name) || !level) return std::nullopt;
        filter.loggers.emplace_back(std::string(name), *level);
      }
    }
    if (comma == std::string_view::npos) break;
    directives.remove_prefix(comma + 1);
  }
  // Only blanks and commas count as no filter at all.
  if (!any) return std::nullopt;
  // "ostrel=debug" turns the other loggers off, while "warn,ostrel=debug" leaves them at warn.
  filter.default_level =
      default_level.value_or(filter.loggers.empty() ? spdlog::level::info : spdlog::level::off);
  return filter;
}

LogFilter log_filter_from(std::optional<std::string_view> value) {
  if (value) {
    if (auto filter = parse_log_filter(*value)) return *filter;
  }
  return LogFilter{};
}

bool log_colours_from(std::optional<std::string_view> no_color, bool to_terminal) {
  // NO_COLOR set to an empty value leaves colours on.
  return to_terminal && (!no_color || no_color->empty());
}

LoggingSetup logging_setup_from_environment() {
  return LoggingSetup{log_filter_from(env("OSTREL_LOG")),
                      log_colours_from(env("NO_COLOR"), ::isatty(STDOUT_FILENO) == 1)};
}

void init_logging(const LoggingSetup& setup) {
  try {
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(
        setup.colours ? spdlog::color_mode::always : spdlog::color_mode::never);
    auto logger = std::make_shared<spdlog::logger>(std::string(kLoggerName), std::move(sink));
    // Comes before set_levels, which adjusts the loggers already registered.
    spdlog::set_default_logger(logger);
    spdlog::details::registry::log_levels levels;
    // A name given twice keeps its last level: "ostrel=info,ostrel=trace" ends at trace.
    for (const auto& [name, level] : setup.filter.loggers) levels[name] = level;
    auto default_level = setup.filter.default_level;
    spdlog::details::registry::instance().set_levels(std::move(levels), &default_level);
  } catch (...) {
    // Logging set-up never stops the program.
  }
}

}  // namespace vy::app
