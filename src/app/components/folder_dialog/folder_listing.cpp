/*
 * Reads the names of one folder's subfolders, and turns a start folder or typed text into an
 * absolute path to list. Both path functions expand a home prefix first and end in the same
 * lexical clean-up, which works on the text alone and follows no links. Filesystem errors are
 * taken through error codes: a failed check counts as no folder, a failed read as a listing
 * problem.
 */
#include "app/components/folder_dialog/folder_listing.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "app/services/folder_picker/folder_paths.h"

namespace vy::app {

namespace {

unsigned char fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Equal after folding falls back to raw bytes, so names that differ only in case keep a fixed
// order: "apple", "Banana", "banana".
bool name_before(const std::string& a, const std::string& b) {
  const bool folded_less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return fold(x) < fold(y); });
  const bool folded_greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) { return fold(x) < fold(y); });
  if (folded_less || folded_greater) return folded_less;
  return a < b;  // std::string compares bytes as unsigned
}

std::filesystem::path normal_absolute(const std::filesystem::path& p) {
  std::filesystem::path out = p.lexically_normal();
  // "/a/b/.." normalizes to "/a/", whose filename is empty; the parent step makes it "/a". The
  // root has no relative part and is left alone.
  if (out.has_relative_path() && !out.has_filename()) out = out.parent_path();
  return out.empty() ? std::filesystem::path("/") : out;
}

bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

std::expected<std::vector<std::string>, FolderListingProblem> list_subfolders(
    const std::filesystem::path& folder) {
  if (!is_folder(folder)) return std::unexpected(FolderListingProblem::Missing);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(FolderListingProblem::Unreadable);
  std::vector<std::string> names;
  // A failed increment sets ec and turns the iterator into the end one, so the check after the
  // loop drops the partial list. An entry's own error goes to status_error and only skips that
  // entry.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code status_error;
    if (it->is_directory(status_error)) names.push_back(it->path().filename().string());
  }
  if (ec) return std::unexpected(FolderListingProblem::Unreadable);
  std::sort(names.begin(), names.end(), name_before);
  return names;
}

std::filesystem::path dialog_start_folder(const std::optional<std::string>& start) {
  if (start && !start->empty()) {
    std::filesystem::path p = expand_home_prefix(*start);
    if (p.is_absolute() && is_folder(p)) return normal_absolute(p);
  }
  return normal_absolute(home_folder());
}

std::filesystem::path resolve_typed_folder(std::string_view typed,
                                           const std::filesystem::path& shown) {
  std::filesystem::path p = expand_home_prefix(typed);
  if (p.is_relative()) p = shown / p;
  return normal_absolute(p);
}

}  // namespace vy::app
