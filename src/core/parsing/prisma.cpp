/*
 * Scans a Prisma schema line by line, with at most one model open at a time. Models and the base
 * types of their fields are collected first; relations are made after the last line, when the
 * names of all models found are known, so a field may refer to a model further down.
 */
#include "core/parsing/prisma.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/line_scan.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

// The model whose lines are being read; its span comes from the header line.
struct OpenModel {
  std::string name;
  std::optional<GraphSourceSpan> span;
};

// The base type of a field line ("posts Post[]" gives "Post"). It names a related model when it is
// a model of the schema, whatever the case of its first letter: schemas read from an existing
// database keep the tables' lower-case names.
std::optional<std::string_view> field_base_type(std::string_view line) {
  // Expects a trimmed line, so the first word is the field's name and the second its type; a line
  // of one word has no type.
  std::string_view rest = line.substr(find_white_space_or(line, 0));
  rest = trim_white_space_start(rest);
  if (rest.empty()) return std::nullopt;
  std::string_view type = rest.substr(0, find_white_space_or(rest, 0));
  while (!type.empty() && type.back() == '?') type.remove_suffix(1);
  while (type.ends_with("[]")) type.remove_suffix(2);
  if (type.empty()) return std::nullopt;
  return type;
}

}  // namespace

Result<ParsedFile> parse_prisma(std::string_view text, std::optional<std::string_view>,
                                ParseDeadline) {
  std::optional<OpenModel> open;
  std::vector<OpenModel> models;
  std::vector<std::pair<std::string, std::string>> fields;
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    const uint32_t line_index = index++;
    const std::string_view t = trim_white_space(line);
    if (t.empty() || t.starts_with("//")) continue;
    if (!open) {
      if (!t.starts_with("model ")) continue;
      const std::string_view rest = t.substr(6);
      // Stopping at "{" as well lets "model Post{" give "Post".
      const std::string_view name =
          trim_white_space(rest.substr(0, find_white_space_or(rest, 0, "{")));
      if (!name.empty()) open = OpenModel{std::string(name), line_span(line, line_index)};
      continue;
    }
    // Block attributes such as "@@index([id])" are not fields.
    if (t.front() == '@') continue;
    if (t.front() == '}') {
      models.push_back(std::move(*open));
      open.reset();
      continue;
    }
    // Scalar types are noted too: "title String" adds a pair that the name check after the scan
    // drops.
    if (auto type = field_base_type(t)) fields.emplace_back(open->name, std::string(*type));
  }
  // A model still open at the end of the text is kept.
  if (open) models.push_back(std::move(*open));

  ParsedFile file;
  std::set<std::string, std::less<>> names;
  for (OpenModel& model : models) {
    names.insert(model.name);
    file.symbols.push_back({model.name, SymbolCategory::Type,
                            NodeKind::named(NodeKindTag::DbModel, model.name), model.span});
  }
  for (auto& [model, type] : fields) {
    if (!names.contains(type)) continue;
    file.relations.push_back({std::move(model), SymbolCategory::Type, std::move(type),
                              SymbolCategory::Type, EdgeKind::References});
  }
  return file;
}

}  // namespace vy
