#pragma once
// The key-value store: a flat map from dotted keys to string values, kept in app-kv.json in the
// state folder and rewritten whole, atomically, by every change.

#include <cstdint>
#include <filesystem>
#include <optional>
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
};

// app-kv.json in the state folder.
Result<std::filesystem::path> kv_file_path();

// kv_read_file of the store file in the state folder. A temporary file that an interrupted save
// left beside it is removed first.
Result<KvStore> kv_load();

// The most a store file may hold; a larger one is unreadable rather than read into memory.
inline constexpr std::uint64_t kMaxStoreFileBytes = 64 * 1024 * 1024;

// An empty store when nothing exists at the path; otherwise the parsed file (a UTF-8 byte-order
// mark at its start is skipped), or the error: anything but a regular file, a file over
// `max_bytes`, a read error, invalid UTF-8 or a JSON error. A FIFO or device is never read.
Result<KvStore> kv_read_file(const std::filesystem::path& path,
                             std::uint64_t max_bytes = kMaxStoreFileBytes);

// kv_write_file to the store file in the state folder; on success the store replaces the file
// safely.
Status kv_save(KvStore& store);

// Writes the whole store to the path through "<stem>.json.tmp" (created anew, never through a link,
// written, fsynced, then renamed over the target), creating missing folders with mode 0700 and the
// file with mode 0600. A failed save leaves no temporary file behind.
Status kv_write_file(const std::filesystem::path& path, const KvStore& store);

// "key too long" (over 128 bytes), "key empty" (nothing but white space) or "key contains invalid
// characters" (after trimming, anything but ASCII letters, digits, '.', '_', ':' and '-').
Status validate_kv_key(std::string_view key);

// A copy of the value stored under the key (exact bytes), nullopt when absent; an error only for an
// invalid key.
Result<std::optional<std::string>> kv_get(const KvStore& store, std::string_view key);

// Inserts, replaces or (value nullopt) removes the key in memory only; an invalid key changes
// nothing.
Status kv_put(KvStore& store, std::string_view key, std::optional<std::string> value);

// kv_put, then kv_save. A failed save keeps the change in memory; the next successful save writes
// everything again. The application saves through store_saves.h, which reports failures.
Status kv_set(KvStore& store, std::string_view key, std::optional<std::string> value);

// The value parsed as a JSON array of strings; nullopt for an invalid or absent key or any other
// value.
std::optional<std::vector<std::string>> kv_get_string_list(const KvStore& store,
                                                           std::string_view key);

}  // namespace vy::app
