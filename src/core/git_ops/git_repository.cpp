/*
 * Loads libgit2 at run time, turns its failures into readable errors and opens repositories
 * through it. Everything goes through one table of function pointers, loaded on first use and kept
 * for the process; callers must expect a null table when the library is not there. Discovery finds
 * the repository's folder and hands it to the plain open, which wraps the raw handle. An error has
 * to be read right after the call that failed, on the same thread, because libgit2 keeps only the
 * last one per thread.
 */
#include "core/git_ops/git_repository.h"

#include <array>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/support/never_destroyed.h"

namespace vy::git {

namespace {

struct Name {
  int value;
  std::string_view name;
};

// Looked up by value, so the order of the rows is free. The size must grow with a new row: too
// small does not compile, and too large leaves rows with value 0 and an empty name.
constexpr std::array<Name, 36> kClasses = {{
    {GIT_ERROR_NONE, "None"},
    {GIT_ERROR_NOMEMORY, "NoMemory"},
    {GIT_ERROR_OS, "Os"},
    {GIT_ERROR_INVALID, "Invalid"},
    {GIT_ERROR_REFERENCE, "Reference"},
    {GIT_ERROR_ZLIB, "Zlib"},
    {GIT_ERROR_REPOSITORY, "Repository"},
    {GIT_ERROR_CONFIG, "Config"},
    {GIT_ERROR_REGEX, "Regex"},
    {GIT_ERROR_ODB, "Odb"},
    {GIT_ERROR_INDEX, "Index"},
    {GIT_ERROR_OBJECT, "Object"},
    {GIT_ERROR_NET, "Net"},
    {GIT_ERROR_TAG, "Tag"},
    {GIT_ERROR_TREE, "Tree"},
    {GIT_ERROR_INDEXER, "Indexer"},
    {GIT_ERROR_SSL, "Ssl"},
    {GIT_ERROR_SUBMODULE, "Submodule"},
    {GIT_ERROR_THREAD, "Thread"},
    {GIT_ERROR_STASH, "Stash"},
    {GIT_ERROR_CHECKOUT, "Checkout"},
    {GIT_ERROR_FETCHHEAD, "FetchHead"},
    {GIT_ERROR_MERGE, "Merge"},
    {GIT_ERROR_SSH, "Ssh"},
    {GIT_ERROR_FILTER, "Filter"},
    {GIT_ERROR_REVERT, "Revert"},
    {GIT_ERROR_CALLBACK, "Callback"},
    {GIT_ERROR_CHERRYPICK, "CherryPick"},
    {GIT_ERROR_DESCRIBE, "Describe"},
    {GIT_ERROR_REBASE, "Rebase"},
    {GIT_ERROR_FILESYSTEM, "Filesystem"},
    {GIT_ERROR_PATCH, "Patch"},
    {GIT_ERROR_WORKTREE, "Worktree"},
    {GIT_ERROR_SHA, "Sha"},
    {GIT_ERROR_HTTP, "Http"},
    {GIT_ERROR_INTERNAL, "Internal"},
}};

// Negative codes with gaps between them, which is why the table is searched and not indexed.
constexpr std::array<Name, 31> kCodes = {{
    {GIT_ERROR, "GenericError"},
    {GIT_ENOTFOUND, "NotFound"},
    {GIT_EEXISTS, "Exists"},
    {GIT_EAMBIGUOUS, "Ambiguous"},
    {GIT_EBUFS, "BufSize"},
    {GIT_EUSER, "User"},
    {GIT_EBAREREPO, "BareRepo"},
    {GIT_EUNBORNBRANCH, "UnbornBranch"},
    {GIT_EUNMERGED, "Unmerged"},
    {GIT_ENONFASTFORWARD, "NotFastForward"},
    {GIT_EINVALIDSPEC, "InvalidSpec"},
    {GIT_ECONFLICT, "Conflict"},
    {GIT_ELOCKED, "Locked"},
    {GIT_EMODIFIED, "Modified"},
    {GIT_EAUTH, "Auth"},
    {GIT_ECERTIFICATE, "Certificate"},
    {GIT_EAPPLIED, "Applied"},
    {GIT_EPEEL, "Peel"},
    {GIT_EEOF, "Eof"},
    {GIT_EINVALID, "Invalid"},
    {GIT_EUNCOMMITTED, "Uncommitted"},
    {GIT_EDIRECTORY, "Directory"},
    {GIT_EMERGECONFLICT, "MergeConflict"},
    {GIT_PASSTHROUGH, "Passthrough"},
    {GIT_ITEROVER, "IterOver"},
    {GIT_RETRY, "Retry"},
    {GIT_EMISMATCH, "HashsumMismatch"},
    {GIT_EINDEXDIRTY, "IndexDirty"},
    {GIT_EAPPLYFAIL, "ApplyFail"},
    {GIT_EOWNER, "Owner"},
    {0, "Ok"},
}};

template <std::size_t N>
std::string_view name_of(const std::array<Name, N>& table, int value) {
  for (const Name& entry : table) {
    if (entry.value == value) return entry.name;
  }
  // An unknown value gives an empty name; the error text still shows its number.
  return {};
}

}  // namespace

const GitFunctions* libgit2() {
  // A static local is initialised once, even when several threads arrive together. A failed load
  // is kept as well, so it is logged once and not tried again.
  static const NeverDestroyed<Result<GitFunctions>> loaded([] {
    auto functions = load_library_functions<GitFunctions>(
        VY_LIBGIT2_SONAME, [](LibraryBinder& bind, GitFunctions& f) {
          VY_BIND_LIBRARY_FUNCTIONS(VY_LIBGIT2_FUNCTIONS)
        });
    if (functions) {
      // libgit2 requires this call before its other functions, so it happens before the table is
      // handed out.
      functions->libgit2_init();
    } else {
      spdlog::warn("libgit2 could not be loaded: {}", functions.error().message());
    }
    return functions;
  }());
  return *loaded ? &**loaded : nullptr;
}

void clear_error() {
  if (const GitFunctions* git = libgit2()) git->error_clear();
}

std::string_view git_error_class_name(int klass) {
  return name_of(kClasses, klass);
}

std::string_view git_error_code_name(int code) {
  return name_of(kCodes, code);
}

// Builds the message from libgit2's last error plus the class and code. For a missing file with
// code -3 and class 2 it ends in "; class=Os (2); code=NotFound (-3)". The generic code and the
// empty class add nothing.
Error last_git_error(int code) {
  const GitFunctions* git = libgit2();
  const git_error* last = git != nullptr ? git->error_last() : nullptr;
  std::string text =
      last != nullptr && last->message != nullptr ? last->message : "an unknown git error occurred";
  const int klass = last != nullptr ? last->klass : GIT_ERROR_NONE;
  // Only after the message and class are copied, since clearing makes the library's error record
  // invalid. Clearing keeps a later failure that sets no error from showing this text.
  clear_error();
  if (klass != GIT_ERROR_NONE) {
    text += fmt::format("; class={} ({})", git_error_class_name(klass), klass);
  }
  if (code != GIT_ERROR) text += fmt::format("; code={} ({})", git_error_code_name(code), code);
  return Error(std::move(text));
}

Result<Repository> open_repository_at(const std::filesystem::path& path) {
  const GitFunctions* git = libgit2();
  // With no library there is no last error to read, so this gives the "unknown git error" text
  // without class or code.
  if (git == nullptr) return fail(last_git_error(GIT_ERROR));
  git_repository* raw = nullptr;
  if (const int code = git->repository_open(&raw, path.c_str()); code != 0) {
    return fail(last_git_error(code));
  }
  return Repository(raw);
}

Result<Repository> discover_repository(const std::filesystem::path& path) {
  const GitFunctions* git = libgit2();
  if (git == nullptr) return fail(last_git_error(GIT_ERROR));
  git_buf found = GIT_BUF_INIT;
  // The 1 lets the upward search cross file system boundaries, and the null sets no folder at
  // which it must stop.
  if (const int code = git->repository_discover(&found, path.c_str(), 1, nullptr); code != 0) {
    return fail(last_git_error(code));
  }
  // The path is copied because disposing of the buffer frees the memory it points to.
  const std::string folder(found.ptr, found.size);
  git->buf_dispose(&found);
  return open_repository_at(folder);
}

}  // namespace vy::git
