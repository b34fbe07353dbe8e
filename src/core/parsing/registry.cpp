/*
 * Chooses a language for a path and dispatches parsing and import resolution through one constant
 * table. Detection reduces the path to its file name and extension, then tries rules in a fixed
 * order until one matches. The resulting id is used directly as an index into the table, so the
 * order of the entries must follow the enum values, which is checked at compile time. The dispatch
 * functions then call the function pointers held by the chosen entry, and nothing here changes
 * after compilation.
 */
#include "core/parsing/registry.h"

#include <array>

#include "core/parsing/css.h"
#include "core/parsing/graphql.h"
#include "core/parsing/html.h"
#include "core/parsing/import_resolution.h"
#include "core/parsing/internal/path_parts.h"
#include "core/parsing/openapi.h"
#include "core/parsing/prisma.h"
#include "core/parsing/proto.h"
#include "core/parsing/python.h"
#include "core/parsing/rust.h"
#include "core/parsing/sql.h"
#include "core/parsing/typescript/parser.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

// The table stores plain function pointers, which cannot carry an extra argument, so this wrapper
// and the next fix the boolean that tells the two TypeScript dialects apart.
Result<ParsedFile> parse_typescript_entry(std::string_view text,
                                          std::optional<std::string_view> path,
                                          ParseDeadline deadline) {
  return typescript::parse_typescript_module(text, path, false, deadline);
}
Result<ParsedFile> parse_tsx_entry(std::string_view text, std::optional<std::string_view> path,
                                   ParseDeadline deadline) {
  return typescript::parse_typescript_module(text, path, true, deadline);
}
Result<ParsedFile> parse_javascript_entry(std::string_view text,
                                          std::optional<std::string_view> path,
                                          ParseDeadline deadline) {
  return typescript::parse_javascript(text, path, deadline);
}

// Python's entry links no relation end across files; the schema languages' endpoints are what code
// endpoints implement.
constexpr std::array<LanguageSpec, kLanguageCount> kRegistry = {{
    {"rust", parse_rust, resolve_rust_import, LanguageId::Rust, true, false, false},
    {"typescript", parse_typescript_entry, resolve_ts_import, LanguageId::TypeScript, true, false,
     true},
    {"tsx", parse_tsx_entry, resolve_ts_import, LanguageId::Tsx, true, false, true},
    {"javascript", parse_javascript_entry, resolve_js_import, LanguageId::JavaScript, true, false,
     false},
    {"html", parse_html, resolve_js_import, LanguageId::Html, true, false, false},
    {"css", parse_css, resolve_js_import, LanguageId::Css, true, false, false},
    {"python", parse_python, resolve_python_import, LanguageId::Python, false, false, false},
    {"sql", parse_sql, resolve_no_import, LanguageId::Sql, true, false, false},
    {"prisma", parse_prisma, resolve_no_import, LanguageId::Prisma, true, false, false},
    {"proto", parse_proto, resolve_no_import, LanguageId::Proto, true, true, false},
    {"graphql", parse_graphql, resolve_no_import, LanguageId::GraphQl, true, true, false},
    {"openapi", parse_openapi, resolve_no_import, LanguageId::OpenApi, true, true, false},
}};

// Evaluated at compile time: entry i must carry the id whose numeric value is i.
constexpr bool registry_is_indexed_by_id() {
  for (size_t i = 0; i < kRegistry.size(); ++i) {
    if (static_cast<size_t>(kRegistry[i].id) != i) return false;
  }
  return true;
}
// Moving an entry without renumbering the enum stops the build here; otherwise language_spec would
// silently return another language's parser.
static_assert(registry_is_indexed_by_id());

// Both parts are empty when the path has no usable file name; a name without an extension fills
// only the first.
struct FileNameParts {
  std::optional<std::string_view> name;
  std::optional<std::string_view> extension;
};

// The parts are views into `path`, which must outlive them.
FileNameParts file_name_parts(std::string_view path) {
  FileNameParts parts;
  auto name = parsing_detail::file_name_of(path);
  // A name that is not valid UTF-8 is treated like a missing one, so such a file gets no language.
  if (!name || !is_valid_utf8(*name)) return parts;
  parts.name = name;
  parts.extension = parsing_detail::extension_of(*name);
  return parts;
}

// Whether `text` equals `lower` (lowercase ASCII) but for the case of ASCII letters.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only the letters of `text` are folded, so a capital in `lower` could never match.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
}

bool is_graphql_extension(std::string_view extension) {
  return equals_ignoring_case(extension, "gql") || equals_ignoring_case(extension, "graphql") ||
         equals_ignoring_case(extension, "graphqls");
}

