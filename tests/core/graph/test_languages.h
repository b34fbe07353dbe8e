#pragma once
// A small language registry for graph tests: parse results, module summaries and import targets are
// scripted; the linker follows the same rules as the real one, through the graph's lookups.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/graph/graph_languages.h"
#include "core/graph/semantic_graph.h"

namespace vy::test {

class TestLanguages final : public GraphLanguages {
 public:
  std::map<std::string, Result<ParsedFile>> parse_results;  // by relative key
  std::map<std::pair<std::string, std::string>, std::string>
      imports;  // (importing file name, specifier) -> target key, when the probe knows the target

  std::optional<LanguageId> detect_language(const std::filesystem::path& path) const override {
    static const std::map<std::string, LanguageId> by_extension = {
        {".rs", LanguageId::Rust},     {".ts", LanguageId::TypeScript},
        {".tsx", LanguageId::Tsx},     {".py", LanguageId::Python},
        {".proto", LanguageId::Proto}, {".yaml", LanguageId::OpenApi},
        {".sql", LanguageId::Sql},     {".graphql", LanguageId::GraphQl}};
    auto it = by_extension.find(path.extension().string());
    if (it == by_extension.end()) return std::nullopt;
    return it->second;
  }

  LanguageTraits traits(LanguageId language) const override {
    LanguageTraits traits;
    traits.links_across_files = language != LanguageId::Python;
    traits.schema = language == LanguageId::Proto || language == LanguageId::OpenApi ||
                    language == LanguageId::GraphQl;
    traits.module_summary = language == LanguageId::TypeScript || language == LanguageId::Tsx;
    return traits;
  }

  Result<ParsedFile> parse(LanguageId, std::string_view,
                           std::string_view relative_path) const override {
    auto it = parse_results.find(std::string(relative_path));
    return it == parse_results.end() ? Result<ParsedFile>(ParsedFile{}) : it->second;
  }

  std::optional<std::string> resolve_import(LanguageId, const std::filesystem::path&,
                                            const std::filesystem::path& importing_file,
                                            std::string_view specifier,
                                            const FileProbe& probe) const override {
    auto it = imports.find({importing_file.filename().string(), std::string(specifier)});
    if (it == imports.end() || !probe.is_file(it->second)) return std::nullopt;
    return it->second;
  }
};

// A temporary workspace folder removed at the end of the test.
class TempWorkspace {
 public:
  TempWorkspace() {
    char pattern[] = "/tmp/vy-graph-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~TempWorkspace() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }
  void write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace vy::test
