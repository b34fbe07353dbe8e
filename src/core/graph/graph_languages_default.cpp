// The real registry behind GraphLanguages. Kept in its own unit so that code which injects a
// registry of its own does not pull the parsers in.
#include "core/graph/graph_languages.h"
#include "core/parsing/ts_imports.h"

namespace vy {

namespace {

// Holds no fields and forwards each call to a free function, so one instance can serve all
// callers.
class RegistryLanguages final : public GraphLanguages {
 public:
  std::optional<LanguageId> detect_language(const std::filesystem::path& path) const override {
    // The vy:: is needed: inside the class the bare name finds this member first, and the call
    // would recurse without end.
    return vy::detect_language(path);
  }
  Result<ParsedFile> parse(LanguageId language, std::string_view text,
                           std::string_view relative_path) const override {
    return parse_with_language(language, text, relative_path);
  }
  std::optional<std::string> resolve_import(LanguageId language, const std::filesystem::path& root,
                                            const std::filesystem::path& importing_file,
                                            std::string_view specifier) const override {
    // The import and link functions take a language's spec, not its id, so the id is looked up
    // first.
    return resolve_import_with_language(language_spec(language), root, importing_file, specifier);
  }
  std::optional<std::vector<NodeIndex>> link(LanguageId language, const SemanticGraph& graph,
                                             NodeIndex file_node, const RelationEnd& end,
                                             EdgeKind kind) const override {
    return link_relation_with_language(language_spec(language), graph, file_node, end, kind);
  }
  Result<TsModuleSummary> parse_typescript_imports(std::string_view text, bool tsx) const override {
    // Qualified for the same reason as detect_language.
    return vy::parse_typescript_imports(text, tsx);
  }
};

}  // namespace

const GraphLanguages& default_graph_languages() {
  // Built on the first call, which C++ makes thread-safe, and kept until the program exits, so
  // callers may hold the reference.
  static const RegistryLanguages languages;
  return languages;
}

}  // namespace vy
