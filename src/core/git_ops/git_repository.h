#pragma once
// The libgit2 side of the snapshots: the library, opened and initialised by the first repository
// opened (the start needs no git), owning handles, and errors in the form the snapshot operations
// report them.

#include <git2.h>

#include <filesystem>
#include <memory>

#include "core/support/result.h"
#include "core/support/shared_library.h"

namespace vy::git {

#define VY_LIBGIT2_FUNCTIONS(X)                   \
  X(libgit2_init, git_libgit2_init)               \
  X(error_last, git_error_last)                   \
  X(error_clear, git_error_clear)                 \
  X(buf_dispose, git_buf_dispose)                 \
  X(repository_open, git_repository_open)         \
  X(repository_discover, git_repository_discover) \
  X(repository_free, git_repository_free)         \
  X(repository_head, git_repository_head)         \
  X(repository_workdir, git_repository_workdir)   \
  X(repository_index, git_repository_index)       \
  X(reference_target, git_reference_target)       \
  X(reference_free, git_reference_free)           \
  X(index_free, git_index_free)                   \
  X(index_add_all, git_index_add_all)             \
  X(index_update_all, git_index_update_all)       \
  X(index_write_tree, git_index_write_tree)       \
  X(oid_tostr, git_oid_tostr)

struct GitFunctions {
  VY_DECLARE_LIBRARY_FUNCTIONS(VY_LIBGIT2_FUNCTIONS)
};

// libgit2's functions, the library loaded and git_libgit2_init run once by the first caller;
// nullptr when libgit2 cannot be loaded.
const GitFunctions* libgit2();
// libgit2(), for code that holds a repository (so the library is loaded).
inline const GitFunctions& functions() {
  return *libgit2();
}
// git_error_clear when libgit2 is loaded; nothing to clear otherwise.
void clear_error();

// libgit2's last error ("…; class=Stash (19); code=NotFound (-3)") for a failed call's code,
// clearing it; "an unknown git error occurred" when libgit2 recorded none.
Error last_git_error(int code);
// The class and code names in that text: "Stash", "NotFound"; empty for unknown values.
std::string_view git_error_class_name(int klass);
std::string_view git_error_code_name(int code);

template <typename T, void (*GitFunctions::*Free)(T*)>
struct GitFree {
  void operator()(T* handle) const { (functions().*Free)(handle); }
};
template <typename T, void (*GitFunctions::*Free)(T*)>
using GitHandle = std::unique_ptr<T, GitFree<T, Free>>;

using Repository = GitHandle<git_repository, &GitFunctions::repository_free>;
using Reference = GitHandle<git_reference, &GitFunctions::reference_free>;
using Index = GitHandle<git_index, &GitFunctions::index_free>;

// git_repository_open at exactly `path`. Without libgit2 both fail as a call that recorded no
// error does.
Result<Repository> open_repository_at(const std::filesystem::path& path);
// git_repository_discover from `path` (across file systems, no ceiling folders), then open.
Result<Repository> discover_repository(const std::filesystem::path& path);

}  // namespace vy::git
