/*
 * Parses message resources line by line into ids and values, each value split into text runs and
 * argument names. parse_ftl cuts off a line, reads the id and the equals sign, and hands the rest
 * to parse_pattern, whose faults it passes on with the line number in front. The first fault ends
 * the parse, so a caller gets all the messages or none.
 */
#include "core/i18n/ftl_resource.h"

#include <set>

namespace vy {
namespace {

bool is_blank(char c) {
  return c == ' ';
}
bool is_id_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_id_char(char c) {
  return is_id_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

size_t skip_blanks(std::string_view line, size_t at) {
  while (at < line.size() && is_blank(line[at])) ++at;
  return at;
}

// Returns the position unchanged when no identifier starts there, which is how the callers detect
// a missing name.
size_t scan_identifier(std::string_view line, size_t at) {
  if (at >= line.size() || !is_id_start(line[at])) return at;
  ++at;
  while (at < line.size() && is_id_char(line[at])) ++at;
  return at;
}

// The pattern after "=": text runs and `{ $name }` placeables; trailing blanks are not part of it.
Result<std::vector<FtlElement>> parse_pattern(std::string_view pattern) {
  while (!pattern.empty() && is_blank(pattern.back())) pattern.remove_suffix(1);
  // For example, "Hi { $name }!" becomes Text "Hi ", Argument "name" and Text "!".
  std::vector<FtlElement> elements;
  size_t at = 0;
  while (at < pattern.size()) {
    // The argument branch consumes its own closing brace, so one met here has no opening partner.
    if (pattern[at] == '}') return fail("unbalanced closing brace");
    if (pattern[at] != '{') {
      size_t end = pattern.find_first_of("{}", at);
      if (end == std::string_view::npos) end = pattern.size();
      elements.push_back({FtlElement::Kind::Text, std::string(pattern.substr(at, end - at))});
      at = end;
      continue;
    }
    at = skip_blanks(pattern, at + 1);
    if (at >= pattern.size() || pattern[at] != '$') return fail("expected an argument placeable");
    size_t name_start = at + 1;
    size_t name_end = scan_identifier(pattern, name_start);
    if (name_end == name_start) return fail("expected an argument name");
    at = skip_blanks(pattern, name_end);
    if (at >= pattern.size() || pattern[at] != '}') return fail("expected a closing brace");
    ++at;
    elements.push_back({FtlElement::Kind::Argument,
                        std::string(pattern.substr(name_start, name_end - name_start))});
  }
  return elements;
}

}  // namespace

// The pointer leads into the messages vector, so it is valid only while the resource lives and
// that vector is unchanged.
const FtlMessage* FtlResource::find(std::string_view id) const {
  for (const auto& message : messages) {
    if (message.id == id) return &message;
  }
  return nullptr;
}

Result<FtlResource> parse_ftl(std::string_view source) {
  FtlResource resource;
  std::set<std::string, std::less<>> ids;
  size_t line_number = 0;
  while (!source.empty()) {
    ++line_number;
    size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    // The last line may lack a line feed; npos + 1 would wrap to 0, remove nothing and loop for
    // ever.
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto fault = [&](const std::string& what) {
      return fail("line " + std::to_string(line_number) + ": " + what);
    };
    // An empty line already meets the first test, so front() is not called on an empty view. A "#"
    // counts only in the first column; an indented one fails as a missing id.
    if (skip_blanks(line, 0) == line.size() || line.front() == '#') continue;
    size_t id_end = scan_identifier(line, 0);
    if (id_end == 0) return fault("expected a message id");
    size_t equals = skip_blanks(line, id_end);
    if (equals >= line.size() || line[equals] != '=') return fault("expected \"=\"");
    std::string id(line.substr(0, id_end));
    if (!ids.insert(id).second) return fault("message \"" + id + "\" is defined twice");

    // With nothing after the equals sign the start equals the line's size, which substr accepts,
    // giving an empty pattern.
    auto elements = parse_pattern(line.substr(skip_blanks(line, equals + 1)));
    if (!elements) return fault(elements.error().message());
    FtlMessage message{.id = std::move(id), .value = std::nullopt};
    if (!elements->empty()) message.value = std::move(*elements);
    resource.messages.push_back(std::move(message));
  }
  return resource;
}

}  // namespace vy
