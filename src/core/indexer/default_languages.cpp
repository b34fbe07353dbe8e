/*
 * Adapts the parsing registry to the GraphLanguages interface, so the graph can detect, describe,
 * parse and resolve imports without calling the registry itself. Calls go to the registry's free
 * functions, and parsing alone adds a rule, a size check and a deadline. The adapter keeps no
 * state, so one object is shared by all callers.
 */
#include "core/indexer/default_languages.h"

#include "core/indexer/parse_file.h"
#include "core/parsing/registry.h"
#include "core/support/never_destroyed.h"

namespace vy {

namespace {

class RegistryLanguages final : public GraphLanguages {
 public:
  std::optional<LanguageId> detect_language(const std::filesystem::path& path) const override {
    // The vy:: is needed: unqualified, the name would find this member first and call itself
    // without end.
    return vy::detect_language(path);
  }
  LanguageTraits traits(LanguageId language) const override {
    const LanguageSpec& spec = language_spec(language);
    return LanguageTraits{spec.links_across_files, spec.schema, spec.module_summary};
  }
  // With the index's own size limit and parse deadline, so no caller's parse outlasts the
  // index's.
  Result<ParsedFile> parse(LanguageId language, std::string_view text,
                           std::string_view relative_path) const override {
    // A text of exactly the limit is still parsed; one byte more is an error.
    if (text.size() > kMaxIndexedFileBytes) {
      return fail("not parsed: " + std::to_string(text.size()) + " bytes is over the limit of " +
                  std::to_string(kMaxIndexedFileBytes) + " bytes");
    }
    return parse_with_language(language, text, relative_path,
                               ParseBudget{}.deadline_for(text.size()));
  }
  std::optional<std::string> resolve_import(LanguageId language, const std::filesystem::path& root,
                                            const std::filesystem::path& importing_file,
                                            std::string_view specifier,
                                            const FileProbe& probe) const override {
    return resolve_import_with_language(language_spec(language), root, importing_file, specifier,
                                        probe);
  }
};

}  // namespace

const GraphLanguages& default_graph_languages() {
  // Built on the first call; the language runs this initialisation once even when threads arrive
  // together.
  static const NeverDestroyed<RegistryLanguages> languages;
  return *languages;
}

}  // namespace vy
