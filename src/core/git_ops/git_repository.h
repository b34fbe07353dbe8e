#pragma once
// The libgit2 side of the snapshots: one initialisation per process, owning handles, and errors in
// the form the snapshot operations report them.

#include <git2.h>

#include <filesystem>
#include <memory>

#include "core/support/result.h"

namespace vy::git {

// git_libgit2_init, once, before the first repository is opened.
void ensure_libgit2();

// libgit2's last error ("…; class=Stash (19); code=NotFound (-3)") for a failed call's code,
// clearing it; "an unknown git error occurred" when libgit2 recorded none.
Error last_git_error(int code);
// The class and code names in that text: "Stash", "NotFound"; empty for unknown values.
std::string_view git_error_class_name(int klass);
std::string_view git_error_code_name(int code);

template <typename T, void (*Free)(T*)>
struct GitFree {
  void operator()(T* handle) const { Free(handle); }
};
template <typename T, void (*Free)(T*)>
using GitHandle = std::unique_ptr<T, GitFree<T, Free>>;

using Repository = GitHandle<git_repository, git_repository_free>;
using Reference = GitHandle<git_reference, git_reference_free>;
using Object = GitHandle<git_object, git_object_free>;
using Signature = GitHandle<git_signature, git_signature_free>;
using StatusList = GitHandle<git_status_list, git_status_list_free>;

// git_repository_open at exactly `path`.
Result<Repository> open_repository_at(const std::filesystem::path& path);
// git_repository_discover from `path` (across file systems, no ceiling folders), then open.
Result<Repository> discover_repository(const std::filesystem::path& path);

}  // namespace vy::git
