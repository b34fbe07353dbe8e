#include "app/state/kv_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <string>

#include "app/state/private_files.h"
#include "app/state/state_dir.h"
#include "core/support/unicode.h"
#include "core/support/unique_fd.h"

namespace vy::app {
namespace {

constexpr const char* kStoreFileName = "app-kv.json";
constexpr size_t kMaxKeyBytes = 128;

bool is_key_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == ':' || c == '-';
}

std::filesystem::path sibling_with_extension(const std::filesystem::path& path, const char* ext) {
  std::filesystem::path sibling = path;
  sibling.replace_extension(ext);
  return sibling;
}

// Before the first save of a store that did not come from the file, an existing file that does not
// read back is moved aside: overwriting it would silently lose whatever the user had.
Status keep_unreadable_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ok();
    return fail(io_error_text(errno));
  }
  if (kv_read_file(path)) return ok();
  auto backup = move_aside_as_unreadable(path);
  if (!backup) return fail(backup.error());
  spdlog::warn("the unreadable store file was moved to {}", backup->string());
  return ok();
}

// The store's advisory lock, held for one read-merge-write or one write: "<path>.lock" beside the
// store, locked with flock, so every writer of the store in any process of the user waits for the
// one before it. Released when the descriptor closes, and by the system when a holder dies.
class StoreLock {
 public:
  static Result<StoreLock> take(const std::filesystem::path& store_path) {
    const std::filesystem::path lock_path = store_path.string() + ".lock";
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(io_error_text(errno));
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return fail(io_error_text(errno));
    }
    return StoreLock(std::move(fd));
  }

 private:
  explicit StoreLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

std::optional<KvStore::FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return KvStore::FileStamp{
      .device = static_cast<std::uint64_t>(info.st_dev),
      .inode = static_cast<std::uint64_t>(info.st_ino),
      .size = static_cast<std::int64_t>(info.st_size),
      .changed_ns =
          static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
  };
}

// "<name>.<pid>-<n>.tmp" beside the store: never the name of another writer's temporary file.
std::filesystem::path own_temporary_path(const std::filesystem::path& path) {
  static std::atomic<unsigned> next{0};
  return path.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(next++) + ".tmp";
}

// Whether the name is a temporary file of a store save: "<name>.json.tmp" (older versions) or
// "<name>.json.<pid>-<n>.tmp".
bool is_store_temporary(const std::string& name, const std::string& store_name) {
  if (name == sibling_with_extension(store_name, "json.tmp").string()) return true;
  return name.size() > store_name.size() + 5 && name.starts_with(store_name + ".") &&
         name.ends_with(".tmp");
}

// Removes what killed saves left beside the store. Called with the store's lock held: a live
// save's temporary file exists only while its writer holds the lock.
void remove_left_temporaries(const std::filesystem::path& path) {
  std::error_code error;
  const std::string store_name = path.filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!is_store_temporary(name, store_name)) continue;
    if (::unlink(entry.path().c_str()) == 0) {
      spdlog::info("removed {}, left by an interrupted save", entry.path().string());
    } else if (errno != ENOENT) {
      spdlog::warn("could not remove {}: {}", entry.path().string(), io_error_text(errno));
    }
  }
}

// Writes the entries through a temporary file of this writer's own; the caller holds the lock.
Status write_locked(const std::filesystem::path& path,
                    const std::unordered_map<std::string, std::string>& entries,
                    bool replaces_file_safely) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string bytes = serialize_persisted_kv(entries);
  const std::filesystem::path temporary = own_temporary_path(path);
  if (Status written = write_new_private_file(temporary, bytes); !written) return written;
  auto failed = [&](Error error) -> Status {
    (void)::unlink(temporary.c_str());
    return fail(std::move(error));
  };
  // Only once the new text is safely on disk does an unreadable old file move aside.
  if (!replaces_file_safely) {
    if (Status kept = keep_unreadable_file(path); !kept) return failed(kept.error());
  }
  // rename() replaces the target atomically: a reader, or the next start after a crash, sees either
  // the old file or the new one, never neither.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return failed(Error(io_error_text(errno)));
  sync_folder(folder);
  return ok();
}

KvStore store_read_from_file(std::unordered_map<std::string, std::string> entries) {
  KvStore store;
  store.entries = std::move(entries);
  store.replaces_file_safely = true;
  return store;
}

Result<StoreLock> prepare_folder_and_lock(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (Status made = create_private_folders(folder); !made) return fail(made.error());
  return StoreLock::take(path);
}

}  // namespace

