#include "core/parsing/registry.h"

#include <array>

#include "core/parsing/css.h"
#include "core/parsing/graphql.h"
#include "core/parsing/html.h"
#include "core/parsing/import_resolution.h"
#include "core/parsing/openapi.h"
#include "core/parsing/path_parts.h"
#include "core/parsing/prisma.h"
#include "core/parsing/proto.h"
#include "core/parsing/python.h"
#include "core/parsing/relation_linking.h"
#include "core/parsing/rust.h"
#include "core/parsing/sql.h"
#include "core/parsing/typescript.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

Result<ParsedFile> parse_typescript_plain(std::string_view text,
                                          std::optional<std::string_view> path) {
  return parse_typescript(text, path, false);
}
Result<ParsedFile> parse_typescript_tsx(std::string_view text,
                                        std::optional<std::string_view> path) {
  return parse_typescript(text, path, true);
}

constexpr std::array<LanguageSpec, kLanguageCount> kRegistry = {{
    {"rust", parse_rust, resolve_rust_import, link_relation, LanguageId::Rust},
    {"typescript", parse_typescript_plain, resolve_ts_import, link_relation,
     LanguageId::TypeScript},
    {"tsx", parse_typescript_tsx, resolve_ts_import, link_relation, LanguageId::Tsx},
    {"javascript", parse_javascript, resolve_js_import, link_relation, LanguageId::JavaScript},
    {"html", parse_html, resolve_js_import, link_relation, LanguageId::Html},
    {"css", parse_css, resolve_js_import, link_relation, LanguageId::Css},
    {"python", parse_python, resolve_python_import, link_nothing, LanguageId::Python},
    {"sql", parse_sql, resolve_no_import, link_relation, LanguageId::Sql},
    {"prisma", parse_prisma, resolve_no_import, link_relation, LanguageId::Prisma},
    {"proto", parse_proto, resolve_no_import, link_relation, LanguageId::Proto},
    {"graphql", parse_graphql, resolve_no_import, link_relation, LanguageId::GraphQl},
    {"openapi", parse_openapi, resolve_no_import, link_relation, LanguageId::OpenApi},
}};

constexpr bool registry_is_indexed_by_id() {
  for (size_t i = 0; i < kRegistry.size(); ++i) {
    if (static_cast<size_t>(kRegistry[i].id) != i) return false;
  }
  return true;
}
static_assert(registry_is_indexed_by_id());

struct FileNameParts {
  std::optional<std::string_view> name;
  std::optional<std::string_view> extension;
};

// The parts are views into `path`, which must outlive them.
FileNameParts file_name_parts(const std::string& path) {
  FileNameParts parts;
  auto name = parsing_detail::file_name_of(path);
  if (!name || !is_valid_utf8(*name)) return parts;
  parts.name = name;
  parts.extension = parsing_detail::extension_of(*name);
  return parts;
}

bool is_openapi_file_name(std::string_view lower_name) {
  static constexpr std::array<std::string_view, 6> kNames = {
      "openapi.json", "openapi.yaml", "openapi.yml", "swagger.json", "swagger.yaml", "swagger.yml"};
  for (std::string_view candidate : kNames) {
    if (lower_name == candidate) return true;
    if (lower_name.size() > candidate.size() && lower_name.ends_with(candidate) &&
        lower_name[lower_name.size() - candidate.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_graphql_path(const std::filesystem::path& path) {
  const std::string text = path.generic_string();
  FileNameParts parts = file_name_parts(text);
  if (!parts.extension) return false;
  std::string ext = ascii_lowercase(*parts.extension);
  return ext == "gql" || ext == "graphql" || ext == "graphqls";
}

std::optional<LanguageId> detect_language(const std::filesystem::path& path) {
  const std::string text = path.generic_string();
  FileNameParts parts = file_name_parts(text);
  if (!parts.name) return std::nullopt;
  std::string lower_name = ascii_lowercase(*parts.name);
  if (parts.extension && ascii_lowercase(*parts.extension) == "proto") return LanguageId::Proto;
  if (is_graphql_path(path)) return LanguageId::GraphQl;
  if (parts.extension &&
      (*parts.extension == "json" || *parts.extension == "yaml" || *parts.extension == "yml") &&
      is_openapi_file_name(lower_name)) {
    return LanguageId::OpenApi;
  }
  if (lower_name == "schema.prisma") return LanguageId::Prisma;
  if (!parts.extension) return std::nullopt;
  std::string_view ext = *parts.extension;
  if (ext == "rs") return LanguageId::Rust;
  if (ext == "ts") return LanguageId::TypeScript;
  if (ext == "tsx") return LanguageId::Tsx;
  if (ext == "js" || ext == "jsx" || ext == "mjs" || ext == "cjs") return LanguageId::JavaScript;
  if (ext == "html" || ext == "htm") return LanguageId::Html;
  if (ext == "css") return LanguageId::Css;
  if (ext == "py") return LanguageId::Python;
  if (ext == "sql") return LanguageId::Sql;
  if (ext == "prisma") return LanguageId::Prisma;
  return std::nullopt;
}

const LanguageSpec& language_spec(LanguageId id) {
  return kRegistry[static_cast<size_t>(id)];
}

Result<ParsedFile> parse_with_language(LanguageId id, std::string_view text,
                                       std::optional<std::string_view> path) {
  return language_spec(id).parse(text, path);
}

std::optional<std::string> resolve_import_with_language(const LanguageSpec& spec,
                                                        const std::filesystem::path& root,
                                                        const std::filesystem::path& importing_file,
                                                        std::string_view specifier) {
  return spec.resolve_import(root, importing_file, specifier);
}

std::optional<std::vector<NodeIndex>> link_relation_with_language(const LanguageSpec& spec,
                                                                  const SemanticGraph& graph,
                                                                  NodeIndex file_node,
                                                                  const RelationEnd& end,
                                                                  EdgeKind kind) {
  return spec.link(graph, file_node, end, kind);
}

std::optional<std::string> resolve_no_import(const std::filesystem::path&,
                                             const std::filesystem::path&, std::string_view) {
  return std::nullopt;
}

std::optional<std::vector<NodeIndex>> link_nothing(const SemanticGraph&, NodeIndex,
                                                   const RelationEnd&, EdgeKind) {
  return std::nullopt;
}

}  // namespace vy
