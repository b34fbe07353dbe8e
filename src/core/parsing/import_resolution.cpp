#include "core/parsing/import_resolution.h"

#include <sys/stat.h>

#include <array>
#include <span>
#include <system_error>
#include <vector>

#include "core/parsing/internal/path_parts.h"
#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;

namespace {
thread_local parsing_detail::ProbeObserver probe_observer = nullptr;
thread_local void* probe_context = nullptr;
}  // namespace

void parsing_detail::set_probe_observer(ProbeObserver observer, void* context) {
  probe_observer = observer;
  probe_context = context;
}

namespace {

using Components = std::vector<std::string>;

// The components of a path in normal form ("." dropped, ".." taking the component before it).
Components normal_components(const fs::path& path) {
  Components parts;
  for (const fs::path& part : path.lexically_normal()) {
    std::string text = part.generic_string();
    if (text.empty() || text == ".") continue;
    parts.push_back(std::move(text));
  }
  return parts;
}

// The workspace-relative components of `path` once normalised; none when it does not lie under the
// root. Candidates are only ever tested after this, so no path outside the workspace is probed.
std::optional<Components> relative_to_root(const fs::path& root, const fs::path& path) {
  // The root's components depend on its text alone; resolvers ask for them on every candidate.
  thread_local fs::path cached_root;
  thread_local Components cached_parts;
  if (cached_root.native() != root.native() || cached_root.empty()) {
    cached_parts = normal_components(root);
    cached_root = root;
  }
  const Components& root_parts = cached_parts;
  Components parts = normal_components(path);
  if (parts.size() < root_parts.size()) return std::nullopt;
  for (size_t i = 0; i < root_parts.size(); ++i) {
    if (parts[i] != root_parts[i]) return std::nullopt;
  }
  Components relative(parts.begin() + static_cast<std::ptrdiff_t>(root_parts.size()), parts.end());
  for (const std::string& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return relative;
}

std::string join_relative(const Components& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined;
}

bool lies_under(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// The real location of the workspace root.
// Resolving it walks every component with a readlink, and resolvers ask for it on every candidate,
// so the last answer is kept per thread and reused while the root path still names the same folder
// and the answer still leads there.
std::optional<fs::path> real_root_of(const fs::path& root) {
  struct Cached {
    fs::path root;
    fs::path real;
    dev_t device = 0;
    ino_t inode = 0;
  };
  thread_local std::optional<Cached> cached;
  struct stat named {};
  if (::stat(root.c_str(), &named) != 0) return std::nullopt;
  if (cached && cached->root == root && cached->device == named.st_dev &&
      cached->inode == named.st_ino) {
    struct stat real {};
    if (::stat(cached->real.c_str(), &real) == 0 && real.st_dev == named.st_dev &&
        real.st_ino == named.st_ino) {
      return cached->real;
    }
  }
  std::error_code error;
  fs::path real = fs::canonical(root, error);
  if (error) return std::nullopt;
  cached = Cached{root, real, named.st_dev, named.st_ino};
  return real;
}

// canonical(root / relative) given the real root: when no component below the root is a link the
// answer is the real root joined with the (already normal) components, which a few lstat calls
// settle without resolving the root's own components again.
fs::path real_location(const fs::path& root, const fs::path& real_root, const Components& relative,
                       std::error_code& error) {
  fs::path walked = root;
  fs::path real = real_root;
  for (const std::string& part : relative) {
    walked /= part;
    real /= part;
    struct stat info {};
    if (::lstat(walked.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
      return fs::canonical(root / join_relative(relative), error);
    }
  }
  error.clear();
  return real;
}

std::optional<std::string> existing_file(const FileProbe& probe, const Components& relative) {
  if (relative.empty()) return std::nullopt;
  std::string joined = join_relative(relative);
  if (!probe.is_file(joined)) return std::nullopt;
  return joined;
}

std::optional<fs::path> folder_of(const fs::path& path) {
  if (!path.has_relative_path() || !path.has_parent_path()) return std::nullopt;
  fs::path parent = path.parent_path();
  if (parent == path) return std::nullopt;
  return parent;
}

Components with_suffix(Components parts, std::string_view suffix) {
  parts.back() += suffix;
  return parts;
}

Components joined(Components parts, std::string_view name) {
  parts.emplace_back(name);
  return parts;
}

// The TypeScript files a JavaScript file name stands for in a TypeScript import ("./db.js" names
// db.ts, as TypeScript's own module resolution reads it); none for other extensions.
std::span<const std::string_view> typescript_counterparts(std::string_view extension) {
  static constexpr std::string_view kJs[] = {"ts", "tsx"};
  static constexpr std::string_view kJsx[] = {"tsx"};
  static constexpr std::string_view kMjs[] = {"mts"};
  static constexpr std::string_view kCjs[] = {"cts"};
  if (extension == "js") return kJs;
  if (extension == "jsx") return kJsx;
  if (extension == "mjs") return kMjs;
  if (extension == "cjs") return kCjs;
  return {};
}

// The specifier's file with a TypeScript extension in place of its JavaScript one.
std::optional<std::string> typescript_counterpart(const Components& base,
                                                  std::string_view extension,
                                                  const FileProbe& probe) {
  for (std::string_view replacement : typescript_counterparts(extension)) {
    Components parts = base;
    std::string& last = parts.back();
    last.resize(last.size() - extension.size());
    last += replacement;
    if (auto found = existing_file(probe, parts)) return found;
  }
  return std::nullopt;
}

// A relative specifier's file: as written when it has an extension (a JavaScript name standing for
// its TypeScript file too, first when `typescript_first`), else with each extension, else its
// folder's index file.
std::optional<std::string> resolve_relative_module(const fs::path& root,
                                                   const fs::path& importing_file,
                                                   std::string_view specifier,
                                                   const FileProbe& probe, bool typescript_first) {
  if (specifier.empty() || specifier.front() != '.') return std::nullopt;
  auto folder = folder_of(importing_file);
  if (!folder) return std::nullopt;
  fs::path joined_path = *folder / fs::path(std::string(specifier));

  // The last component as written decides whether the specifier has an extension; "." is dropped
  // and
  // ".." names a folder, to which no extension can be added.
  std::optional<std::string_view> last;
  std::string written = joined_path.generic_string();
  std::string_view rest = written;
  while (true) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.ends_with("/.")) {
      rest.remove_suffix(2);
      continue;
    }
    break;
  }
  size_t slash = rest.rfind('/');
  last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  bool parent_folder = *last == "..";
  std::optional<std::string_view> extension =
      parent_folder ? std::nullopt : parsing_detail::extension_of(*last);

  auto base = relative_to_root(root, joined_path);
  if (!base) return std::nullopt;
  if (extension && !base->empty()) {
    if (typescript_first) {
      if (auto found = typescript_counterpart(*base, *extension, probe)) return found;
    }
    if (auto found = existing_file(probe, *base)) return found;
    if (!typescript_first) {
      if (auto found = typescript_counterpart(*base, *extension, probe)) return found;
    }
    // A dot inside a name ("./user.service") need not start an extension: go on with the
    // candidates.
  }
  if (!parent_folder && !base->empty()) {
    static constexpr std::array<std::string_view, 9> kExtensions = {
        ".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", ".css", ".html", ".htm"};
    for (std::string_view suffix : kExtensions) {
      if (auto found = existing_file(probe, with_suffix(*base, suffix))) return found;
    }
  }
  static constexpr std::array<std::string_view, 6> kIndexFiles = {
      "index.ts", "index.tsx", "index.js", "index.jsx", "index.mjs", "index.cjs"};
  for (std::string_view index : kIndexFiles) {
    if (auto found = existing_file(probe, joined(*base, index))) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> resolve_js_import(const fs::path& root, const fs::path& importing_file,
                                             std::string_view specifier, const FileProbe& probe) {
  return resolve_relative_module(root, importing_file, specifier, probe, false);
}

std::optional<std::string> resolve_ts_import(const fs::path& root, const fs::path& importing_file,
                                             std::string_view specifier, const FileProbe& probe) {
  auto found = resolve_relative_module(root, importing_file, specifier, probe, true);
  if (!found) return std::nullopt;
  auto name = parsing_detail::file_name_of(*found);
  auto extension = name ? parsing_detail::extension_of(*name) : std::nullopt;
  if (!extension) return std::nullopt;
  std::string lower = ascii_lowercase(*extension);
  if (lower != "ts" && lower != "tsx" && lower != "mts" && lower != "cts") return std::nullopt;
  return found;
}

std::optional<std::string> resolve_rust_import(const fs::path& root, const fs::path& importing_file,
                                               std::string_view specifier, const FileProbe& probe) {
  std::string_view text = trim_white_space(specifier);
  if (!text.starts_with("use ")) return std::nullopt;
  std::string_view path = trim_white_space(text.substr(4));
  while (!path.empty() && path.back() == ';') path.remove_suffix(1);
  path = trim_white_space(path);
  if (path.ends_with("::*")) return std::nullopt;
  if (size_t brace = path.find('{'); brace != std::string_view::npos) {
    path = trim_white_space(path.substr(0, brace));
    while (path.ends_with("::")) path.remove_suffix(2);
    path = trim_white_space(path);
  }
  if (size_t as = path.find(" as "); as != std::string_view::npos) {
    path = trim_white_space(path.substr(0, as));
  }

  std::vector<std::string_view> segments;
  while (true) {
    size_t separator = path.find("::");
    segments.push_back(path.substr(0, separator));
    if (separator == std::string_view::npos) break;
    path.remove_prefix(separator + 2);
  }
  std::optional<fs::path> base;
  if (segments.front() == "self") {
    base = folder_of(importing_file);
  } else if (segments.front() == "crate") {
    base = root;
  } else if (segments.front() == "super") {
    if (auto folder = folder_of(importing_file)) base = folder_of(*folder);
  }
  if (!base) return std::nullopt;
  segments.erase(segments.begin());
  if (segments.empty()) return std::nullopt;

  for (size_t count : {segments.size(), segments.size() - 1}) {
    if (count == 0) continue;
    fs::path module = *base;
    for (size_t i = 0; i < count; ++i) module /= fs::path(std::string(segments[i]));
    auto relative = relative_to_root(root, module);
    if (!relative) return std::nullopt;
    if (relative->empty()) continue;
    if (auto found = existing_file(probe, with_suffix(*relative, ".rs"))) return found;
    if (auto found = existing_file(probe, joined(*relative, "mod.rs"))) return found;
  }
  return std::nullopt;
}

namespace {

// module.py, else module/__init__.py, for the module's workspace-relative components.
std::optional<std::string> python_module_at(const Components& relative, const FileProbe& probe) {
  if (!relative.empty()) {
    Components file = relative;
    std::string& last = file.back();
    if (auto extension = parsing_detail::extension_of(last))
      last.resize(last.size() - extension->size() - 1);
    last += ".py";
    if (auto found = existing_file(probe, file)) return found;
  }
  return existing_file(probe, joined(relative, "__init__.py"));
}

// The pieces of an absolute dotted name are already its normal workspace-relative components
// (no piece can be "." or ".."), so the common import needs no path built and normalised. None
// when a piece holds a separator: that one takes the general way.
std::optional<Components> dotted_components(std::string_view dotted) {
  Components parts;
  while (true) {
    size_t dot = dotted.find('.');
    std::string_view piece = dotted.substr(0, dot);
    if (piece.find('/') != std::string_view::npos) return std::nullopt;
    if (!piece.empty()) parts.emplace_back(piece);
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

std::optional<std::string> python_module_file(const fs::path& root, const fs::path& module_path,
                                              const FileProbe& probe) {
  auto relative = relative_to_root(root, module_path);
  if (!relative) return std::nullopt;
  return python_module_at(*relative, probe);
}

std::optional<std::string> resolve_python_import(const fs::path& root,
                                                 const fs::path& importing_file,
                                                 std::string_view specifier,
                                                 const FileProbe& probe) {
  std::string_view text = trim_white_space(specifier);
  if (text.empty()) return std::nullopt;
  auto append_pieces = [](fs::path module, std::string_view dotted) {
    while (true) {
      size_t dot = dotted.find('.');
      std::string_view piece = dotted.substr(0, dot);
      if (!piece.empty()) module /= fs::path(std::string(piece));
      if (dot == std::string_view::npos) break;
      dotted.remove_prefix(dot + 1);
    }
    return module;
  };
  if (text.front() != '.') {
    if (auto parts = dotted_components(text)) return python_module_at(*parts, probe);
    return python_module_file(root, append_pieces(root, text), probe);
  }

  size_t dots = text.find_first_not_of('.');
  if (dots == std::string_view::npos) dots = text.size();
  auto folder = folder_of(importing_file);
  for (size_t i = 1; folder && i < dots; ++i) folder = folder_of(*folder);
  if (!folder) return std::nullopt;
  std::string_view rest = text.substr(dots);
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  return python_module_file(root, rest.empty() ? *folder : append_pieces(*folder, rest), probe);
}

bool DiskFileProbe::is_file(std::string_view key) const {
  Components relative;
  size_t start = 0;
  while (start <= key.size()) {
    size_t slash = key.find('/', start);
    std::string_view part =
        key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) relative.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (relative.empty()) return false;
  fs::path candidate = root_ / std::string(key);
  if (probe_observer != nullptr) probe_observer(candidate, probe_context);
  // Most candidates do not exist: one stat settles those before any link is resolved.
  struct stat info {};
  if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::optional<fs::path> real_root = real_root_of(root_);
  if (!real_root) return false;
  std::error_code error;
  fs::path real = real_location(root_, *real_root, relative, error);
  if (error || !lies_under(real, *real_root)) return false;
  return fs::is_regular_file(real, error) && !error;
}

}  // namespace vy
