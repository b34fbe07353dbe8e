#include "core/parsing/graphql.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/line_scan.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

enum class Block { Outside, Schema, SchemaExtension, Object, Interface, Input, Enum };

// What a line leaves open for the lines after it: a """ description, or an argument list (or a
// directive's) whose ")" is still to come. Lines inside either give nothing.
struct OpenText {
  bool block_string = false;
  size_t parens = 0;
};

constexpr std::string_view kBlockQuote = R"(""")";

// The offset just past the """ that closes a block string, searched from `from`; npos when the
// line does not close it. \""" is an escaped quote, not the end.
size_t block_string_end(std::string_view line, size_t from) {
  for (size_t at = line.find(kBlockQuote, from); at != std::string_view::npos;
       at = line.find(kBlockQuote, at + 1)) {
    if (at == 0 || line[at - 1] != '\\') return at + kBlockQuote.size();
  }
  return std::string_view::npos;
}

// The offset just past the quote that closes a "…" string opened before `from`; npos when the
// line ends first (such a string cannot span lines).
size_t string_end(std::string_view line, size_t from) {
  for (size_t at = from; at < line.size(); ++at) {
    if (line[at] == '\\') {
      ++at;
    } else if (line[at] == '"') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// The line without the description that opens it (a """ block, or a "…" string), or, when the
// description lasts to its end or beyond, none. A line that goes on inside a block string from the
// lines before it is treated the same way.
std::optional<std::string_view> after_descriptions(std::string_view line, OpenText& open) {
  size_t at = 0;
  if (open.block_string) {
    at = block_string_end(line, 0);
    if (at == std::string_view::npos) return std::nullopt;
    open.block_string = false;
  }
  for (std::string_view rest = trim_white_space(line.substr(at));;
       rest = trim_white_space(rest.substr(at))) {
    if (rest.starts_with(kBlockQuote)) {
      at = block_string_end(rest, kBlockQuote.size());
      if (at == std::string_view::npos) {
        open.block_string = true;
        return std::nullopt;
      }
    } else if (rest.starts_with('"')) {
      at = string_end(rest, 1);
      if (at == std::string_view::npos) return std::nullopt;
    } else {
      return rest;
    }
  }
}

// Follows the rest of the line for what it leaves open: parentheses outside strings and comments,
// and a block string that starts and does not end on it. Returns the offset just past the ")" that
// closes every parenthesis open before the line, or npos when none does.
size_t follow_open_text(std::string_view text, OpenText& open) {
  const bool was_open = open.parens > 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '#') return std::string_view::npos;
    if (c == '(') {
      ++open.parens;
    } else if (c == ')') {
      open.parens -= open.parens > 0;
      if (was_open && open.parens == 0) return at + 1;
    } else if (c == '"') {
      const bool block = text.substr(at).starts_with(kBlockQuote);
      const size_t end =
          block ? block_string_end(text, at + kBlockQuote.size()) : string_end(text, at + 1);
      if (end == std::string_view::npos) {
        open.block_string = block;
        return std::string_view::npos;
      }
      at = end - 1;
    }
  }
  return std::string_view::npos;
}

// The text up to the first White_Space character, "@" or "{".
std::string_view declared_name(std::string_view rest) {
  rest = trim_white_space_start(rest);
  const size_t i = find_white_space_or(rest, 0, "@{");
  return trim_white_space(rest.substr(0, i));
}

// The keyword counts only as a word of its own, and not before a colon: `typeName:`, `inputs` and
// `type : String` are fields.
bool begins_with_keyword(std::string_view text, std::string_view keyword) {
  if (!text.starts_with(keyword) || text.size() == keyword.size() ||
      find_white_space_or(text, keyword.size()) != keyword.size())
    return false;
  return !trim_white_space_start(text.substr(keyword.size())).starts_with(':');
}

