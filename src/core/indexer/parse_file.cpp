/*
 * Turns one path into a FileParseOutcome: key and language first, then a bounded read through one
 * descriptor, a UTF-8 check, a parse under a deadline and, given a probe, import resolution. The
 * task functions differ in who opens the file and how room at the gate is taken, and they meet in
 * parse_bytes. Failing to open, read or parse is an error, which outcome_or_bare logs and replaces
 * with a bare outcome. Text that is too large or not UTF-8 is no error but an outcome without a
 * parse. index_one_file also applies the result to the graph.
 */
#include "core/indexer/parse_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>

#include "core/fs_context/path_filters.h"
#include "core/graph/graph_queries.h"
#include "core/indexer/default_languages.h"
#include "core/indexer/parse_gate.h"
#include "core/indexer/workspace_key.h"
#include "core/parsing/registry.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"
#include "core/support/unique_fd.h"

namespace vy {

namespace {

// Sets only the path and key; everything else keeps its default, and callers add what they know,
// such as the identity or the unchanged flag.
FileParseOutcome skipped_outcome(const std::filesystem::path& path, std::string relative_path) {
  FileParseOutcome outcome;
  outcome.path = path;
  outcome.relative_path = std::move(relative_path);
  return outcome;
}

// The walked files, noting the folder of every key asked about.
class RecordingProbe final : public FileProbe {
 public:
  RecordingProbe(const FileProbe& files, std::vector<LookupKey>& folders)
      : files_(files), folders_(folders) {}
  bool is_file(std::string_view key) const override {
    // Noted before the lookup and whatever its answer, so folders where a file was looked for in
    // vain are kept too. Repeated folders are not merged here.
    folders_.push_back(folder_key_of(key));
    return files_.is_file(key);
  }

