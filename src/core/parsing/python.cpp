#include "core/parsing/python.h"

#include <algorithm>
#include <utility>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/line_scan.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

struct PendingRoute {
  std::string method;
  std::string path;
};

// Splits at "," and cuts each piece before its first " as ", trimmed.
std::vector<std::string_view> import_names(std::string_view list) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    std::string_view piece = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (const size_t as = piece.find(" as "); as != std::string_view::npos)
      piece = piece.substr(0, as);
    names.push_back(trim_white_space(piece));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return names;
}

void read_import(std::string_view rest, std::vector<std::string>& imports) {
  for (std::string_view name : import_names(rest)) {
    if (!name.empty()) imports.emplace_back(name);
  }
}

void read_from_import(std::string_view rest, std::vector<std::string>& imports) {
  const size_t split = rest.find(" import ");
  if (split == std::string_view::npos) return;
  const std::string_view module = trim_white_space(rest.substr(0, split));
  if (!module.empty()) imports.emplace_back(module);
  // A module made only of dots ("from . import views") joins its names without another dot.
  const bool only_dots = !module.empty() && module.find_first_not_of('.') == std::string_view::npos;
  for (std::string_view name : import_names(rest.substr(split + 8))) {
    if (name.empty() || name == "*") continue;
    if (module.empty()) {
      imports.emplace_back(name);
    } else if (only_dots) {
      imports.push_back(std::string(module) + std::string(name));
    } else {
      imports.push_back(std::string(module) + "." + std::string(name));
    }
  }
}

std::string_view strip_both_ends(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// A route decorator such as @app.get('/items'); none for any other decorator.
std::optional<PendingRoute> route_decorator(std::string_view decorator) {
  const size_t open = decorator.find('(');
  const size_t close = decorator.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  const std::string_view callee = trim_white_space(decorator.substr(1, open - 1));
  std::string_view argument = decorator.substr(open + 1, close - open - 1);
  argument = argument.substr(0, argument.find(','));
  std::string_view path = strip_both_ends(strip_both_ends(trim_white_space(argument), '"'), '\'');
  const size_t dot = callee.rfind('.');
  const std::string_view method_text =
      trim_white_space(dot == std::string_view::npos ? callee : callee.substr(dot + 1));
  if (method_text.empty()) return std::nullopt;
  std::string method = ascii_uppercase(method_text);
  static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
    return std::nullopt;
  return PendingRoute{std::move(method), path.empty() ? std::string("/") : std::string(path)};
}

struct ClassHead {
  std::string_view name;
  std::vector<std::string_view> bases;
};

ClassHead class_head(std::string_view rest) {
  std::string_view head = trim_white_space(rest.substr(0, rest.find(':')));
  ClassHead result;
  const size_t open = head.find('(');
  if (open == std::string_view::npos) {
    result.name = head;
    return result;
  }
  result.name = trim_white_space(head.substr(0, open));
  std::string_view bases = head.substr(open + 1);
  while (!bases.empty() && bases.back() == ')') bases.remove_suffix(1);
  size_t start = 0;
  while (true) {
    const size_t comma = bases.find(',', start);
    const std::string_view piece = trim_white_space(bases.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) result.bases.push_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return result;
}

// Where each physical line starts: in code, or inside a string literal that an earlier line opened
// (a triple-quoted string, or a quoted one continued with a backslash). A line that starts inside a
// string is text, never a declaration.
class StringState {
 public:
  bool in_string() const { return quote_ != 0; }

  // Reads one line (without its terminator) from the current state to the state at its end.
  void scan(std::string_view line) {
    size_t i = 0;
    if (in_string()) i = close_string(line, 0);
    while (i < line.size()) {
      const char c = line[i];
      if (c == '#') return;  // a comment runs to the end of the line
      if (c == '"' || c == '\'') {
        i = open_string(line, i);
        continue;
      }
      if (is_word_char(c)) {
        // A prefix such as r, b, f or rb right before a quote belongs to the string.
        const size_t start = i;
        while (i < line.size() && is_word_char(line[i])) ++i;
        if (i < line.size() && (line[i] == '"' || line[i] == '\'') &&
            is_prefix(line.substr(start, i - start)))
          i = open_string(line, i);
        continue;
      }
      ++i;
    }
  }

 private:
  static bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static bool is_prefix(std::string_view word) {
    if (word.empty() || word.size() > 2) return false;
    for (char c : word) {
      switch (c) {
        case 'r':
        case 'R':
        case 'b':
        case 'B':
        case 'u':
        case 'U':
        case 'f':
        case 'F':
          break;
        default:
          return false;
      }
    }
    return true;
  }

  // `at` is an opening quote; the offset after the string, or the line's end with the string open.
  size_t open_string(std::string_view line, size_t at) {
    quote_ = line[at];
    triple_ = at + 2 < line.size() && line[at + 1] == quote_ && line[at + 2] == quote_;
    return close_string(line, at + (triple_ ? 3 : 1));
  }

  // Looks for the end of the open string from `from`; a backslash always takes the next character
  // with it (in raw strings too, where it keeps a quote from closing the string).
  size_t close_string(std::string_view line, size_t from) {
    for (size_t i = from; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\\') {
        if (i + 1 == line.size()) return line.size();  // continued on the next line
        ++i;
        continue;
      }
      if (c != quote_) continue;
      if (!triple_) {
        quote_ = 0;
        return i + 1;
      }
      if (i + 2 < line.size() && line[i + 1] == quote_ && line[i + 2] == quote_) {
        quote_ = 0;
        return i + 3;
      }
    }
    // A one-quote string ends with its line unless a backslash continued it (returned above).
    if (!triple_) quote_ = 0;
    return line.size();
  }

  char quote_ = 0;  // 0: in code
  bool triple_ = false;
};

}  // namespace

