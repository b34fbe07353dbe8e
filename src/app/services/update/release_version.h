#pragma once
// Release versions: Semantic Versioning 2.0.0 texts, read strictly, and their order. The order is
// SemVer precedence with the build metadata as the last tie-break, so 0.1.68+1 is newer than
// 0.1.68 (a rebuilt release replaces the one it rebuilds).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy::app {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty: none
  std::vector<std::string> build;        // dot-separated identifiers; empty: none

  // major.minor.patch, then "-" and the pre-release, then "+" and the build metadata.
  std::string canonical_text() const;

  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }
};

// Exactly one SemVer 2.0.0 version and nothing else: numbers without leading zeros, pre-release
// identifiers without leading zeros when numeric, no empty identifiers.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// The release version rule: white space trimmed, every leading lower-case "v" dropped (an
// upper-case V is an error), then parse_semantic_version.
Result<SemanticVersion> parse_release_version(std::string_view text);

}  // namespace vy::app