 private:
  // Both references are borrowed, so the probe must not outlive the call that made it.
  const FileProbe& files_;
  std::vector<LookupKey>& folders_;
};

ResolvedImports resolve_imports(const std::filesystem::path& root,
                                const std::filesystem::path& path, LanguageId language,
                                const ParsedFile& parsed, const FileProbe& files) {
  ResolvedImports resolved;
  resolved.targets.reserve(parsed.imports.size());
  RecordingProbe probe(files, resolved.probed_folders);
  const LanguageSpec& spec = language_spec(language);
  for (const std::string& specifier : parsed.imports) {
    // One entry is pushed per specifier, resolved or not, so targets[i] always belongs to
    // parsed.imports[i].
    resolved.targets.push_back(resolve_import_with_language(spec, root, path, specifier, probe));
  }
  return resolved;
}

// A file as the parse task reads it: one open, one fstat and, as a rule, one read straight into the
// text (a read asks for one byte more than the size, so a short count is the end of the file).
struct FileBytes {
  bool too_large = false;
  uintmax_t size = 0;  // what the file held when it was found too large
  std::string text;
  FileIdentity identity;
};

Result<FileBytes> read_open_source_file(const UniqueFd& fd, const struct stat& info,
                                        const std::filesystem::path& path);

struct OpenedSource {
  UniqueFd fd;
  struct stat info {};
};

Result<OpenedSource> open_source_file(const std::filesystem::path& path) {
  OpenedSource opened;
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  opened.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const UniqueFd& fd = opened.fd;
  if (!fd) {
    // Saved at once, because the stat below may overwrite errno.
    const int open_error = errno;
    // A path that is gone is one whose metadata cannot be read; any other refusal is a read error.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      return fail(Error("failed to stat " + path.string(), Error(std::strerror(errno))));
    }
    return fail(Error("failed to read " + path.string(), Error(io_error_text(open_error))));
  }
  // Asks the descriptor, not the path, so size, type and identity describe the file that was
  // opened even if the path is renamed or replaced meanwhile.
  if (::fstat(fd.get(), &opened.info) != 0) {
    return fail(Error("failed to stat " + path.string(), Error(std::strerror(errno))));
  }
  return opened;
}

Result<FileBytes> read_source_file(const std::filesystem::path& path) {
  Result<OpenedSource> opened = open_source_file(path);
  if (!opened) return fail(opened.error());
  return read_open_source_file(opened->fd, opened->info, path);
}

Result<FileBytes> read_open_source_file(const UniqueFd& fd, const struct stat& info,
                                        const std::filesystem::path& path) {
  FileBytes bytes;
  // Set before any early return, so a file found too large still carries its identity.
  bytes.identity = {info.st_dev, info.st_ino};
  if (static_cast<uintmax_t>(info.st_size) > kMaxIndexedFileBytes) {
    bytes.too_large = true;
    bytes.size = static_cast<uintmax_t>(info.st_size);
    return bytes;
  }
  // Opening a folder or a FIFO for reading can succeed, so such things are turned away here,
  // before the first read.
  if (!S_ISREG(info.st_mode)) {
    return fail(Error("failed to read " + path.string(), Error("not a regular file")));
  }
  std::string& text = bytes.text;
  size_t size = 0;
  // Not zeroed first: the read writes what is kept.
  text.resize_and_overwrite(static_cast<size_t>(info.st_size) + 1,
                            [](char*, size_t count) { return count; });
  // For a file of 100 bytes the buffer holds 101: the first read gives 100, which leaves room, and
  // the next gives 0 and ends the loop. Only a file that grew fills the buffer and gets past the
  // size check below.
  for (;;) {
    const ssize_t got = ::read(fd.get(), text.data() + size, text.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(Error("failed to read " + path.string(), Error(io_error_text(errno))));
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
    if (size < text.size()) continue;
    // Grown since the fstat: read on, within the size limit.
    if (text.size() > kMaxIndexedFileBytes) {
      // The buffer never exceeds the limit plus one byte, so a full buffer of that size proves the
      // file is over. The size reported is what was read so far, not the file's full length.
      bytes.too_large = true;
      bytes.size = text.size();
      return bytes;
    }
    // Doubles the buffer, 101 bytes to 202 for instance, but stops one byte past the limit, the
    // least that can show the limit was crossed.
    text.resize(std::min<size_t>(text.size() * 2, kMaxIndexedFileBytes + 1));
  }
  // Cuts off the tail that no read has filled.
  text.resize(size);
  return bytes;
}

}  // namespace

// The standard promises equal hashes for equal text only within one run of the program, and
// different texts may share a hash.
uint64_t text_hash_of(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

Result<ParsedFile> parse_file_blocking(LanguageId language, std::string_view text,
                                       const std::filesystem::path& path,
                                       const std::string& relative_path, ParseDeadline deadline,
                                       const GraphQlRootFacts* graphql_roots) {
  // A placeholder that the try block overwrites; exceptions leave through the handlers, so none
  // reaches the calling job.
  Result<ParsedFile> parsed = fail("parser did not run");
  try {
    // The workspace's root facts matter to GraphQL alone; without them GraphQL goes through the
    // general parser like any other language.
    parsed = language == LanguageId::GraphQl && graphql_roots != nullptr
                 ? parse_graphql_with_roots(text, *graphql_roots, deadline)
                 : parse_with_language(language, text, relative_path, deadline);
  } catch (const std::exception& e) {
    return fail(Error("index parse worker panicked", Error(e.what())));
  } catch (...) {
    return fail(Error("index parse worker panicked", Error("unknown exception")));
  }
  if (!parsed) return fail(Error("failed to parse " + path.string(), parsed.error()));
  return parsed;
}

// Gives null for no keys, but a facts object, perhaps with nothing joined, once there is a key.
// Files that cannot be used are passed over without an error.
std::shared_ptr<const GraphQlRootFacts> workspace_graphql_roots(const std::filesystem::path& root,
                                                                std::vector<std::string> keys) {
  if (keys.empty()) return nullptr;
  // Sorted so that the facts are joined in the same order whatever order the keys came in.
  std::sort(keys.begin(), keys.end());
  auto facts = std::make_shared<GraphQlRootFacts>();
  for (const std::string& key : keys) {
    const std::filesystem::path path = root / key;
    struct stat info {};
    // As the walk does, a link below the root is not followed.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    Result<FileBytes> bytes = read_source_file(path);
    if (!bytes || bytes->too_large || !is_valid_utf8(bytes->text)) continue;
    facts->join(graphql_root_facts(bytes->text));
  }
  return facts;
}

FileParseOutcome bare_file_outcome(const std::filesystem::path& root,
                                   const std::filesystem::path& path) {
  return skipped_outcome(path, workspace_relative_key(root, path));
}

FileParseOutcome outcome_or_bare(const std::filesystem::path& root,
                                 const std::filesystem::path& path,
                                 Result<FileParseOutcome> outcome) {
  if (outcome) return std::move(*outcome);
  spdlog::warn("indexing {}: {}", path.string(), outcome.error().chain_text());
  return bare_file_outcome(root, path);
}

namespace {

// The outcome of a file that is not read: not indexable, or without a language. None, and the
// language set, for a file to read and parse.
std::optional<FileParseOutcome> outcome_unread(const std::filesystem::path& path,
                                               std::string& relative_path,
                                               std::optional<LanguageId>& language) {
  // relative_path is moved from only when an outcome is returned; after nullopt the caller still
  // has it and passes it on to parse_bytes.
  if (!is_indexable_file(path)) {
    FileParseOutcome outcome = skipped_outcome(path, std::move(relative_path));
    outcome.indexable = false;
    return outcome;
  }
  language = detect_language(path);
  if (!language) return skipped_outcome(path, std::move(relative_path));
  return std::nullopt;
}

// The shared second half of the tasks. A failed read arrives as an error in bytes and is handed
// back unchanged, so callers need not test it first.
Result<FileParseOutcome> parse_bytes(const std::filesystem::path& root,
                                     const std::filesystem::path& path, std::string relative_path,
                                     LanguageId language, Result<FileBytes> bytes,
                                     const IndexOptions& options, const FileProbe* files) {
  if (!bytes) return fail(bytes.error());
  // Moves relative_path away, so it may run once per call; each use below returns straight after
  // it.
  auto skipped = [&] {
    FileParseOutcome outcome = skipped_outcome(path, std::move(relative_path));
    outcome.identity = bytes->identity;
    return outcome;
  };
  if (bytes->too_large) {
    // The file's only trace in the index is a File node without symbols; this line says why.
    spdlog::info(
        "indexing {}: not parsed: {} bytes is over the limit of {} bytes (the file is "
        "listed without symbols)",
        path.string(), bytes->size, kMaxIndexedFileBytes);
    return skipped();
  }
  // Comes before hashing, so such a file has no text_hash and is not compared with the indexed
  // one.
  if (!is_valid_utf8(bytes->text)) return skipped();
  const std::string& text = bytes->text;
  std::optional<uint64_t> hash;
  if (options.hash_text) hash = text_hash_of(text);
  // Needs both hash_text and an indexed set. A match skips the parse and returns only the hash,
  // the identity and the unchanged mark.
  if (hash && options.indexed != nullptr && options.indexed->holds(relative_path, *hash)) {
    FileParseOutcome outcome = skipped();
    outcome.unchanged = true;
    outcome.text_hash = hash;
    return outcome;
  }
  // Taken after the unchanged check, so a file that needs no parse takes no room at the gate. By
  // now its text is already in memory.
  std::optional<ParseGate::Pass> pass;
  if (options.gate != nullptr) pass.emplace(*options.gate, text.size());
  Result<ParsedFile> parsed = parse_file_blocking(language, text, path, relative_path,
                                                  options.parse_budget.deadline_for(text.size()),
                                                  options.graphql_roots.get());
  pass.reset();  // the tree is gone with the parse: the text no longer counts
  if (!parsed) return fail(parsed.error());
  FileParseOutcome outcome;
  outcome.path = path;
  outcome.relative_path = std::move(relative_path);
  // The flags and the imports are read from the parse result before it is moved into the outcome
  // further down.
  outcome.declares_endpoint_or_model = declares_endpoint_or_model(*parsed);
  outcome.has_imports_or_references = has_imports_or_references(*parsed);
  if (files != nullptr) outcome.imports = resolve_imports(root, path, language, *parsed, *files);
  outcome.parsed = std::move(*parsed);
  outcome.language = language;
  outcome.text_hash = hash;
  outcome.identity = bytes->identity;
  return outcome;
}

}  // namespace

Result<FileParseOutcome> parse_file_task(const std::filesystem::path& root,
                                         const std::filesystem::path& path,
                                         const IndexOptions& options, const FileProbe* files) {
  std::string relative_path = workspace_relative_key(root, path);
  std::optional<LanguageId> language;
  if (auto unread = outcome_unread(path, relative_path, language)) return std::move(*unread);
  return parse_bytes(root, path, std::move(relative_path), *language, read_source_file(path),
                     options, files);
}

// Nullopt means that the gate had no room: nothing was read, the descriptor is closed on return,
// and size tells how much room the file needs. size is left untouched when the file is not opened
// or the open fails.
std::optional<Result<FileParseOutcome>> parse_file_task_if_room(
    const std::filesystem::path& root, const std::filesystem::path& path, ParseGate& gate,
    const IndexOptions& options, const FileProbe* files, uintmax_t& size) {
  std::string relative_path = workspace_relative_key(root, path);
  std::optional<LanguageId> language;
  if (auto unread = outcome_unread(path, relative_path, language)) return std::move(*unread);
  Result<OpenedSource> opened = open_source_file(path);
  if (!opened) {
    return parse_bytes(root, path, std::move(relative_path), *language, fail(opened.error()),
                       options, files);
  }
  size = static_cast<uintmax_t>(opened->info.st_size);
  // Only a regular file within the size limit is read and parsed.
  std::optional<ParseGate::Pass> pass;
  // Anything else goes on without a pass, since read_open_source_file turns it away before reading
  // a byte.
  if (S_ISREG(opened->info.st_mode) && size <= kMaxIndexedFileBytes) {
    pass.emplace(gate, static_cast<size_t>(size), std::try_to_lock);
    if (!*pass) return std::nullopt;
  }
  IndexOptions held = options;
  // The pass above covers both the read and the parse until this function returns. With the gate
  // left in the options, parse_bytes would take a second pass for the same text.
  held.gate = nullptr;
  return parse_bytes(root, path, std::move(relative_path), *language,
                     read_open_source_file(opened->fd, opened->info, path), held, files);
}

// Borrows the caller's descriptor and reads from its current position, with info giving the size,
// type and identity. No probe is passed on, so imports stay unresolved.
Result<FileParseOutcome> parse_opened_file_task(const std::filesystem::path& root,
                                                const std::filesystem::path& path,
                                                const UniqueFd& fd, const struct stat& info,
                                                const IndexOptions& options) {
  std::string relative_path = workspace_relative_key(root, path);
  std::optional<LanguageId> language;
  if (auto unread = outcome_unread(path, relative_path, language)) return std::move(*unread);
  return parse_bytes(root, path, std::move(relative_path), *language,
                     read_open_source_file(fd, info, path), options, nullptr);
}

Result<IndexedFileFlags> index_one_file(const GraphIndex& index, const std::filesystem::path& path,
                                        const IndexOptions& options) {
  Result<FileParseOutcome> outcome = parse_file_task(index.root, path, options);
  if (!outcome) {
    // Copied first, because outcome is moved away in the next statement. The bare outcome is
    // applied to the graph before the error is returned, so a failure here does not mean that the
    // graph was left alone.
    Error error = outcome.error();
    apply_parsed_file(index, outcome_or_bare(index.root, path, std::move(outcome)),
                      default_graph_languages());
    return fail(std::move(error));
  }
  return apply_parsed_file(index, std::move(*outcome), default_graph_languages());
}

}  // namespace vy
