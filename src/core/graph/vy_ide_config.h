#pragma once
// The project rule file vy-ide.toml in the workspace root: named rules that forbid files holding
// some node kinds to depend on others. Read afresh on every call; nothing is cached.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy {

struct ArchitectureRule {
  std::vector<std::string> from;              // node kinds whose files the rule restricts
  std::vector<std::string> cannot_depend_on;  // node kinds those files must not depend on

  friend bool operator==(const ArchitectureRule&, const ArchitectureRule&) = default;
};

struct ArchitectureConfig {
  // Keyed by rule name. The check meets them in name order; no order is promised to it.
  std::map<std::string, ArchitectureRule> rules;

  friend bool operator==(const ArchitectureConfig&, const ArchitectureConfig&) = default;
};

struct VyIdeConfig {
  std::optional<ArchitectureConfig> architecture;  // absent: no rules

  friend bool operator==(const VyIdeConfig&, const VyIdeConfig&) = default;
};

inline constexpr std::string_view kVyIdeConfigFileName = "vy-ide.toml";
// A rule file larger than this is refused unread.
inline constexpr std::uint64_t kMaxVyIdeConfigBytes = 1024 * 1024;

// None when the root holds no vy-ide.toml (or its metadata cannot be read). Errors: "failed to
// canonicalize root: <root>", "failed to read <file>" (with "not a regular file" for a FIFO, a
// device or a folder, and "larger than <n> bytes"), "failed to parse vy-ide.toml", each with its
// cause.
Result<std::optional<VyIdeConfig>> load_vy_ide_config(const std::filesystem::path& root);
// Maps the TOML document onto the records; unknown keys are ignored at every level. The error is
// the reader's (syntax, missing field, wrong type, wrong length), without the "failed to parse"
// wrapper.
Result<VyIdeConfig> parse_vy_ide_config(std::string_view text);

}  // namespace vy
