/*
 * Finds table names in SQL by searching for keywords rather than by parsing the grammar. parse_sql
 * goes line by line and remembers the table whose CREATE or ALTER statement is still open, so that
 * foreign keys on later lines are credited to it. extract_sql_table_names searches a whole piece
 * of text at once. Both search an upper-case copy but read names from the original, through
 * read_sql_identifier, so names keep their case.
 */
#include "core/parsing/sql.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/line_scan.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

// Counted in bytes; a name of exactly this length is still accepted.
constexpr size_t kMaxIdentifierToken = 1024;

// Keywords are found in an ASCII-only upper-case copy, which keeps every byte offset of the
// original text.
bool starts_with_ascii_upper(std::string_view text, std::string_view upper_prefix) {
  return text.size() >= upper_prefix.size() &&
         ascii_uppercase(text.substr(0, upper_prefix.size())) == upper_prefix;
}

std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// A byte that may stand inside an unquoted identifier (any byte of a non-ASCII character too).
bool is_identifier_byte(char c) {
  // Plain char may be signed, and then the bytes of non-ASCII characters would be negative and
  // fail the 0x80 test.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || c == '_' || c == '$';
}

// The names after each `keyword` that stands as a whole word: inside a longer word ("preferences",
// "system_preferences_pkey") it is no keyword.
void append_names_after(std::string_view text, const std::string& upper, std::string_view keyword,
                        std::vector<std::string>& names) {
  size_t from = 0;
  while (true) {
    const size_t at = upper.find(keyword, from);
    if (at == std::string::npos) return;
    // Moves past the keyword before the checks, so a rejected match still advances the search and
    // the loop ends.
    from = at + keyword.size();
    if (at > 0 && is_identifier_byte(upper[at - 1])) continue;
    if (from < upper.size() && is_identifier_byte(upper[from])) continue;
    if (auto name = read_sql_identifier(text.substr(from))) names.push_back(std::move(*name));
  }
}

}  // namespace

// Reads `public."Users" (id` as Users: the name ends at the space, the part up to the last dot is
// dropped, then the quotes go. Leading white space is skipped first because it would otherwise end
// the name at once.
std::optional<std::string> read_sql_identifier(std::string_view text) {
  text = trim_white_space_start(text);
  if (text.empty()) return std::nullopt;
  // No real identifier is this long; giving up keeps a long word of repeated keywords linear.
  const size_t end = find_white_space_or(text.substr(0, kMaxIdentifierToken + 1), 0, "(,;");
  if (end > kMaxIdentifierToken) return std::nullopt;
  std::string_view name = trim_white_space(text.substr(0, end));
  while (!name.empty() && name.back() == ')') name.remove_suffix(1);
  // Empty when a parenthesis comes first, as in `FROM (SELECT ...`, so a subquery gives no name.
  // The closing parentheses removed above come from text such as `FROM users)`.
  if (name.empty()) return std::nullopt;
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
    name = name.substr(dot + 1);
  name = trim_white_space(name);
  name = trim_char(name, '"');
  name = trim_char(name, '`');
  name = trim_char(name, '[');
  name = trim_char(name, ']');
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

// Looks at the first occurrence only, and the keyword must be given in upper case because it is
// compared with the upper-case copy.
std::optional<std::string> table_after_keyword(std::string_view line, std::string_view keyword) {
  const std::string upper = ascii_uppercase(line);
  const size_t at = upper.find(keyword);
  if (at == std::string::npos) return std::nullopt;
  std::string_view rest = trim_white_space(line.substr(at + keyword.size()));
  if (keyword == "CREATE TABLE" && starts_with_ascii_upper(rest, "IF NOT EXISTS")) {
    // 13 is the length of "IF NOT EXISTS"; without this step the table would be read as IF.
    rest = trim_white_space(rest.substr(13));
  } else if (keyword == "ALTER TABLE" && starts_with_ascii_upper(rest, "ONLY ")) {
    // The test includes the space, so a table named only_users is left whole. Cutting four
    // characters removes just the word.
    rest = trim_white_space(rest.substr(4));
  }
  return read_sql_identifier(rest);
}

std::vector<std::string> referenced_tables(std::string_view line) {
  std::vector<std::string> names;
  append_names_after(line, ascii_uppercase(line), "REFERENCES", names);
  return names;
}

void add_reference_relations(std::vector<ParsedRelation>& relations, std::string_view table,
                             const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    relations.push_back({std::string(table), SymbolCategory::Type, name, SymbolCategory::Type,
                         EdgeKind::References});
  }
}

Result<ParsedFile> parse_sql(std::string_view text, std::optional<std::string_view>,
                             ParseDeadline) {
  ParsedFile file;
  // Keyed by name, so each table becomes one symbol and the symbols come out sorted.
  std::map<std::string, std::optional<GraphSourceSpan>, std::less<>> tables;
  // The table of the statement that is still open; empty between statements.
  std::optional<std::string> current;
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    // Counted before blank and comment lines are skipped, so spans keep the true line numbers.
    const uint32_t line_index = index++;
    const std::string_view code = trim_white_space(line.substr(0, line.find("--")));
    if (code.empty()) continue;
    const bool ends_statement = code.find(';') != std::string_view::npos;
    if (auto table = table_after_keyword(code, "CREATE TABLE")) {
      // The first CREATE TABLE for a name sets its span; a repeated one adds only its references.
      if (!tables.contains(*table)) tables.emplace(*table, line_span(line, line_index));
      add_reference_relations(file.relations, *table, referenced_tables(code));
      // The move comes last because the lines above still read the name.
      current = ends_statement ? std::nullopt : std::move(table);
    } else if (auto altered = table_after_keyword(code, "ALTER TABLE")) {
      // An altered table gets relations but no symbol, since it may be created elsewhere.
      add_reference_relations(file.relations, *altered, referenced_tables(code));
      current = ends_statement ? std::nullopt : std::move(altered);
    } else if (current) {
      // References are read before the statement is closed, so a last line such as `REFERENCES
      // users(id));` still counts.
      add_reference_relations(file.relations, *current, referenced_tables(code));
      if (ends_statement) current.reset();
    }
  }
  for (auto& [name, span] : tables) {
    file.symbols.push_back(
        {name, SymbolCategory::Type, NodeKind::named(NodeKindTag::DbModel, name), span});
  }
  return file;
}

std::vector<std::string> extract_sql_table_names(std::string_view text) {
  const std::string upper = ascii_uppercase(text);
  std::vector<std::string> names;
  for (std::string_view keyword : {"INSERT INTO", "DELETE FROM", "FROM", "JOIN", "UPDATE"}) {
    append_names_after(text, upper, keyword, names);
  }
  // "DELETE FROM users" is found under both DELETE FROM and FROM. Sorting puts the equal names
  // side by side, which unique needs to remove them.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vy
