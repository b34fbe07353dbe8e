#include "core/fs_context/context_files.h"

#include <cstdint>
#include <limits>

#include "core/fs_context/confined_files.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

// Byte length of the first `max_chars` scalar values of valid UTF-8 text.
size_t prefix_bytes(std::string_view text, size_t max_chars) {
  size_t pos = 0;
  for (size_t count = 0; count < max_chars && pos < text.size(); ++count) {
    DecodedChar c = decode_utf8_at(text, pos);
    pos += c.length == 0 ? 1 : c.length;
  }
  return pos;
}

// The bytes that decide the first `max_chars` characters and whether there are more: each
// character takes at most four bytes, and four more bytes settle the last one and show that
// another follows.
std::uint64_t bytes_needed(size_t max_chars) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (max_chars > (kMax - 8) / 4) return kMax;
  return 4 * static_cast<std::uint64_t>(max_chars) + 4;
}

}  // namespace

std::optional<FileContextEntry> read_context_file(const std::filesystem::path& root,
                                                  size_t max_chars, std::string_view path) {
  // Confined: no link below the root is followed and only a regular file is read, on the same
  // descriptor that was checked.
  auto fd = open_confined_for_reading(root, path);
  if (!fd) return std::nullopt;
  auto bytes = read_descriptor(fd->get(), bytes_needed(max_chars));
  if (!bytes) return std::nullopt;
  FileContextEntry entry{std::string(path), decode_utf8_lossy(*bytes), false};
  size_t keep = prefix_bytes(entry.content, max_chars);
  if (keep < entry.content.size()) {
    entry.content.resize(keep);
    entry.truncated = true;
  }
  return entry;
}

std::vector<FileContextEntry> collect_file_context(const std::filesystem::path& root,
                                                   const std::vector<std::string>& paths,
                                                   size_t max_chars) {
  std::vector<FileContextEntry> entries;
  for (const std::string& path : paths) {
    if (auto entry = read_context_file(root, max_chars, path)) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace vy