// `schema {`, `schema @directive {`, or `schema` alone (or before a comment) with its "{" on a
// later line.
bool begins_schema(std::string_view text) {
  if (!text.starts_with("schema")) return false;
  const std::string_view rest = trim_white_space_start(text.substr(6));
  return rest.empty() || rest.front() == '{' || rest.front() == '@' ||
         (rest.size() < text.size() - 6 && rest.front() == '#');
}

bool is_name_start(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

// Past white space and commas, which separate tokens and mean nothing else.
size_t skip_ignored(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ',')) ++at;
  return at;
}

std::string_view read_name(std::string_view text, size_t& at) {
  const size_t from = at;
  while (at < text.size() && is_name_char(text[at])) ++at;
  return text.substr(from, at - from);
}

// Past the string that starts at `at`; npos when the line ends inside it.
size_t past_string(std::string_view text, size_t at) {
  if (text.substr(at).starts_with(kBlockQuote))
    return block_string_end(text, at + kBlockQuote.size());
  return string_end(text, at + 1);
}

// Past the group of brackets opened at `at`, strings inside skipped; npos when the line ends
// first.
size_t past_group(std::string_view text, size_t at) {
  size_t depth = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      at = past_string(text, at);
      if (at == std::string_view::npos) return at;
      --at;
    } else if (c == '#') {
      return std::string_view::npos;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && --depth == 0) {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// The offset just past the "{" that opens a declaration's block on its line (after its name,
// interfaces and directives), or npos.
size_t block_start(std::string_view text, size_t from) {
  for (size_t at = from; at < text.size();) {
    const char c = text[at];
    if (c == '{') return at + 1;
    if (c == '#') return std::string_view::npos;
    if (c == '"' || c == '(') {
      at = c == '"' ? past_string(text, at) : past_group(text, at);
      if (at == std::string_view::npos) return at;
    } else {
      ++at;
    }
  }
  return std::string_view::npos;
}

// A field (or enum value, or root operation) read from a line.
struct InlineField {
  std::string_view name;
  std::string_view type;  // the named type after ":", without list marks
};

// Past a type after ":" (a name in any list marks, each "!" and "]" after it).
size_t past_type(std::string_view text, size_t at, std::string_view& type) {
  at = skip_ignored(text, at);
  while (at < text.size() && text[at] == '[') at = skip_ignored(text, at + 1);
  type = read_name(text, at);
  while (at < text.size() &&
         (text[at] == ']' || text[at] == '!' || text[at] == ' ' || text[at] == '\t'))
    ++at;
  return at;
}

// Reads the fields of a block from `text` (the rest of a line inside the block) into `fields`.
// Returns the offset just past a "}" that ends the block there, or npos when the block goes on
// past the line. Each field is a name, its arguments, ":" and its type, a default value and
// directives; descriptions are passed over, and so is text that cannot begin a field (a group, a
// stray ":" and its type, a directive after an argument list that ended on an earlier line).
size_t read_inline_fields(std::string_view text, std::vector<InlineField>& fields) {
  constexpr size_t npos = std::string_view::npos;
  for (size_t at = 0;;) {
    at = skip_ignored(text, at);
    if (at >= text.size() || text[at] == '#') return npos;
    const char c = text[at];
    if (c == '}') return at + 1;
    if (c == '"') {
      at = past_string(text, at);
      if (at == npos) return npos;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      at = past_group(text, at);
      if (at == npos) return npos;
      continue;
    }
    if (c == ':') {
      std::string_view ignored;
      at = past_type(text, at + 1, ignored);
      continue;
    }
    if (c == '@') {
      ++at;
      (void)read_name(text, at);
      continue;
    }
    if (!is_name_start(c)) {
      ++at;
      continue;
    }
    InlineField field{read_name(text, at), {}};
    // What follows the name, each part optional; a group the line leaves open ends the reading.
    const auto past_optional_group = [&](char open) {
      at = skip_ignored(text, at);
      if (at < text.size() && text[at] == open) at = past_group(text, at);
      return at != npos;
    };
    if (!past_optional_group('(')) {
      fields.push_back(field);
      return npos;
    }
    if (at < text.size() && text[at] == ':') at = past_type(text, at + 1, field.type);
    if (at < text.size() && text[at] == '=') {
      at = skip_ignored(text, at + 1);
      if (at < text.size() && (text[at] == '[' || text[at] == '{')) {
        at = past_group(text, at);
      } else if (at < text.size() && text[at] == '"') {
        at = past_string(text, at);
      } else {
        while (at < text.size() &&
               (is_name_char(text[at]) || text[at] == '-' || text[at] == '.' || text[at] == '+'))
          ++at;
      }
      if (at == npos) {
        fields.push_back(field);
        return npos;
      }
    }
    for (at = skip_ignored(text, at); at < text.size() && text[at] == '@';
         at = skip_ignored(text, at)) {
      ++at;
      (void)read_name(text, at);
      if (!past_optional_group('(')) {
        fields.push_back(field);
        return npos;
      }
    }
    fields.push_back(field);
  }
}

constexpr std::array<std::string_view, 3> kOperations = {"query", "mutation", "subscription"};
constexpr std::array<const char*, 3> kMethods = {"QUERY", "MUTATION", "SUBSCRIPTION"};
constexpr std::array<std::string_view, 3> kDefaultRoots = {"Query", "Mutation", "Subscription"};

// What the first reading of the file finds, in the order of its lines: the declarations that give a
// type symbol, and the fields of object types (which are endpoints when their type is a root).
struct Found {
  enum class What { Type, Field };
  What what;
  std::string_view name;
  std::string_view owner;  // a field's object type; for a type, its own name
  NodeKindTag tag;
  bool object;  // a `type` declaration
  std::string_view line;
  uint32_t line_index;
};

struct Reading {
  Block block = Block::Outside;
  // The declaration's "{" is still to come: lines of `implements … & …` and directives may come
  // first.
  bool header_open = false;
  std::string_view owner;  // the object type whose fields are being read
  std::vector<Found> found;
  bool schema = false;  // a schema block names the roots
  std::array<std::string_view, 3> roots;
  std::array<std::string_view, 3> extended_roots;  // named by `extend schema` blocks

  // Reads the fields on the rest of a line inside the block; returns what follows a "}" that ends
  // the block there (empty when the block goes on).
  std::string_view fields_on(std::string_view line, uint32_t line_index, std::string_view text) {
    header_open = false;
    std::vector<InlineField> fields;
    const size_t closed = read_inline_fields(text, fields);
    for (const InlineField& field : fields) add_field(field, line, line_index);
    if (closed == std::string_view::npos) return {};
    block = Block::Outside;
    return text.substr(closed);
  }

  void add_field(const InlineField& field, std::string_view line, uint32_t line_index) {
    if (block == Block::Schema || block == Block::SchemaExtension) {
      for (size_t op = 0; op < kOperations.size(); ++op) {
        if (field.name != kOperations[op] || field.type.empty()) continue;
        if (block == Block::SchemaExtension) {
          extended_roots[op] = field.type;
          continue;
        }
        // A block that names no root (a stray `schema {`) leaves the default roots.
        if (!schema) roots = {};
        schema = true;
        roots[op] = field.type;
      }
    } else if (block == Block::Object) {
      found.push_back(
          {Found::What::Field, field.name, owner, NodeKindTag::Interface, false, line, line_index});
    }
  }

  // Opens a block declared on this line; returns the rest of the line after the block's "}"
  // when it ends there.
  std::string_view open_block(Block kind, std::string_view line, uint32_t line_index,
                              std::string_view t, size_t from) {
    block = kind;
    header_open = true;
    const size_t open = block_start(t, from);
    if (open == std::string_view::npos) return {};
    return fields_on(line, line_index, t.substr(open));
  }
};

// A line that declares a type, extends one or opens the schema block: the state changes and a
// declared type is noted. None when the line declares nothing; else the rest of the line after a
// "}" that ends the declaration's block on it.
std::optional<std::string_view> read_declaration(Reading& reading, std::string_view t,
                                                 std::string_view line, uint32_t line_index) {
  bool extension = false;
  if (begins_with_keyword(t, "extend")) {
    const std::string_view rest = trim_white_space_start(t.substr(6));
    if (begins_schema(rest))
      return reading.open_block(Block::SchemaExtension, line, line_index, rest, 6);
    if (begins_with_keyword(rest, "type") || begins_with_keyword(rest, "interface") ||
        begins_with_keyword(rest, "input") || begins_with_keyword(rest, "enum")) {
      extension = true;
      t = rest;
    }
  }
  if (begins_schema(t)) return reading.open_block(Block::Schema, line, line_index, t, 6);
  for (std::string_view keyword : {"type", "interface", "input", "enum"}) {
    if (!begins_with_keyword(t, keyword)) continue;
    const std::string_view after = t.substr(keyword.size());
    const std::string_view name = declared_name(after);
    // A declaration names a type; `input (x: Int): Int` is a field with its arguments.
    if (name.empty() || !is_name_start(name.front())) continue;
    const bool object = keyword == "type";
    reading.owner = name;
    if (!extension) {
      const NodeKindTag tag = keyword == "enum" ? NodeKindTag::Enum : NodeKindTag::Interface;
      reading.found.push_back({Found::What::Type, name, name, tag, object, line, line_index});
    }
    const Block kind = object                   ? Block::Object
                       : keyword == "interface" ? Block::Interface
                       : keyword == "input"     ? Block::Input
                                                : Block::Enum;
    const size_t name_end = static_cast<size_t>(name.data() + name.size() - t.data());
    return reading.open_block(kind, line, line_index, t, name_end);
  }
  return std::nullopt;
}

// A line that goes on the header of the declaration above it: `implements X`, `& Y`, directives.
bool continues_header(const Reading& reading, std::string_view t) {
  if (!reading.header_open || (reading.block != Block::Object && reading.block != Block::Interface))
    return false;
  return t.front() == '&' || t.front() == '@' || begins_with_keyword(t, "implements");
}

// Reads the statements of a line (or of what follows a block's "}" on it) in turn.
void read_statements(Reading& reading, std::string_view t, std::string_view line,
                     uint32_t line_index) {
  for (;;) {
    t = trim_white_space(t);
    if (t.empty() || t.front() == '#') return;
    if (t.front() == '"') {
      const size_t end = past_string(t, 0);
      if (end == std::string_view::npos) return;
      t = t.substr(end);
      continue;
    }
    if (t.front() == '}') {
      reading.block = Block::Outside;
      reading.header_open = false;
      t = t.substr(1);
      continue;
    }
    // A "{" that starts a line opens the block declared above it; fields may follow it.
    if (t.front() == '{') {
      t = reading.fields_on(line, line_index, t.substr(1));
      continue;
    }
    if (continues_header(reading, t)) {
      const size_t open = block_start(t, 0);
      if (open == std::string_view::npos) return;
      t = reading.fields_on(line, line_index, t.substr(open));
      continue;
    }
    if (const std::optional<std::string_view> rest =
            read_declaration(reading, t, line, line_index)) {
      t = *rest;
      continue;
    }
    if (reading.block == Block::Outside) return;
    t = reading.fields_on(line, line_index, t);
  }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

namespace {

Reading read_schema(std::string_view text) {
  Reading reading;
  OpenText open;
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    const uint32_t line_index = index++;
    std::string_view body = line;
    if (line_index == 0 && body.starts_with(kByteOrderMark)) body.remove_prefix(3);
    const std::optional<std::string_view> rest = after_descriptions(body, open);
    if (!rest) continue;
    std::string_view t = *rest;
    if (open.parens > 0) {
      // Inside an argument list: what follows its ")" is read (the type, a "}").
      const size_t closed = follow_open_text(t, open);
      if (closed == std::string_view::npos) continue;
      t = t.substr(closed);
      OpenText after;
      follow_open_text(t, after);
      open = after;
      read_statements(reading, t, line, line_index);
      continue;
    }
    follow_open_text(t, open);
    read_statements(reading, t, line, line_index);
  }
  return reading;
}

GraphQlRootFacts facts_of(const Reading& reading) {
  GraphQlRootFacts facts;
  facts.schema = reading.schema;
  for (size_t op = 0; op < kOperations.size(); ++op) {
    if (reading.schema) facts.roots[op] = std::string(reading.roots[op]);
    facts.extended[op] = std::string(reading.extended_roots[op]);
    facts.declares_default[op] =
        std::any_of(reading.found.begin(), reading.found.end(), [&](const Found& found) {
          return found.what == Found::What::Type && found.name == kDefaultRoots[op];
        });
  }
  return facts;
}

// The roots the facts name. Without a schema block, a root type is the one of the default name, or
// else one an `extend schema` names.
std::array<std::string, 3> roots_of(const GraphQlRootFacts& facts) {
  std::array<std::string, 3> roots;
  for (size_t op = 0; op < roots.size(); ++op) {
    if (facts.schema) {
      roots[op] = facts.extended[op].empty() ? facts.roots[op] : facts.extended[op];
    } else {
      roots[op] = !facts.declares_default[op] && !facts.extended[op].empty()
                      ? facts.extended[op]
                      : std::string(kDefaultRoots[op]);
    }
  }
  return roots;
}

ParsedFile symbols_of(const Reading& reading, const std::array<std::string, 3>& roots) {
  const auto is_root = [&](std::string_view name) {
    return std::find(roots.begin(), roots.end(), name) != roots.end();
  };
  ParsedFile file;
  for (const Found& found : reading.found) {
    const std::optional<GraphSourceSpan> span = line_span(found.line, found.line_index);
    if (found.what == Found::What::Type) {
      if (found.object && is_root(found.name)) continue;
      std::string name(found.name);
      file.symbols.push_back({name, SymbolCategory::Type, NodeKind::named(found.tag, name), span});
      continue;
    }
    for (size_t op = 0; op < roots.size(); ++op) {
      if (roots[op].empty() || roots[op] != found.owner) continue;
      std::string field(found.name);
      NodeKind endpoint = NodeKind::api_endpoint(kMethods[op], "/graphql#" + field, field);
      std::string key = endpoint_key(endpoint);
      file.symbols.push_back({std::move(key), SymbolCategory::Endpoint, std::move(endpoint), span});
    }
  }
  return file;
}

}  // namespace

void GraphQlRootFacts::join(const GraphQlRootFacts& later) {
  if (!schema && later.schema) {
    schema = true;
    roots = later.roots;
  }
  for (size_t op = 0; op < extended.size(); ++op) {
    if (!later.extended[op].empty()) extended[op] = later.extended[op];
    declares_default[op] = declares_default[op] || later.declares_default[op];
  }
}

GraphQlRootFacts graphql_root_facts(std::string_view text) {
  return facts_of(read_schema(text));
}

// The roots are known only once the whole file is read: a schema block may follow the types.
Result<ParsedFile> parse_graphql(std::string_view text, std::optional<std::string_view>,
                                 ParseDeadline) {
  const Reading reading = read_schema(text);
  return symbols_of(reading, roots_of(facts_of(reading)));
}

Result<ParsedFile> parse_graphql_with_roots(std::string_view text,
                                            const GraphQlRootFacts& workspace, ParseDeadline) {
  return symbols_of(read_schema(text), roots_of(workspace));
}

}  // namespace vy
