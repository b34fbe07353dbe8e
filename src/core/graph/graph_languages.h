#pragma once
// What the graph needs to know of languages, behind an interface: the graph sits below the parsers
// and never names a language. The indexer supplies the real language table; tests supply small
// ones of their own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_model/file_probe.h"
#include "core/code_model/parsed_file.h"
#include "core/support/result.h"

namespace vy {

struct LanguageTraits {
  // References ends that are not symbols of the file may be found in other files.
  bool links_across_files = true;
  // A schema language: its endpoints are the contract that code endpoints implement.
  bool schema = false;
  // The parse gives a module summary: the language's modules export, re-export and mount routers of
  // other modules, and its relative specifiers name module files.
  bool module_summary = false;
};

class GraphLanguages {
 public:
  virtual ~GraphLanguages() = default;

  virtual std::optional<LanguageId> detect_language(const std::filesystem::path& path) const = 0;
  virtual LanguageTraits traits(LanguageId language) const = 0;
  // The language's parse operation, given the file's text and its workspace-relative key; within
  // the index's size limit and parse deadline (an error past either).
  virtual Result<ParsedFile> parse(LanguageId language, std::string_view text,
                                   std::string_view relative_path) const = 0;
  // The language's import resolver: a workspace key ("/" separators) or none. Existence is asked
  // of `probe` only.
  virtual std::optional<std::string> resolve_import(LanguageId language,
                                                    const std::filesystem::path& root,
                                                    const std::filesystem::path& importing_file,
                                                    std::string_view specifier,
                                                    const FileProbe& probe) const = 0;
};

}  // namespace vy
