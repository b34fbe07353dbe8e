#pragma once
// The edits a user saves, made to a real file of the corpus: a statement typed inside a function,
// and a new function declared beside it. Both go at the function nearest the middle of the file,
// so that the symbols after it move, as they do when a file is edited.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy::bench::corpus {

struct SavedEdits {
  std::string inside_function;    // the text with a statement added to a function's body
  std::string added_declaration;  // the text with a function declared before that function
};

namespace detail {

inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

inline std::string_view indentation(std::string_view line) {
  return line.substr(0, line.find_first_not_of(" \t"));
}

inline std::string_view trimmed(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const size_t end = line.find_last_not_of(" \t\r\n");
  return line.substr(start, end - start + 1);
}

// A function declaration whose body starts on the next line: a Python `def …:` followed by a more
// indented line, or a JavaScript/TypeScript `function … {` statement.
inline bool opens_function_body(bool python, std::string_view line, std::string_view next) {
  const std::string_view t = trimmed(line);
  if (python) {
    return (t.starts_with("def ") || t.starts_with("async def ")) && t.ends_with(":") &&
           !trimmed(next).empty() && indentation(next).size() > indentation(line).size();
  }
  for (std::string_view prefix : {"function ", "async function ", "export function ",
                                  "export async function ", "export default function "}) {
    if (t.starts_with(prefix)) return t.ends_with("{");
  }
  return false;
}

}  // namespace detail

// None when the text has no function whose body starts on its own line.
inline std::optional<SavedEdits> saved_edits(std::string_view text, bool python) {
  const std::vector<std::string_view> lines = detail::lines_of(text);
  std::optional<size_t> site;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!detail::opens_function_body(python, lines[i], lines[i + 1])) continue;
    const auto distance = [&](size_t line) {
      return line > lines.size() / 2 ? line - lines.size() / 2 : lines.size() / 2 - line;
    };
    if (!site || distance(i) < distance(*site)) site = i;
  }
  if (!site) return std::nullopt;
  const std::string indent(detail::indentation(lines[*site]));
  const std::string body(python ? detail::indentation(lines[*site + 1]) : indent + "  ");
  const std::string statement = body + (python ? "edited = 1\n" : "edited = 1;\n");
  const std::string declaration =
      python ? indent + "def added_declaration(*args):\n" + indent + "    return args\n\n"
             : indent + "function addedDeclaration() {\n" + indent + "  return 1;\n" + indent +
                   "}\n\n";
  SavedEdits edits;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == *site) edits.added_declaration += declaration;
    edits.inside_function += lines[i];
    edits.added_declaration += lines[i];
    if (i == *site) edits.inside_function += statement;
  }
  return edits;
}

}  // namespace vy::bench::corpus
