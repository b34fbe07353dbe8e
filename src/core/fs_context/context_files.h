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

// None for a path that is absolute, has a ".." component or a NUL byte, resolves (through links)
// outside the canonical root, is not a regular file, or cannot be read. Invalid UTF-8 becomes
// U+FFFD; text above max_chars scalar values keeps its first max_chars, cut on a character
// boundary.
std::optional<FileContextEntry> read_context_file(const std::filesystem::path& root,
                                                  size_t max_chars, std::string_view path);

// read_context_file of each path in order, keeping the entries that exist.
std::vector<FileContextEntry> collect_file_context(const std::filesystem::path& root,
                                                   const std::vector<std::string>& paths,
                                                   size_t max_chars);

}  // namespace vy
