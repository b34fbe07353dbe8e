#pragma once
// Workspace files read as bounded text for the assistant's prompts.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

struct FileContextEntry {
  std::string path;     // the relative path exactly as the caller gave it
  std::string content;  // lossily decoded text, at most max_chars characters
  // Whether characters were cut off, so that a prompt can mark the cut and a repair of the file can
  // be refused (the cut text must never overwrite the tail).
  bool truncated = false;

  friend bool operator==(const FileContextEntry&, const FileContextEntry&) = default;
};

// None for a path that the confined open refuses (absolute, a drive, a ".." name, a NUL byte, a
// symbolic link anywhere below the root: core/fs_context/confined_files.h), a file that is not
// regular, or one that cannot be read. Only the bytes the cut needs are read (at most 4 per
// character, and one more sequence). Invalid UTF-8 becomes U+FFFD; text above max_chars scalar
// values keeps its first max_chars, cut on a character boundary.
std::optional<FileContextEntry> read_context_file(const std::filesystem::path& root,
                                                  size_t max_chars, std::string_view path);

// read_context_file of each path in order, keeping the entries that exist.
std::vector<FileContextEntry> collect_file_context(const std::filesystem::path& root,
                                                   const std::vector<std::string>& paths,
                                                   size_t max_chars);

}  // namespace vy
