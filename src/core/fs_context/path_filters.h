#pragma once
// The file filters of the workspace walks and the file-change loop, and the slash form of a
// relative path. Pure: nothing here touches the disk.

#include <filesystem>
#include <string>
#include <string_view>

namespace vy {

// The normal components (folder and file names) joined with "/": a root, ".", ".." and empty
// components are dropped; text that is not valid UTF-8 becomes U+FFFD. "..\a/b" gives "a/b".
std::string slash_path_string(const std::filesystem::path& path);

// The IDE's own folders in a workspace: the assistant's task journal and the staging area of
// applies. Every walk, the watcher and the explorer skip them below the root, whatever their own
// lists of ignored names hold.
inline constexpr std::string_view kJournalFolder = ".ostrel";
inline constexpr std::string_view kStagingFolder = ".ostrel-staging";
// Where a recovery keeps the texts it did not put back (and what a put-back replaced), as a git
// pathspec that leaves it out of the workspace: the user's to look at, never the assistant's to
// commit.
inline constexpr std::string_view kRecoveredPathspec = ":(exclude).ostrel/recovered";

// One of those two names (exact, case-sensitive).
bool is_ide_folder_name(std::string_view name);

// True when the name is one of the folder names the walks skip (".git", "node_modules", "build",
// "target", "out", …, and the IDE's own folders; exact, case-sensitive), or a file writer's
// temporary or kept file (writer_scratch.h).
bool is_ignored_name(std::string_view name);

// True when any component of the path is an ignored name, the last one included.
bool is_ignored_path(const std::filesystem::path& path);

// is_ignored_path of the part of `path` below `root` only, so that a workspace kept under a folder
// named "build" is still walked. A path outside the root is tested whole.
bool is_ignored_below_root(const std::filesystem::path& root, const std::filesystem::path& path);

// The path below `root`, compared component by component; the whole path when it does not lie
// below the root. A trailing separator of the root does not count.
std::filesystem::path path_below_root(const std::filesystem::path& root,
                                      const std::filesystem::path& path);

// True for the files the indexer reads: those with a parser language, a few well-known names
// (README, Dockerfile, .env, docker-compose.yml, …) and common text extensions (md, json, yaml,
// toml, txt, …). Names are compared in ASCII lower case.
bool is_indexable_file(const std::filesystem::path& path);

}  // namespace vy
