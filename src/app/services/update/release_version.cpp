/*
 * Turns version text into a SemanticVersion and defines the order of such versions. VersionReader
 * walks the text once from left to right with a single offset, so its steps must run in the order
 * major, minor, patch, pre-release, build. The comparison goes through the same fields in the same
 * order and stops at the first difference. parse_release_version strips the text, then hands it to
 * the same strict reader.
 */
#include "app/services/update/release_version.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// ASCII only. The dot is left out because it separates identifiers, and a byte of a multi-byte
// character ends the identifier.
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty text does not count as a number.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Decodes the whole UTF-8 character at the offset, so that an error message shows the character
// and not just its first byte. `at` must lie inside the text.
std::string character_text(std::string_view text, std::size_t at) {
  const DecodedChar decoded = decode_utf8_at(text, at);
  std::string out;
  append_utf8(out, decoded.code);
  return out;
}

class VersionReader {
 public:
  explicit VersionReader(std::string_view text) : text_(text) {}

  Result<SemanticVersion> read() {
    if (text_.empty()) return fail("empty string, expected a semver version");
    SemanticVersion version;
    if (auto status = number(version.major, "major"); !status)
      return std::unexpected(status.error());
    if (auto status = dot("major"); !status) return std::unexpected(status.error());
    if (auto status = number(version.minor, "minor"); !status)
      return std::unexpected(status.error());
    if (auto status = dot("minor"); !status) return std::unexpected(status.error());
    if (auto status = number(version.patch, "patch"); !status)
      return std::unexpected(status.error());
    // The hyphen is tested before the plus, so in "1.0.0+a-b" the hyphen belongs to the build
    // metadata "a-b" and starts no pre-release.
    if (at_ < text_.size() && text_[at_] == '-') {
      ++at_;
      auto identifiers = identifier_list("pre-release identifier", true);
      if (!identifiers) return std::unexpected(identifiers.error());
      version.pre_release = std::move(*identifiers);
    }
    if (at_ < text_.size() && text_[at_] == '+') {
      ++at_;
      auto identifiers = identifier_list("build metadata", false);
      if (!identifiers) return std::unexpected(identifiers.error());
      version.build = std::move(*identifiers);
    }
    if (at_ < text_.size()) {
      return fail("unexpected character " + quoted_char() + " after patch version number");
    }
    return version;
  }

 private:
  std::string quoted_char() const { return "'" + character_text(text_, at_) + "'"; }

  // Reads the run of digits at the offset and moves past it. `out` is written only on success.
  Status number(std::uint64_t& out, std::string_view part) {
    const std::string what = std::string(part) + " version number";
    if (at_ >= text_.size()) return fail("unexpected end of input while parsing " + what);
    if (!is_digit(text_[at_])) {
      return fail("unexpected character " + quoted_char() + " while parsing " + what);
    }
    const std::size_t start = at_;
    std::uint64_t value = 0;
    while (at_ < text_.size() && is_digit(text_[at_])) {
      const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      // Tested before multiplying, because unsigned arithmetic would wrap silently. With
      // 1844674407370955161 read so far, a 5 still fits and gives UINT64_MAX, while for a 6 the
      // limit drops to 1844674407370955160 and the number is refused.
      if (value > (UINT64_MAX - digit) / 10) return fail("value of " + what + " exceeds u64::MAX");
      value = value * 10 + digit;
      ++at_;
    }
    // A single "0" is a valid number; "01" and "00" are not.
    if (text_[start] == '0' && at_ - start > 1) return fail("invalid leading zero in " + what);
    out = value;
    return ok();
  }

  // The message depends on the fault: "1" ends too early and names the part that should follow,
  // minor, while "1x2" has a wrong character and names the part before it, major.
  Status dot(std::string_view after) {
    if (at_ >= text_.size()) {
      return fail("unexpected end of input while parsing " +
                  std::string(after == "major" ? "minor" : "patch") + " version number");
    }
    if (text_[at_] != '.') {
      return fail("unexpected character " + quoted_char() + " after " + std::string(after) +
                  " version number");
    }
    ++at_;
    return ok();
  }

