// Placeholder until the JavaScript and TypeScript parsers land: every file parses to nothing.
#include "core/parsing/typescript.h"

namespace vy {

Result<ParsedFile> parse_typescript(std::string_view, std::optional<std::string_view>, bool) {
  return ParsedFile{};
}

Result<ParsedFile> parse_javascript(std::string_view, std::optional<std::string_view>) {
  return ParsedFile{};
}

}  // namespace vy
