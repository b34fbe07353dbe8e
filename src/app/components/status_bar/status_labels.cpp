/*
 * Turns copied state values into the words, widths and colour flags of the bar's segments. The
 * functions keep no state and take no locks, so a result depends on the arguments alone. Most
 * choices are chains of tests in which the first match wins, so the order of the tests is part of
 * the behaviour.
 */
#include "app/components/status_bar/status_labels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/components/status_bar/status_bar_texts.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace {

constexpr std::size_t kLspDetailChars = 24;

// Changes A to Z and leaves the bytes of other UTF-8 letters alone, which is why lsp_status_label
// looks for the Russian words in the status as given.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The first `count` scalar values of the text, followed by "…" when that cut something off.
std::string first_chars(std::string_view text, std::size_t count) {
  // The offset advances by whole decoded characters, so the cut does not split one. With a count
  // of 3, "añb" (4 bytes) comes back whole, while "añbc" becomes "añb…".
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count && offset < text.size(); ++i) {
    offset += decode_utf8_at(text, offset).length;
  }
  if (offset >= text.size()) return std::string(text);
  return std::string(text.substr(0, offset)) + "…";
}

// Rounded half away from zero; a negative or unrepresentable value saturates.
std::uint64_t saturating_percent(double value) {
  const double rounded = std::round(value);
  // Written as a negation so that a NaN also gives 0.
  if (!(rounded > 0)) return 0;
  // As a double the maximum rounds up to 2^64, so this must be >=: casting 2^64 or more to the
  // integer type would be undefined.
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(rounded);
}

}  // namespace

LspLabel lsp_status_label(std::string_view status, bool russian) {
  using enum StatusBarText;
  const std::string lowered = ascii_lower(status);
  if (trim_white_space(status).empty() || lowered == "idle" || status == "ожидание") {
    return {std::string(status_bar_text(LspIdle, russian)), false};
  }
  // Tested before the "started" words, so a status holding both, such as "started with error",
  // counts as an error.
  if (contains(lowered, "failed") || contains(lowered, "error") || contains(status, "ошиб") ||
      contains(status, "не удал")) {  // "не удалось" and "не удалась"
    return {std::string(status_bar_text(LspError, russian)), true};
  }
  if (contains(lowered, "started") || contains(status, "запущ")) {
    return {std::string(status_bar_text(LspActive, russian)), false};
  }
  std::string_view line = status.substr(0, status.find('\n'));
  // In text with CRLF line ends the cut at the line feed leaves the carriage return behind.
  if (line.ends_with('\r')) line.remove_suffix(1);
  return {"LSP " + first_chars(trim_white_space(line), kLspDetailChars), false};
}

IndexingLabels indexing_labels(std::uint64_t done, std::uint64_t total, bool busy,
                               std::uint8_t phase, bool russian) {
  using enum StatusBarText;
  const bool finishing = phase == kIndexingFinalizing || phase == kIndexingComplete;
  // Caps the bar and the percentage at the total. With 50 of 200 files the fraction is 0.25, the
  // fill 30 of 120 px, and the labels read "Indexing 25%" and "50/200 files".
  const std::uint64_t counted = std::min(done, total);
  float fraction = 0;
  if (finishing) {
    fraction = 1;
  } else if (total != 0) {
    fraction = std::min(1.0f, static_cast<float>(counted) / static_cast<float>(total));
  }
  IndexingLabels out;
  // A busy run without a total shows a short stub, so the track does not look empty while files
  // are still being counted.
  out.fill_width = total == 0 && busy
                       ? kIndexingStubWidth
                       : std::clamp(fraction * kIndexingTrackWidth, 0.0f, kIndexingTrackWidth);
  if (phase == kIndexingComplete) {
    out.phase = status_bar_text(IndexingComplete, russian);
  } else if (phase == kIndexingFinalizing) {
    out.phase = status_bar_text(Finalizing, russian);
  } else if (total == 0) {
    out.phase = status_bar_text(CountingFiles, russian);
  } else {
    const double percent = static_cast<double>(counted) / static_cast<double>(total) * 100.0;
    out.phase =
        status_bar_text(IndexingPercent, russian, std::to_string(saturating_percent(percent)));
  }
  // Once complete, the total stands on both sides, whatever done holds: a total of 200 reads
  // "200/200 files".
  if (phase == kIndexingComplete) {
    out.count =
        status_bar_text(Files, russian, std::to_string(total) + "/" + std::to_string(total));
  } else if (total == 0) {
    out.count = status_bar_text(CountingFiles, russian);
  } else {
    out.count = status_bar_text(Files, russian, std::to_string(done) + "/" + std::to_string(total));
  }
  return out;
}

UpdateLabel update_label(const UpdateState& update, bool russian) {
  using enum StatusBarText;
  const bool has_available = update.latest_version.has_value() && update.available.has_value();
  UpdateLabel out;
  out.danger = update.last_error.has_value();
  out.accent = has_available && !out.danger;
  // The text is ranked apart from the colours: busy, then available, then error, then the current
  // version. An available update with a last error therefore reads "Available …" in the danger
  // colour.
  if (update.busy) {
    // A percentage needs a known total other than zero, which also rules out a division by zero;
    // 30 downloaded of 120 gives "Upd 25%".
    if (update.progress && update.progress->total && *update.progress->total != 0) {
      const double percent = static_cast<double>(update.progress->downloaded) /
                             static_cast<double>(*update.progress->total) * 100.0;
      out.text = "Upd " + std::to_string(saturating_percent(percent)) + "%";
    } else {
      out.text = status_bar_text(Updating, russian);
    }
  } else if (has_available) {
    out.text = status_bar_text(Available, russian, *update.latest_version);
  } else if (update.last_error) {
    out.text = status_bar_text(UpdateError, russian);
  } else {
    out.text = "v" + update.current_version;
  }
  return out;
}

std::string status_project_name(std::string_view root_text) {
  std::string text(root_text);
  // Both separators are treated alike, so "C:\work\app" and "/work/app" both give "app".
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string_view language_badge(std::string_view locale) {
  return locale.starts_with("ru") ? "RU" : "EN";
}

std::string account_chip_text(const AccountChip& chip, bool russian) {
  using enum StatusBarText;
  if (chip.email) return *chip.email;
  // A blank token counts as none, so validation_failed matters only when there is a token and no
  // e-mail.
  if (trim_white_space(chip.token).empty()) return std::string(status_bar_text(Guest, russian));
  return std::string(
      status_bar_text(chip.validation_failed ? AccountNotValidated : ValidatingAccount, russian));
}

}  // namespace vy::app
