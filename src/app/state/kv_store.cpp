#include "app/state/kv_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <cerrno>

#include "app/state/private_files.h"
#include "app/state/state_dir.h"
#include "core/support/unicode.h"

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
  const std::filesystem::path temporary = sibling_with_extension(*path, "json.tmp");
  if (::unlink(temporary.c_str()) == 0) {
    spdlog::info("removed {}, left by an interrupted save", temporary.string());
  } else if (errno != ENOENT && errno != ENOTDIR) {
    spdlog::warn("could not remove {}: {}", temporary.string(), io_error_text(errno));
  }
  return kv_read_file(*path);
}

Result<KvStore> kv_read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return KvStore{.entries = {}, .replaces_file_safely = true, .save_failure = {}};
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
  return KvStore{
      .entries = std::move(persisted->entries), .replaces_file_safely = true, .save_failure = {}};
}

Status kv_save(KvStore& store) {
  auto path = kv_file_path();
  if (!path) return fail(path.error());
  Status written = kv_write_file(*path, store);
  if (written) store.replaces_file_safely = true;
  return written;
}

Status kv_write_file(const std::filesystem::path& path, const KvStore& store) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (Status made = create_private_folders(folder); !made) return made;
  std::string bytes = serialize_persisted_kv(store.entries);
  std::filesystem::path temporary = sibling_with_extension(path, "json.tmp");
  if (Status written = write_new_private_file(temporary, bytes); !written) return written;
  auto failed = [&](Error error) -> Status {
    (void)::unlink(temporary.c_str());
    return fail(std::move(error));
  };
  // Only once the new text is safely on disk does an unreadable old file move aside.
  if (!store.replaces_file_safely) {
    if (Status kept = keep_unreadable_file(path); !kept) return failed(kept.error());
  }
  // rename() replaces the target atomically: a reader, or the next start after a crash, sees either
  // the old file or the new one, never neither.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return failed(Error(io_error_text(errno)));
  sync_folder(folder);
  return ok();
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
