// Reading crash-log text in tests: lines, timestamps and panic entries.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy::app::testing {

// Splits at each newline and drops it. A closing newline adds no empty element, so "a\nb\n" and
// "a\nb" both give {"a", "b"}, while a blank line in the middle is kept as "".
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    // For a last line without a newline, end is text.size(), so start passes the size and the loop
    // ends.
    start = end + 1;
  }
  return out;
}

// The message of a "[YYYY-MM-DD HH:MM:SS.mmm] message" line, or none.
inline std::optional<std::string> timestamped_message(std::string_view line) {
  // A 'd' stands for one digit and other characters must match exactly, the closing blank
  // included. Only the shape is checked, so month 99 would pass.
  constexpr std::string_view kShape = "[dddd-dd-dd dd:dd:dd.ddd] ";
  if (line.size() < kShape.size()) return std::nullopt;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool ok = kShape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                     : line[i] == kShape[i];
    if (!ok) return std::nullopt;
  }
  return std::string(line.substr(kShape.size()));
}

// The messages of the timestamped lines (a panic entry's frame lines are left out).
inline std::vector<std::string> messages_of(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& line : lines_of(text)) {
    if (auto m = timestamped_message(line)) out.push_back(*m);
  }
  return out;
}

struct PanicLine {
  std::string thread, location, payload;
};

// "panic thread=T location=L payload=P" (T and L without blanks).
inline std::optional<PanicLine> parse_panic_message(std::string_view message) {
  constexpr std::string_view kThread = "panic thread=", kLocation = " location=",
                             kPayload = " payload=";
  if (!message.starts_with(kThread)) return std::nullopt;
  message.remove_prefix(kThread.size());
  // The first match ends the field, so a payload that itself holds " location=" or " payload="
  // stays whole.
  const size_t loc = message.find(kLocation);
  if (loc == std::string_view::npos) return std::nullopt;
  PanicLine out{std::string(message.substr(0, loc)), "", ""};
  message.remove_prefix(loc + kLocation.size());
  const size_t pay = message.find(kPayload);
  if (pay == std::string_view::npos) return std::nullopt;
  out.location = std::string(message.substr(0, pay));
  out.payload = std::string(message.substr(pay + kPayload.size()));
  // An empty payload is accepted, but thread and location must be non-empty and free of blanks.
  if (out.thread.empty() || out.thread.find(' ') != std::string::npos || out.location.empty() ||
      out.location.find(' ') != std::string::npos) {
    return std::nullopt;
  }
  return out;
}

// "  #<n> <frame>".
inline bool is_frame_line(std::string_view line) {
  if (!line.starts_with("  #")) return false;
  size_t i = 3;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  // Wants at least one digit, exactly one blank and then text: "  #0 main" stops with i at 4 and
  // passes, while "  # main" leaves i at 3 and fails.
  return i > 3 && i + 1 < line.size() && line[i] == ' ' && line[i + 1] != ' ';
}

}  // namespace vy::app::testing
