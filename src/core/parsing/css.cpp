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

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Past the "[...]" or "(...)" that opens at `i` (quoted strings and nested pairs inside it
// passed over): the index after its closing character, or the end.
size_t skip_bracketed(std::string_view piece, size_t i) {
  const char open = piece[i];
  const char close = open == '[' ? ']' : ')';
  size_t depth = 0;
  for (; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '"' || c == '\'') {
      for (++i; i < piece.size() && piece[i] != c; ++i) {
        if (piece[i] == '\\') ++i;
      }
      continue;
    }
    if (c == open) ++depth;
    if (c == close && --depth == 0) return i + 1;
  }
  return piece.size();
}

// The pseudo-classes whose arguments are selectors, where element names can stand.
bool takes_selector_arguments(std::string_view pseudo) {
  static constexpr std::string_view kNames[] = {"is",          "not",     "where",        "has",
                                                "matches",     "host",    "host-context", "slotted",
                                                "-webkit-any", "-moz-any"};
  return std::find(std::begin(kNames), std::end(kNames), pseudo) != std::end(kNames);
}

// A hyphenated word is a custom element only where an element name can stand: the name after ":"
// or "::" is a pseudo-class or pseudo-element, and "[...]" holds an attribute's name and value.
void collect_piece_names(std::string_view piece, std::vector<std::string>& names) {
  size_t i = 0;
  while (i < piece.size()) {
    char c = piece[i];
    if (c == '[') {
      i = skip_bracketed(piece, i);
      continue;
    }
    if (c == ':') {
      ++i;
      if (i < piece.size() && piece[i] == ':') ++i;
      const size_t start = i;
      while (i < piece.size() && is_name_char(piece[i])) ++i;
      const std::string_view pseudo = piece.substr(start, i - start);
      if (i < piece.size() && piece[i] == '(' && !takes_selector_arguments(pseudo)) {
        i = skip_bracketed(piece, i);
      }
      continue;
    }
    if (c == '.' || c == '#' || is_ascii_letter(c)) {
      size_t start = i++;
      while (i < piece.size() && is_name_char(piece[i])) ++i;
      std::string_view name = piece.substr(start, i - start);
      // A class or id name never starts with a digit: ".5" of "12.5%" is a number.
      bool counts = is_ascii_letter(c) ? name.find('-') != std::string_view::npos
                                       : name.size() >= 2 && !is_digit(name[1]);
      if (counts) names.emplace_back(name);
      continue;  // the character that ended the name may start the next one
    }
    ++i;
  }
}

// The text with every comment's characters turned into spaces (line breaks kept), so that neither
// scan reads words of a comment; quoted strings are passed over, so "/*" inside one opens nothing.
std::string without_comments(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '"' || c == '\'') {
      for (++i; i < out.size() && out[i] != c && out[i] != '\n'; ++i) {
        if (out[i] == '\\') ++i;
      }
      continue;
    }
    if (c != '/' || i + 1 >= out.size() || out[i + 1] != '*') continue;
    size_t end = out.find("*/", i + 2);
    end = end == std::string::npos ? out.size() : end + 2;
    for (; i < end; ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
    --i;
  }
  return out;
}

// Calls `on_prelude` with the text before each "{" back to the previous "{", "}" or ";": the
// selector text of a rule, or an at-rule's prelude. Braces and semicolons inside quoted strings do
// not count.
template <class OnPrelude>
void for_each_prelude(std::string_view text, OnPrelude&& on_prelude) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i) {
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    if (c == '{') on_prelude(text.substr(start, i - start));
    if (c == '{' || c == '}' || c == ';') start = i + 1;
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
  const std::string code = without_comments(text);
  ParsedFile file;
  for (std::string_view rest = code; !rest.empty();) {
    size_t newline = rest.find('\n');
    std::string_view line = trim_white_space(rest.substr(0, newline));
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    if (!line.starts_with("@import")) continue;
    if (auto literal = first_string_literal(line)) {
      if (auto reference = normalize_local_reference(*literal))
        file.imports.push_back(std::move(*reference));
    }
  }

  // Only a rule's selector text names selectors: declarations end at "}" or ";", and an at-rule's
  // prelude (@media, @keyframes, @font-face, ...) is none.
  std::unordered_set<std::string> emitted;
  for_each_prelude(code, [&](std::string_view prelude) {
    std::string_view selector_text = trim_white_space(prelude);
    if (selector_text.starts_with('@')) return;
    for (std::string& name : collect_selector_names(selector_text)) {
      if (emitted.insert(name).second) {
        file.symbols.push_back({name, SymbolCategory::UiComponent,
                                NodeKind::named(NodeKindTag::UiComponent, name), std::nullopt});
      }
    }
  });
  std::sort(file.imports.begin(), file.imports.end());
  file.imports.erase(std::unique(file.imports.begin(), file.imports.end()), file.imports.end());
  return file;
}

}  // namespace vy
