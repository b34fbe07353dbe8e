#include "core/fs_context/context_files.h"

#include <system_error>

#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

bool is_refused_relative_path(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return true;
  std::filesystem::path path{std::string(text)};
  if (path.has_root_path() || text.front() == '/' || text.front() == '\\') return true;
  // A Windows drive prefix ("C:") is refused too: such a path never names a workspace file.
  if (text.size() >= 2 && text[1] == ':') return true;
  for (const auto& component : path) {
    if (component == "..") return true;
  }
  return false;
}

// True when `path` really lies inside `canonical_root` (links resolved).
bool resolves_inside(const std::filesystem::path& canonical_root,
                     const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return false;
  auto rest = real.lexically_relative(canonical_root);
  return !rest.empty() && *rest.begin() != "..";
}

// Byte length of the first `max_chars` scalar values of valid UTF-8 text.
size_t prefix_bytes(std::string_view text, size_t max_chars) {
  size_t pos = 0;
  for (size_t count = 0; count < max_chars && pos < text.size(); ++count) {
    DecodedChar c = decode_utf8_at(text, pos);
    pos += c.length == 0 ? 1 : c.length;
  }
  return pos;
}

}  // namespace

std::optional<FileContextEntry> read_context_file(const std::filesystem::path& root,
                                                  size_t max_chars, std::string_view path) {
  if (is_refused_relative_path(path)) return std::nullopt;
  std::error_code ec;
  std::filesystem::path canonical_root = std::filesystem::canonical(root, ec);
  if (ec) return std::nullopt;
  std::filesystem::path full = root / std::filesystem::path(std::string(path));
  if (!resolves_inside(canonical_root, full)) return std::nullopt;
  auto bytes = read_regular_file(full);  // FIFOs and devices are refused: a read never blocks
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
