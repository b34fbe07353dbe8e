/*
 * Turns the JSON lines of cargo check into problems for the workspace. Each line is parsed into
 * the small structs below, filtered down to compiler messages with a span, and converted to a
 * Problem with a path relative to the root where possible. The reader holds problems up to its
 * limit and goes on counting distinct ones beyond it; take() then hands over the held ones sorted.
 * parse_cargo_diagnostics runs the same reader over a complete output.
 */
#include "app/state/diagnostics/cargo_diagnostics.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <system_error>
#include <tuple>

#include "core/execution/path_under.h"
#include "core/support/json_reader.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace fs = std::filesystem;

namespace {

struct CargoDiagnosticSpan {
  std::string file_name;
  std::uint32_t line_start = 0;
  std::uint32_t column_start = 0;
  bool is_primary = false;
};

struct CargoDiagnosticCode {
  std::string code;
};

struct CargoCompilerMessage {
  std::string message;
  std::optional<CargoDiagnosticCode> code;
  std::string level;
  std::optional<std::string> rendered;
  std::vector<CargoDiagnosticSpan> spans;
};

// The message is optional because lines with another reason are read through this type too, before
// the reason is checked.
struct CargoMessageLine {
  std::string reason;
  std::optional<CargoCompilerMessage> message;
};

Status read_json(const json::Node& node, CargoDiagnosticSpan& out, const json::Reader& reader) {
  return json::Record("CargoDiagnosticSpan")
      .field("file_name", out.file_name)
      .field("line_start", out.line_start)
      .field("column_start", out.column_start)
      .field("is_primary", out.is_primary)
      .read(node, reader);
}

Status read_json(const json::Node& node, CargoDiagnosticCode& out, const json::Reader& reader) {
  return json::Record("CargoDiagnosticCode").field("code", out.code).read(node, reader);
}

Status read_json(const json::Node& node, CargoCompilerMessage& out, const json::Reader& reader) {
  return json::Record("CargoCompilerMessage")
      .field("message", out.message)
      .field("code", out.code)
      .field("level", out.level)
      .field("rendered", out.rendered)
      .field("spans", out.spans)
      .read(node, reader);
}

Status read_json(const json::Node& node, CargoMessageLine& out, const json::Reader& reader) {
  return json::Record("CargoMessageLine")
      .field("reason", out.reason)
      .field("message", out.message)
      .read(node, reader);
}

std::string forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Tries the path comparison first, for absolute names, then a plain text prefix. With root
// "/w/app", "/w/app/src/a.rs" becomes "src/a.rs"; a name under neither keeps its text, with
// forward slashes.
std::string problem_path(const fs::path& root, const std::string& root_text,
                         const std::string& file_name) {
  const fs::path file(file_name);
  if (file.is_absolute()) {
    if (auto rest = path_under(root, file))
      return forward_slashes(decode_utf8_lossy(rest->native()));
  }
  std::string converted = forward_slashes(file_name);
  // The slash after the prefix must be there, or "/w/app2/a.rs" would pass as a file below
  // "/w/app". The size check keeps the result from being empty.
  if (converted.size() > root_text.size() + 1 && converted.starts_with(root_text) &&
      converted[root_text.size()] == '/') {
    return converted.substr(root_text.size() + 1);
  }
  return converted;
}

ProblemSeverity severity_of(std::string_view level) {
  if (level == "error") return ProblemSeverity::Error;
  if (level == "warning") return ProblemSeverity::Warning;
  return ProblemSeverity::Info;
}

// The rendered form wins over the short message when cargo sends one. Carriage returns go
// everywhere, not just at the ends.
std::string message_text(const CargoCompilerMessage& message) {
  std::string text = message.rendered ? *message.rendered : message.message;
  std::erase(text, '\r');
  return std::string(trim_white_space(text));
}

}  // namespace

