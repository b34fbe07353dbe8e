#pragma once
// The key-value store: a flat map from dotted keys to string values, kept in app-kv.json in the
// state folder and replaced atomically by every change. Two programs may share the state folder: a
// save takes an advisory lock on app-kv.json.lock, reads the file as it is then, puts the keys this
// store changed onto it and writes the result, so the other program's keys stay.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/state/kv_format.h"
#include "core/support/result.h"

namespace vy::app {

struct KvStore {
  std::unordered_map<std::string, std::string> entries;

  // True when saving these entries cannot destroy anything the store file held: the entries were
  // read from it (or it did not exist), or they have been saved since. A store built any other way,
  // such as the empty store a caller falls back to when kv_load fails, is false, and its first save
  // first moves an existing store file that cannot be read aside, to app-kv.json.unreadable (or
  // .unreadable.1, .2, … when earlier copies are there).
  bool replaces_file_safely = false;

  // While the application's saves of this store fail: the latest reason (store_saves.h keeps it;
  // the next successful save clears it).
  std::optional<std::string> save_failure;

  // Keys set or removed in memory (kv_put) since the last successful save.
  std::set<std::string> unsaved_keys;

  // The store file as this store last read or wrote it (device, inode, size, change time): a save
  // reads the file again only when another writer has replaced it since.
  struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t changed_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };
  std::optional<FileStamp> file_stamp;
};

// app-kv.json in the state folder.
Result<std::filesystem::path> kv_file_path();

// kv_read_file of the store file in the state folder. Temporary files that interrupted saves left
// beside it are removed first (under the store's lock, so never one a live save is writing).
Result<KvStore> kv_load();

// The most a store file may hold; a larger one is unreadable rather than read into memory.
inline constexpr std::uint64_t kMaxStoreFileBytes = 64 * 1024 * 1024;

// An empty store when nothing exists at the path; otherwise the parsed file (a UTF-8 byte-order
// mark at its start is skipped), or the error: anything but a regular file, a file over
// `max_bytes`, a read error, invalid UTF-8 or a JSON error. A FIFO or device is never read.
Result<KvStore> kv_read_file(const std::filesystem::path& path,
                             std::uint64_t max_bytes = kMaxStoreFileBytes);

// kv_save_file to the store file in the state folder.
Status kv_save(KvStore& store);

// Saves the store's unsaved keys to the path under the store's lock: the file as it is now (when it
// reads) with those keys set or removed, or, when there is no readable file, every entry of the
// store. On success the store holds what the file holds, has no unsaved keys and replaces the file
// safely; a failure keeps everything in memory for the next save.
Status kv_save_file(const std::filesystem::path& path, KvStore& store);

// Writes the whole store to the path, under the store's lock, through a temporary file of this
// writer's own ("<name>.<pid>-<n>.tmp": created anew, never through a link, written, fsynced, then
// renamed over the target), creating missing folders with mode 0700 and the file with mode 0600. A
// failed save leaves no temporary file behind.
Status kv_write_file(const std::filesystem::path& path, const KvStore& store);

// "key too long" (over 128 bytes), "key empty" (nothing but white space) or "key contains invalid
// characters" (after trimming, anything but ASCII letters, digits, '.', '_', ':' and '-').
Status validate_kv_key(std::string_view key);

// A copy of the value stored under the key (exact bytes), nullopt when absent; an error only for an
// invalid key.
Result<std::optional<std::string>> kv_get(const KvStore& store, std::string_view key);

// Inserts, replaces or (value nullopt) removes the key in memory only, and marks it unsaved; an
// invalid key changes nothing.
Status kv_put(KvStore& store, std::string_view key, std::optional<std::string> value);

// kv_put, then kv_save. A failed save keeps the change in memory; the next successful save writes
// everything again. The application saves through store_saves.h, which reports failures.
Status kv_set(KvStore& store, std::string_view key, std::optional<std::string> value);

// The value parsed as a JSON array of strings; nullopt for an invalid or absent key or any other
// value.
std::optional<std::vector<std::string>> kv_get_string_list(const KvStore& store,
                                                           std::string_view key);

}  // namespace vy::app
