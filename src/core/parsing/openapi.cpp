/*
 * Reads an OpenAPI document into a JSON value and turns its operations into endpoint symbols. The
 * path only helps to choose the reader; from there on, JSON and YAML input take the same way. A
 * document that cannot be read is an error, while one that reads but lacks the expected shape
 * gives fewer symbols or none.
 */
#include "core/parsing/openapi.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/document_value.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

using Json = nlohmann::ordered_json;

// The lower-cased extension of the path's file name; none without a path, for a name without a "."
// or one whose only "." is its first character, and for an extension that is not valid UTF-8.
std::optional<std::string> lowercase_extension(std::optional<std::string_view> path) {
  if (!path) return std::nullopt;
  std::string_view name = *path;
  // Both separators count on every platform, so a dot in a folder name is not taken for the
  // extension's.
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name = name.substr(slash + 1);
  }
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  return ascii_lowercase(extension);
}

Result<Json> read_document(std::string_view text, std::optional<std::string_view> path) {
  const std::optional<std::string> extension = lowercase_extension(path);
  if (extension == "json") {
    auto value = read_json_value(text);
    if (!value) return fail(Error("invalid openapi json", value.error()));
    return value;
  }
  if (extension == "yaml" || extension == "yml") {
    auto value = read_yaml_value(text);
    if (!value) return fail(Error("invalid openapi yaml", value.error()));
    return value;
  }
  // JSON is tried first and its error is dropped; when both readers fail, the cause reported is
  // the YAML reader's.
  if (auto value = read_json_value(text)) return value;
  auto value = read_yaml_value(text);
  if (!value) return fail(Error("invalid openapi document", value.error()));
  return value;
}

}  // namespace

Result<ParsedFile> parse_openapi(std::string_view text, std::optional<std::string_view> path,
                                 ParseDeadline) {
  auto document = read_document(text, path);
  if (!document) return fail(document.error());
  ParsedFile file;
  if (!document->is_object()) return file;
  const auto paths = document->find("paths");
  if (paths == document->end() || !paths->is_object()) return file;
  // Keys outside this list, such as "parameters", are not operations. The lookup is by exact
  // lower-case key, and the endpoints of one route come out in this list's order, not the
  // document's.
  static constexpr std::string_view kMethods[] = {"get",    "post", "put",     "patch",
                                                  "delete", "head", "options", "trace"};
  for (const auto& [route, item] : paths->items()) {
    if (!item.is_object()) continue;
    for (std::string_view method : kMethods) {
      const auto operation = item.find(method);
      if (operation == item.end() || !operation->is_object()) continue;
      // Stays empty when "operationId" is missing or not a string; the endpoint is added all the
      // same.
      std::optional<std::string> handler;
      if (const auto id = operation->find("operationId");
          id != operation->end() && id->is_string()) {
        handler = id->get<std::string>();
      }
      NodeKind endpoint =
          NodeKind::api_endpoint(ascii_uppercase(method), route, std::move(handler));
      // The key is built from the finished endpoint, so it must be taken before the endpoint is
      // moved into the symbol.
      std::string key = endpoint_key(endpoint);
      file.symbols.push_back(
          {std::move(key), SymbolCategory::Endpoint, std::move(endpoint), std::nullopt});
    }
  }
  return file;
}

}  // namespace vy
