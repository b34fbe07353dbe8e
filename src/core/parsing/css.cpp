#include "core/parsing/css.h"

#include <algorithm>
#include <unordered_set>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/markup_scan.h"
#include "core/parsing/internal/tree_parse.h"
#include "core/support/unicode.h"
#include "core/treesitter/languages.h"

namespace vy {

namespace {
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_name_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void collect_piece_names(std::string_view piece, std::vector<std::string>& names) {
  size_t i = 0;
  while (i < piece.size()) {
    char c = piece[i];
    if (c == '.' || c == '#' || is_ascii_letter(c)) {
      size_t start = i++;
      while (i < piece.size() && is_name_char(piece[i])) ++i;
      std::string_view name = piece.substr(start, i - start);
      bool counts =
          is_ascii_letter(c) ? name.find('-') != std::string_view::npos : name.size() >= 2;
      if (counts) names.emplace_back(name);
      continue;  // the character that ended the name may start the next one
    }
    ++i;
  }
}
}  // namespace

std::vector<std::string> collect_selector_names(std::string_view selector_text) {
  std::vector<std::string> names;
  while (true) {
    size_t comma = selector_text.find(',');
    std::string_view piece = trim_white_space(selector_text.substr(0, comma));
    if (!piece.empty() && piece.front() != '@') collect_piece_names(piece, names);
    if (comma == std::string_view::npos) break;
    selector_text.remove_prefix(comma + 1);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Result<ParsedFile> parse_css(std::string_view text, std::optional<std::string_view>,
                             ParseDeadline deadline) {
  // The grammar only has to accept the text; everything is read from the raw text below.
  if (auto gate = parsing_detail::parse_tree(tree_sitter_css(), "CSS", text, deadline); !gate) {
    return fail(gate.error());
  }
  ParsedFile file;
  for (std::string_view rest = text; !rest.empty();) {
    size_t newline = rest.find('\n');
    std::string_view line = trim_white_space(rest.substr(0, newline));
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    if (!line.starts_with("@import")) continue;
    if (auto literal = first_string_literal(line)) {
      if (auto reference = normalize_local_reference(*literal))
        file.imports.push_back(std::move(*reference));
    }
  }

  std::unordered_set<std::string> emitted;
  for (std::string_view remainder = text;;) {
    size_t brace = remainder.find('{');
    if (brace == std::string_view::npos) break;
    std::string_view prelude = remainder.substr(0, brace);
    if (size_t semicolon = prelude.rfind(';'); semicolon != std::string_view::npos) {
      prelude.remove_prefix(semicolon + 1);
    }
    for (std::string& name : collect_selector_names(trim_white_space(prelude))) {
      if (emitted.insert(name).second) {
        file.symbols.push_back({name, SymbolCategory::UiComponent,
                                NodeKind::named(NodeKindTag::UiComponent, name), std::nullopt});
      }
    }
    remainder.remove_prefix(brace + 1);
  }
  std::sort(file.imports.begin(), file.imports.end());
  file.imports.erase(std::unique(file.imports.begin(), file.imports.end()), file.imports.end());
  return file;
}

}  // namespace vy