  // Expects the offset just after the "-" or "+" and leaves it on the first character that is
  // neither part of an identifier nor a dot. `numeric_rule` turns on the ban on leading zeros,
  // which holds for the pre-release but not for build metadata.
  Result<std::vector<std::string>> identifier_list(std::string_view what, bool numeric_rule) {
    std::vector<std::string> identifiers;
    while (true) {
      const std::size_t start = at_;
      while (at_ < text_.size() && is_identifier_char(text_[at_])) ++at_;
      const std::string_view identifier = text_.substr(start, at_ - start);
      if (identifier.empty()) {
        // Separates a stray character from a missing identifier: "1.0.0-_" reports the underscore,
        // while "1.0.0-", "1.0.0-a..b" and "1.0.0-+x" report an empty segment.
        if (at_ < text_.size() && text_[at_] != '.' && text_[at_] != '+') {
          return fail("unexpected character " + quoted_char() + " while parsing " +
                      std::string(what));
        }
        return fail("empty identifier segment in " + std::string(what));
      }
      // Refuses "01" but keeps "0" and also "01a", which is not a number.
      if (numeric_rule && all_digits(identifier) && identifier.size() > 1 &&
          identifier.front() == '0') {
        return fail("invalid leading zero in " + std::string(what));
      }
      identifiers.emplace_back(identifier);
      if (at_ < text_.size() && text_[at_] == '.') {
        ++at_;
        continue;
      }
      return identifiers;
    }
  }

  // A view of the caller's text, which must outlive the reader. The parsed version holds its own
  // copies of the identifiers.
  std::string_view text_;
  std::size_t at_ = 0;
};

// Digits-only identifiers by numeric value (any length), without looking at leading zeros.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // One digit is left standing, so "0" and "000" both become "0" and compare equal.
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  const std::string_view x = strip(a);
  const std::string_view y = strip(b);
  // Without leading zeros the longer number is the larger one, and at equal length the text order
  // is the numeric order. "9" is thus below "10", and no conversion can overflow.
  if (x.size() != y.size()) return x.size() <=> y.size();
  return x.compare(y) <=> 0;
}

// Identifier lists compared from the left: digits-only identifiers below all others, two of them
// by value (for build metadata, equal values then by fewer leading zeros first), others by ASCII;
// a list that is a prefix of the other is lower.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b, bool leading_zeros) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool a_numeric = all_digits(a[i]);
    const bool b_numeric = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_numeric && b_numeric) {
      order = compare_numeric(a[i], b[i]);
      // Makes "1" lower than "01" in build metadata. Without it two different texts would compare
      // equal, and operator== is built on this order.
      if (order == std::strong_ordering::equal && leading_zeros)
        order = a[i].size() <=> b[i].size();
    } else if (a_numeric != b_numeric) {
      // So "alpha.1" is lower than "alpha.beta".
      order = a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    if (order != std::strong_ordering::equal) return order;
  }
  // All shared positions are equal here, so the length decides: "alpha" comes before "alpha.1".
  return a.size() <=> b.size();
}

std::strong_ordering compare_pre_release(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  // The operands are swapped on purpose: for 1.0.0 against 1.0.0-rc this compares 1 with 0, which
  // makes the plain release greater. Two empty lists are equal.
  if (a.empty() || b.empty()) return b.size() <=> a.size();  // none is greater than some
  return compare_identifiers(a, b, false);
}

std::strong_ordering compare_build(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return a.size() <=> b.size();  // none is lower than some
  return compare_identifiers(a, b, true);
}

std::string joined(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const std::string& identifier : identifiers) {
    if (!text.empty()) text += '.';
    text += identifier;
  }
  return text;
}

}  // namespace

std::string SemanticVersion::canonical_text() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + joined(pre_release);
  if (!build.empty()) text += "+" + joined(build);
  return text;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  if (auto order = compare_pre_release(a.pre_release, b.pre_release); order != 0) return order;
  return compare_build(a.build, b.build);
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  return VersionReader(text).read();
}

// White space is trimmed only once, before the prefix: " vv1.2.3 " is accepted, but "v 1.2.3"
// fails on the blank after the "v".
Result<SemanticVersion> parse_release_version(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  while (rest.starts_with('v')) rest.remove_prefix(1);
  return parse_semantic_version(rest);
}

}  // namespace vy::app
