/*
 * Turns paths, byte offsets and language-server texts into the strings and positions the editor
 * shows. The functions keep no state between calls, so each result depends on the arguments alone.
 * Offsets count bytes while columns count decoded characters, so converting between them means
 * walking UTF-8 text; the overload with line starts confines that walk to one line.
 */
#include "app/components/editor/editor_labels.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/components/text_editing/text_offsets.h"
#include "app/state/text_columns.h"
#include "core/support/unicode.h"

namespace vy::app {

std::string_view language_label(std::string_view path) {
  // Keys must be lower case, since they are compared with a lower-cased extension. The array size
  // must equal the number of rows: a spare empty pair would match a path ending in a dot and
  // return an empty label.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kLabels{{
      {"rs", "Rust"},
      {"ts", "TypeScript"},
      {"js", "JavaScript"},
      {"tsx", "TSX"},
      {"md", "Markdown"},
      {"py", "Python"},
      {"go", "Go"},
      {"kt", "Kotlin"},
      {"java", "Java"},
      {"jsx", "JSX"},
      {"yml", "YAML"},
      {"yaml", "YAML"},
      {"css", "CSS"},
      {"scss", "SCSS"},
      {"html", "HTML"},
      {"sql", "SQL"},
      {"json", "JSON"},
      {"toml", "TOML"},
  }};
  const std::size_t dot = path.rfind('.');
  // Without a dot the whole path is the key, so a file named "go" is labelled Go, while "Makefile"
  // falls through to Text.
  const std::string extension =
      ascii_lowercase(dot == std::string_view::npos ? path : path.substr(dot + 1));
  for (const auto& [key, label] : kLabels) {
    if (key == extension) return label;
  }
  return "Text";
}

std::string folder_line(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    // The end counts as a separator so the last part is stored too; it is tested first because
    // path[i] is out of range there.
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 2) return {};
  std::string line;
  // Leaves out the last part, the file name: "src/app/main.rs" gives "src / app".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) line += " / ";
    line += parts[i];
  }
  return line;
}

TextPosition position_of_offset(std::string_view text, std::size_t offset) {
  TextPosition position;
  std::size_t pos = 0;
  while (pos < offset && pos < text.size()) {
    const DecodedChar c = decode_utf8_at(text, pos);
    // Advancing by at least one byte keeps the loop from stalling on a zero length.
    pos += std::max<std::size_t>(c.length, 1);
    if (c.code == U'\n') {
      ++position.line;
      position.column = 0;
    } else {
      ++position.column;
    }
  }
  return position;
}

TextPosition position_of_offset(std::string_view text, LineStarts line_starts, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t row = row_of_offset(line_starts, offset);
  const std::size_t start = line_starts[row];
  TextPosition position = position_of_offset(text.substr(start), offset - start);
  position.line += static_cast<std::uint32_t>(row);
  return position;
}

std::size_t offset_of_position(std::string_view text, std::uint32_t line, std::uint32_t column) {
  const std::optional<std::size_t> start = line_start(text, line);
  if (!start) return text.size();
  return *start + scalar_column_offset(line_text(text, line), column);
}

namespace {

// A markdown code fence: up to three spaces, then ``` or ~~~ (the language name may follow).
bool is_fence_line(std::string_view line) {
  std::size_t indent = 0;
  while (indent < line.size() && indent < 3 && line[indent] == ' ') ++indent;
  // A fourth space stays in rest, so a line indented that far is kept as text.
  const std::string_view rest = line.substr(indent);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

}  // namespace

std::optional<std::string> reduce_hover_text(std::string_view text, std::size_t max_lines) {
  if (trim_white_space(text).empty()) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  std::size_t kept = 0;
  bool any_text = false;
  // Fence lines do not raise kept, so they use up none of the limit.
  while (start < text.size() && kept < max_lines) {
    std::size_t feed = text.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::size_t line_end = end;
    if (feed != std::string_view::npos && line_end > start && text[line_end - 1] == '\r') {
      --line_end;
    }
    const std::string_view line = text.substr(start, line_end - start);
    if (!is_fence_line(line)) {
      // The break goes before each kept line but the first, so "```cpp\nint x;\n```" becomes "int
      // x;" with no trailing break.
      if (kept > 0) out += '\n';
      out.append(line);
      any_text = any_text || !trim_white_space(line).empty();
      ++kept;
    }
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  if (!any_text) return std::nullopt;
  return out;
}

std::string code_action_detail(const std::optional<std::string>& kind,
                               const std::optional<std::string>& disabled_reason) {
  if (kind && disabled_reason) return *kind + " | " + *disabled_reason;
  if (kind) return *kind;
  if (disabled_reason) return *disabled_reason;
  return {};
}

std::string line_number_cell(std::size_t number) {
  std::string digits = std::to_string(number);
  // The size check also keeps the unsigned subtraction from wrapping: 42 gets two spaces, 12345
  // none.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return digits;
}

}  // namespace vy::app