Result<std::filesystem::path> kv_file_path() {
  auto dir = state_dir();
  if (!dir) return fail(dir.error());
  return *dir / kStoreFileName;
}

Result<KvStore> kv_load() {
  auto path = kv_file_path();
  if (!path) return fail(path.error());
  // A save killed between writing and renaming leaves its temporary file; nothing ever reads it.
  // With no folder yet there is nothing to remove, and nothing to lock.
  struct stat folder {};
  if (::stat(path->parent_path().c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
    if (auto lock = StoreLock::take(*path)) {
      remove_left_temporaries(*path);
    } else {
      spdlog::warn("could not lock the store to tidy it: {}", lock.error().message());
    }
  }
  auto loaded = kv_read_file(*path);
  if (loaded) loaded->file_stamp = stamp_of(*path);
  return loaded;
}

Result<KvStore> kv_read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return store_read_from_file({});
    return fail(io_error_text(errno));
  }
  auto bytes = read_private_file(path, max_bytes);
  if (!bytes) return fail(bytes.error());
  std::string_view text = *bytes;
  // Editors on some systems start a UTF-8 file with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  auto persisted = parse_persisted_kv(text);
  if (!persisted) return fail(persisted.error());
  return store_read_from_file(std::move(persisted->entries));
}

Status kv_save(KvStore& store) {
  auto path = kv_file_path();
  if (!path) return fail(path.error());
  return kv_save_file(*path, store);
}

Status kv_save_file(const std::filesystem::path& path, KvStore& store) {
  auto lock = prepare_folder_and_lock(path);
  if (!lock) return fail(lock.error());
  // Another writer's keys stay: this store's changes go onto the file as it is now. A file that
  // does not read (or is not there) is replaced by this store whole, as before; one unchanged since
  // this store read or wrote it holds what the store holds but for the unsaved keys.
  std::unordered_map<std::string, std::string> merged;
  const std::optional<KvStore::FileStamp> stamp = stamp_of(path);
  bool from_file = false;
  if (stamp && stamp != store.file_stamp) {
    if (auto on_disk = kv_read_file(path)) {
      merged = std::move(on_disk->entries);
      for (const std::string& key : store.unsaved_keys) {
        if (auto found = store.entries.find(key); found != store.entries.end()) {
          merged.insert_or_assign(key, found->second);
        } else {
          merged.erase(key);
        }
      }
      from_file = true;
    }
  }
  const auto& entries = from_file ? merged : store.entries;
  if (Status written = write_locked(path, entries, from_file || store.replaces_file_safely);
      !written) {
    return written;
  }
  if (from_file) store.entries = std::move(merged);
  store.unsaved_keys.clear();
  store.replaces_file_safely = true;
  store.file_stamp = stamp_of(path);
  return ok();
}

Status kv_write_file(const std::filesystem::path& path, const KvStore& store) {
  auto lock = prepare_folder_and_lock(path);
  if (!lock) return fail(lock.error());
  return write_locked(path, store.entries, store.replaces_file_safely);
}

Status validate_kv_key(std::string_view key) {
  if (key.size() > kMaxKeyBytes) return fail("key too long");
  std::string_view trimmed = trim_white_space(key);
  if (trimmed.empty()) return fail("key empty");
  for (char c : trimmed) {
    if (!is_key_char(static_cast<unsigned char>(c))) return fail("key contains invalid characters");
  }
  return ok();
}

Result<std::optional<std::string>> kv_get(const KvStore& store, std::string_view key) {
  if (Status valid = validate_kv_key(key); !valid) return fail(valid.error());
  auto found = store.entries.find(std::string(key));
  if (found == store.entries.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

Status kv_put(KvStore& store, std::string_view key, std::optional<std::string> value) {
  if (Status valid = validate_kv_key(key); !valid) return valid;
  store.unsaved_keys.emplace(key);
  if (value) {
    store.entries.insert_or_assign(std::string(key), std::move(*value));
  } else {
    store.entries.erase(std::string(key));
  }
  return ok();
}

Status kv_set(KvStore& store, std::string_view key, std::optional<std::string> value) {
  if (Status put = kv_put(store, key, std::move(value)); !put) return put;
  return kv_save(store);
}

std::optional<std::vector<std::string>> kv_get_string_list(const KvStore& store,
                                                           std::string_view key) {
  auto value = kv_get(store, key);
  if (!value || !*value) return std::nullopt;
  nlohmann::json parsed = nlohmann::json::parse(**value, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<std::string> list;
  list.reserve(parsed.size());
  for (auto& item : parsed) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(std::move(item.get_ref<std::string&>()));
  }
  return list;
}

}  // namespace vy::app
