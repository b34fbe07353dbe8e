/*
 * Decides by name alone which paths a workspace walk skips and which files are worth indexing, and
 * turns paths into slash-joined text. The ignore tests build on one another: a path is ignored
 * when one of its components is, and the root-relative form first strips the root so that the
 * folders above the workspace have no say. Nothing is shared between calls.
 */
#include "core/fs_context/path_filters.h"

#include <array>
#include <string_view>

#include "core/parsing/registry.h"
#include "core/support/unicode.h"
#include "core/support/writer_scratch.h"

namespace vy {

namespace {

bool is_normal_component(const std::string& part) {
  // A path that starts at the root yields "/" as a component, and a trailing separator yields an
  // empty one; neither is a name.
  return !part.empty() && part != "/" && part != "." && part != "..";
}

template <size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

}  // namespace

std::string slash_path_string(const std::filesystem::path& path) {
  std::string out;
  for (const auto& component : path) {
    const std::string& part = component.native();
    // ".." is dropped, not resolved, so "a/../b" becomes "a/b" and not "b".
    if (!is_normal_component(part)) continue;
    if (!out.empty()) out += '/';
    out += is_valid_utf8(part) ? part : decode_utf8_lossy(part);
  }
  return out;
}

bool is_ide_folder_name(std::string_view name) {
  return name == kJournalFolder || name == kStagingFolder;
}

bool is_ignored_name(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kIgnored = {
      ".git",   ".next",    "build",     "target",     "dist",         ".build", ".turbo",
      ".cache", "coverage", "out-build", "out-vscode", "node_modules", "out"};
  return is_one_of(name, kIgnored) || is_ide_folder_name(name) || is_writer_scratch_name(name);
}

bool is_ignored_path(const std::filesystem::path& path) {
  for (const auto& component : path) {
    // Invalid UTF-8 never equals one of the (ASCII) names, so no decoding is needed.
    if (is_ignored_name(component.native())) return true;
  }
  return false;
}

std::filesystem::path path_below_root(const std::filesystem::path& root,
                                      const std::filesystem::path& path) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    if (r->empty()) continue;  // a trailing separator of the root
    // Whole components are compared, so with root "/w/app" the path "/w/app2/x" is not below it
    // and comes back unchanged, while "/w/app/x" gives "x". A path equal to the root gives an
    // empty path.
    if (p == path.end() || *p != *r) return path;
    ++p;
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

bool is_ignored_below_root(const std::filesystem::path& root, const std::filesystem::path& path) {
  return is_ignored_path(path_below_root(root, path));
}

bool is_indexable_file(const std::filesystem::path& path) {
  if (detect_language(path)) return true;
  const std::string name = path.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return false;
  const std::string lower = ascii_lowercase(name);
  static constexpr std::array<std::string_view, 7> kNames = {".env",
                                                             "readme",
                                                             "readme.md",
                                                             "dockerfile",
                                                             ".env.example",
                                                             "docker-compose.yml",
                                                             "docker-compose.yaml"};
  // Whole names go before the extension test, which would turn away ".env" for its leading dot and
  // "dockerfile" for having none.
  if (is_one_of(lower, kNames)) return true;
  const size_t dot = lower.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;  // ".gitignore" has no extension
  static constexpr std::array<std::string_view, 15> kExtensions = {
      "js",  "md",  "htm", "css",  "mjs",  "cjs",  "jsx", "yml",
      "txt", "xml", "ini", "html", "json", "yaml", "toml"};
  // Only the text after the last dot counts: "notes.v2.md" is looked up as "md", and a name ending
  // in a dot as "", which is not in the list.
  return is_one_of(std::string_view(lower).substr(dot + 1), kExtensions);
}

}  // namespace vy
