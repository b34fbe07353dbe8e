#pragma once
// The status bar's segments derived from copies of the state's members: pure functions, so the
// rules are tested without a window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/state_records.h"

namespace vy::app {

inline constexpr float kIndexingTrackWidth = 120;
inline constexpr float kIndexingStubWidth = 14;  // busy with no total known yet

struct LspLabel {
  std::string text;
  bool danger = false;
  friend bool operator==(const LspLabel&, const LspLabel&) = default;
};

// "LSP idle", "LSP error" (danger), "LSP active" or "LSP " with the first line, trimmed and cut to
// 24 characters.
LspLabel lsp_status_label(std::string_view status, bool russian);

struct IndexingLabels {
  float fill_width = 0;  // of kIndexingTrackWidth
  std::string phase;
  std::string count;
  friend bool operator==(const IndexingLabels&, const IndexingLabels&) = default;
};

IndexingLabels indexing_labels(std::uint64_t done, std::uint64_t total, bool busy,
                               std::uint8_t phase, bool russian);

struct UpdateLabel {
  std::string text;
  bool accent = false;
  bool danger = false;
  friend bool operator==(const UpdateLabel&, const UpdateLabel&) = default;
};

UpdateLabel update_label(const UpdateState& update, bool russian);

// The text after the last "/" once every "\" is a "/" (the whole text without one).
std::string status_project_name(std::string_view root_text);

// "RU" when the locale begins with "ru", else "EN".
std::string_view language_badge(std::string_view locale);

// The chip's reading of the account.
struct AccountChip {
  std::optional<std::string> email;  // the validated profile's
  std::string_view token;
  bool validation_failed = false;  // the last check of the token ended with an error
};

// The e-mail when signed in; with a token not yet validated, "Validating account" while it is being
// checked and "Account not validated" once a check failed; else "Guest".
std::string account_chip_text(const AccountChip& chip, bool russian);

}  // namespace vy::app