void filter_python_relations(std::vector<ParsedRelation>& relations,
                             const std::set<std::string, std::less<>>& class_names) {
  std::erase_if(relations, [&](const ParsedRelation& r) {
    if (r.kind == EdgeKind::Contains) return false;
    return !class_names.contains(r.source_name) || !class_names.contains(r.target_name);
  });
}

Result<ParsedFile> parse_python(std::string_view text, std::optional<std::string_view>,
                                ParseDeadline) {
  ParsedFile file;
  std::optional<PendingRoute> pending;
  std::set<std::string, std::less<>> class_names;
  StringState strings;
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    const uint32_t line_index = index++;
    const bool in_string = strings.in_string();
    strings.scan(line);
    const std::string_view t = trim_white_space(line);
    if (t.empty() || t.front() == '#') continue;
    if (in_string) {
      // Text of a string (a docstring's example code, say): not a statement of the module.
      pending.reset();
      continue;
    }
    const std::optional<GraphSourceSpan> span = line_span(line, line_index);
    if (t.starts_with("import ")) {
      read_import(t.substr(7), file.imports);
      pending.reset();
      continue;
    }
    if (t.starts_with("from ")) {
      read_from_import(t.substr(5), file.imports);
      pending.reset();
      continue;
    }
    if (t.front() == '@') {
      if (auto route = route_decorator(t)) pending = std::move(route);
      continue;
    }
    if (t.starts_with("class ")) {
      ClassHead head = class_head(t.substr(6));
      if (!head.name.empty()) {
        std::string name(head.name);
        file.symbols.push_back(
            {name, SymbolCategory::Type, NodeKind::named(NodeKindTag::Class, name), span});
        class_names.insert(name);
        for (std::string_view base : head.bases) {
          file.relations.push_back({name, SymbolCategory::Type, std::string(base),
                                    SymbolCategory::Type, EdgeKind::Inherits});
        }
        pending.reset();
        continue;
      }
    }
    std::optional<std::string_view> def_rest;
    if (t.starts_with("def ")) {
      def_rest = t.substr(4);
    } else if (t.starts_with("async def ")) {
      def_rest = t.substr(10);
    }
    if (def_rest) {
      const std::string_view name_text = trim_white_space(def_rest->substr(0, def_rest->find('(')));
      if (!name_text.empty()) {
        std::string name(name_text);
        file.symbols.push_back(
            {name, SymbolCategory::Function, NodeKind::named(NodeKindTag::Function, name), span});
        if (pending) {
          NodeKind endpoint = NodeKind::api_endpoint(pending->method, pending->path, name);
          std::string key = endpoint_key(endpoint);
          file.symbols.push_back({key, SymbolCategory::Endpoint, std::move(endpoint), span});
          file.relations.push_back({std::move(key), SymbolCategory::Endpoint, name,
                                    SymbolCategory::Function, EdgeKind::Contains});
          pending.reset();
        }
        continue;
      }
    }
    pending.reset();
  }
  filter_python_relations(file.relations, class_names);
  return file;
}

}  // namespace vy
