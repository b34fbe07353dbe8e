/*
 * Turns the project's TOML rule file into a VyIdeConfig, going from the file on disk to checked
 * text, to a parsed document and then down through nested readers. Each reader checks the type of
 * its node and hands back the first fault it meets, so a caller gets a whole config or an error,
 * never a part of one. The loader wraps errors from below with the step that failed, while an
 * absent file is a success without a value.
 */
#include "core/graph/vy_ide_config.h"

#include <sstream>
#include <system_error>

#include <toml++/toml.h>

#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

// How a value that has the wrong type is described in an error, e.g. integer `5` or string "x".
std::string describe(const toml::node& node) {
  std::ostringstream out;
  switch (node.type()) {
    case toml::node_type::string:
      out << "string \"" << node.as_string()->get() << '"';
      break;
    case toml::node_type::integer:
      out << "integer `" << node.as_integer()->get() << '`';
      break;
    case toml::node_type::floating_point:
      // The stream's default precision is six significant digits, so 3.14159265 is described as
      // 3.14159.
      out << "floating point `" << node.as_floating_point()->get() << '`';
      break;
    case toml::node_type::boolean:
      out << "boolean `" << (node.as_boolean()->get() ? "true" : "false") << '`';
      break;
    case toml::node_type::table:
      out << "map";
      break;
    case toml::node_type::array:
      out << "sequence";
      break;
    // Dates, times and date-times share this one wording.
    default:
      out << "date-time";
      break;
  }
  return out.str();
}

std::unexpected<Error> invalid_type(const toml::node& node, std::string_view expected) {
  return fail("invalid type: " + describe(node) + ", expected " + std::string(expected));
}

std::unexpected<Error> invalid_length(size_t found, std::string_view expected) {
  return fail("invalid length " + std::to_string(found) + ", expected " + std::string(expected));
}

std::unexpected<Error> missing_field(std::string_view name) {
  return fail("missing field `" + std::string(name) + "`");
}

// One element of the wrong type rejects the whole list; an empty list passes.
Result<std::vector<std::string>> read_string_list(const toml::node& node) {
  const toml::array* array = node.as_array();
  if (array == nullptr) return invalid_type(node, "a sequence");
  std::vector<std::string> out;
  for (const toml::node& element : *array) {
    const auto* text = element.as_string();
    if (text == nullptr) return invalid_type(element, "a string");
    out.push_back(text->get());
  }
  return out;
}

// A rule may be a table with named fields or an array with the fields by position: [["a"], ["b"]]
// reads as from = ["a"] and cannot_depend_on = ["b"].
Result<ArchitectureRule> read_rule(const toml::node& node) {
  constexpr std::string_view kExpected = "struct ArchitectureRule";
  const toml::node* from = nullptr;
  const toml::node* cannot = nullptr;
  if (const toml::table* table = node.as_table()) {
    from = table->get("from");
    cannot = table->get("cannot_depend_on");
    // With both fields absent, only this one is reported, as it is tested first.
    if (from == nullptr) return missing_field("from");
    if (cannot == nullptr) return missing_field("cannot_depend_on");
  } else if (const toml::array* array = node.as_array()) {
    // An array of one element gives "invalid length 1"; elements after the second are ignored.
    if (array->size() < 2)
      return invalid_length(array->size(), "struct ArchitectureRule with 2 elements");
    from = array->get(0);
    cannot = array->get(1);
  } else {
    return invalid_type(node, kExpected);
  }
  // Both pointers are set here, since every branch above either fills them or returns.
  ArchitectureRule rule;
  auto from_list = read_string_list(*from);
  if (!from_list) return fail(from_list.error());
  auto cannot_list = read_string_list(*cannot);
  if (!cannot_list) return fail(cannot_list.error());
  rule.from = std::move(*from_list);
  rule.cannot_depend_on = std::move(*cannot_list);
  return rule;
}

Result<ArchitectureConfig> read_architecture(const toml::node& node) {
  const toml::node* rules = nullptr;
  if (const toml::table* table = node.as_table()) {
    rules = table->get("rules");
    if (rules == nullptr) return missing_field("rules");
  } else if (const toml::array* array = node.as_array()) {
    if (array->empty()) return invalid_length(0, "struct ArchitectureConfig with 1 element");
    rules = array->get(0);
  } else {
    return invalid_type(node, "struct ArchitectureConfig");
  }
  // The rules themselves have no array form, because each needs its key as the rule's name.
  const toml::table* rule_table = rules->as_table();
  if (rule_table == nullptr) return invalid_type(*rules, "a map");
  ArchitectureConfig config;
  for (const auto& [name, value] : *rule_table) {
    auto rule = read_rule(value);
    if (!rule) return fail(rule.error());
    config.rules.emplace(std::string(name.str()), std::move(*rule));
  }
  return config;
}

}  // namespace

Result<VyIdeConfig> parse_vy_ide_config(std::string_view text) {
  toml::table document;
  // The parser reports syntax errors by throwing; they are caught here so that callers only have a
  // Result to check.
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return fail(std::string(error.description()) + " at line " + std::to_string(begin.line) +
                " column " + std::to_string(begin.column));
  }
  VyIdeConfig config;
  // A document without this key, even an empty one, is valid and leaves the optional unset.
  if (const toml::node* architecture = document.get("architecture")) {
    auto parsed = read_architecture(*architecture);
    if (!parsed) return fail(parsed.error());
    config.architecture = std::move(*parsed);
  }
  return config;
}

Result<std::optional<VyIdeConfig>> load_vy_ide_config(const std::filesystem::path& root) {
  std::error_code ec;
  // A root that does not exist fails here, so a wrong root is an error while a missing rule file
  // is not.
  std::filesystem::path canonical = std::filesystem::canonical(root, ec);
  if (ec) return fail(Error("failed to canonicalize root: " + root.string(), Error(ec.message())));
  std::filesystem::path file = canonical / kVyIdeConfigFileName;
  auto status = std::filesystem::status(file, ec);
  // status follows links, so a link whose target is gone counts as no file.
  if (ec || !std::filesystem::exists(status)) return std::optional<VyIdeConfig>();
  // Only a regular file of a bounded size is read: a FIFO, a device or a folder under the name is
  // refused at once rather than waited on or read for ever.
  auto text = read_regular_file(file, kMaxVyIdeConfigBytes);
  // The encoding fault is stored in text so that the next line wraps it as a read failure, like
  // the others.
  if (text && !is_valid_utf8(*text)) text = fail("stream did not contain valid UTF-8");
  if (!text) return fail(Error("failed to read " + file.string(), text.error()));
  auto config = parse_vy_ide_config(*text);
  if (!config) return fail(Error("failed to parse vy-ide.toml", config.error()));
  return std::optional<VyIdeConfig>(std::move(*config));
}

}  // namespace vy