// Calls `read` with the path's generic text: on POSIX its native text, with no copy (language
// detection runs several times for every file a build walks).
template <class Read>
auto with_generic_text(const std::filesystem::path& path, Read read) {
  if constexpr (std::filesystem::path::preferred_separator == '/') {
    return read(std::string_view(path.native()));
  } else {
    // The converted text lives only until this call returns, so `read` must not return a view into
    // it. Both callers return plain values.
    const std::string text = path.generic_string();
    return read(std::string_view(text));
  }
}

// Accepts a listed name alone or as the last part after a dot. For "petstore.openapi.yaml" (21
// characters) and "openapi.yaml" (12), index 21 - 12 - 1 = 8 holds the dot, so it matches;
// "myopenapi.yaml" has a "y" at index 1 and does not.
bool is_openapi_file_name(std::string_view lower_name) {
  static constexpr std::array<std::string_view, 6> kNames = {
      "openapi.json", "openapi.yaml", "openapi.yml", "swagger.json", "swagger.yaml", "swagger.yml"};
  for (std::string_view candidate : kNames) {
    if (lower_name == candidate) return true;
    // The strict size comparison comes first because it keeps the index below from wrapping under
    // zero.
    if (lower_name.size() > candidate.size() && lower_name.ends_with(candidate) &&
        lower_name[lower_name.size() - candidate.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

// The case rules differ by language: proto and GraphQL extensions match in any ASCII case, while
// the extensions compared with == must be lowercase.
std::optional<LanguageId> detect_language_of_name(const FileNameParts& parts) {
  if (!parts.name) return std::nullopt;
  if (parts.extension && equals_ignoring_case(*parts.extension, "proto")) return LanguageId::Proto;
  if (parts.extension && is_graphql_extension(*parts.extension)) return LanguageId::GraphQl;
  // The name is lowercased but the extension is not, so "OpenAPI.json" is detected and
  // "openapi.JSON" is not. Other JSON and YAML files fall through to no language.
  if (parts.extension &&
      (*parts.extension == "json" || *parts.extension == "yaml" || *parts.extension == "yml") &&
      is_openapi_file_name(ascii_lowercase(*parts.name))) {
    return LanguageId::OpenApi;
  }
  // This full name matches in any case, unlike the plain "prisma" extension further down, which
  // must be lowercase.
  if (equals_ignoring_case(*parts.name, "schema.prisma")) return LanguageId::Prisma;
  if (!parts.extension) return std::nullopt;
  std::string_view ext = *parts.extension;
  if (ext == "rs") return LanguageId::Rust;
  // ".mts" and ".cts" are TypeScript modules of the ES and CommonJS kinds.
  if (ext == "ts" || ext == "mts" || ext == "cts") return LanguageId::TypeScript;
  if (ext == "tsx") return LanguageId::Tsx;
  if (ext == "js" || ext == "jsx" || ext == "mjs" || ext == "cjs") return LanguageId::JavaScript;
  if (ext == "html" || ext == "htm") return LanguageId::Html;
  if (ext == "css") return LanguageId::Css;
  if (ext == "py") return LanguageId::Python;
  if (ext == "sql") return LanguageId::Sql;
  if (ext == "prisma") return LanguageId::Prisma;
  return std::nullopt;
}

}  // namespace

bool is_graphql_path(const std::filesystem::path& path) {
  return with_generic_text(path, [](std::string_view text) {
    FileNameParts parts = file_name_parts(text);
    return parts.extension && is_graphql_extension(*parts.extension);
  });
}

std::optional<LanguageId> detect_language(const std::filesystem::path& path) {
  return with_generic_text(
      path, [](std::string_view text) { return detect_language_of_name(file_name_parts(text)); });
}

// The id is not range-checked, so it must be a declared LanguageId. The reference points into the
// constant table and stays valid for the whole program.
const LanguageSpec& language_spec(LanguageId id) {
  return kRegistry[static_cast<size_t>(id)];
}

Result<ParsedFile> parse_with_language(LanguageId id, std::string_view text,
                                       std::optional<std::string_view> path,
                                       ParseDeadline deadline) {
  return language_spec(id).parse(text, path, deadline);
}

// Takes the entry rather than an id, so a caller holding a spec needs no second lookup.
std::optional<std::string> resolve_import_with_language(const LanguageSpec& spec,
                                                        const std::filesystem::path& root,
                                                        const std::filesystem::path& importing_file,
                                                        std::string_view specifier,
                                                        const FileProbe& probe) {
  return spec.resolve_import(root, importing_file, specifier, probe);
}

// Gives languages without imports a callable pointer, so dispatch needs no null test.
std::optional<std::string> resolve_no_import(const std::filesystem::path&,
                                             const std::filesystem::path&, std::string_view,
                                             const FileProbe&) {
  return std::nullopt;
}

}  // namespace vy