std::optional<CommandSpec> diagnostics_command(const fs::path& root) {
  std::error_code error;
  // The error_code overload does not throw on a file system error: a root that cannot be examined
  // gives no command, like one without Cargo.toml.
  if (!fs::is_regular_file(root / "Cargo.toml", error)) return std::nullopt;
  return CommandSpec{"cargo", {"check", "--message-format=json", "--all-targets"}, std::nullopt};
}

CargoProblemReader::CargoProblemReader(const fs::path& root, std::size_t limit) : limit_(limit) {
  std::error_code error;
  canonical_ = fs::canonical(root, error);
  // A root that cannot be resolved is used as given, so paths can still be matched against it.
  if (error) canonical_ = root;
  root_text_ = forward_slashes(decode_utf8_lossy(canonical_.native()));
}

void CargoProblemReader::read_line(std::string_view line) {
  auto parsed = json::read_text<CargoMessageLine>(line);
  // Lines that do not parse as such a record are skipped silently, so other text in the output
  // does no harm.
  if (!parsed || parsed->reason != "compiler-message" || !parsed->message) return;
  const CargoCompilerMessage& message = *parsed->message;
  if (message.spans.empty()) return;
  auto span = std::find_if(message.spans.begin(), message.spans.end(),
                           [](const CargoDiagnosticSpan& s) { return s.is_primary; });
  // Without a primary span the first one gives the position; the list is known not to be empty
  // here.
  if (span == message.spans.end()) span = message.spans.begin();
  Problem problem;
  problem.file_path = problem_path(canonical_, root_text_, span->file_name);
  problem.source = std::string(kCargoCheckSource);
  problem.message = message_text(message);
  if (message.code) problem.code = message.code->code;
  // Cargo counts lines and columns from 1, a Problem from 0: 12 becomes 11. Raising 0 to 1 first
  // keeps the unsigned subtraction from wrapping.
  problem.line = std::max<std::uint32_t>(span->line_start, 1) - 1;
  problem.column = std::max<std::uint32_t>(span->column_start, 1) - 1;
  problem.severity = severity_of(message.level);

  // A problem cargo reports more than once (--all-targets checks a file once per target) counts
  // once.
  Key key{problem.file_path, problem.line, problem.column, problem.code, problem.message};
  // Checked before the limit, so a repeat of a held problem is not counted again once the list is
  // full.
  if (held_keys_.contains(key)) return;
  if (held_.size() < limit_) {
    held_keys_.insert(std::move(key));
    held_.push_back(std::move(problem));
    ++total_;
    return;
  }
  const std::string& code = problem.code ? *problem.code : std::string();
  // Past the limit only a hash is kept, not the problem's text. With a limit of 1, problems A, B,
  // B leave A held and a total of 2. The "1" or "0" tells an empty code from a missing one.
  const std::size_t hash =
      std::hash<std::string>{}(problem.file_path + '\0' + std::to_string(problem.line) + ':' +
                               std::to_string(problem.column) + '\0' + (problem.code ? "1" : "0") +
                               code + '\0' + problem.message);
  if (counted_.insert(hash).second) ++total_;
}

// Empties the held list but leaves the keys and the total, so a problem already taken is still
// recognised as a repeat. The stable sort keeps cargo's order among problems at the same position.
std::vector<Problem> CargoProblemReader::take() {
  std::vector<Problem> problems = std::move(held_);
  held_.clear();
  std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
    return std::tie(a.file_path, a.line, a.column) < std::tie(b.file_path, b.line, b.column);
  });
  return problems;
}

std::vector<Problem> parse_cargo_diagnostics(const fs::path& root, std::string_view output) {
  // With the largest possible limit every distinct problem is held.
  CargoProblemReader reader(root, std::numeric_limits<std::size_t>::max());
  while (!output.empty()) {
    const size_t end = output.find('\n');
    reader.read_line(output.substr(0, end));
    // A last line without a line feed was read whole, so everything left is dropped and the loop
    // ends.
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
  }
  return reader.take();
}

}  // namespace vy::app
