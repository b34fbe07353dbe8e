/*
 * Moves whole files and descriptors in and out of strings, reporting open, read and write errors
 * as the system's message with its number. The path readers hold their descriptor in a UniqueFd,
 * use fstat's size as a hint, and share one read loop that runs to the end of the file or a byte
 * limit. They differ in their checks: file kind and size, or UTF-8 and a stamp compared before and
 * after the read. The descriptor functions start at the current offset and leave closing to the
 * caller.
 */
#include "core/support/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "core/support/unicode.h"
#include "core/support/unique_fd.h"

namespace vy {

std::string io_error_text(int error_number) {
  return std::generic_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

namespace {

// Reads an open descriptor to its end (or `max_bytes`), expecting about `size_hint` bytes.
Result<std::string> read_up_to(int fd, std::uint64_t max_bytes, std::uint64_t size_hint) {
  std::string bytes;
  // The hint only saves reallocations: the loop stops at end of file or the limit, so a stale or
  // zero size loses no bytes.
  if (size_hint > 0) bytes.reserve(static_cast<size_t>(std::min(size_hint, max_bytes)));
  char buffer[65536];
  while (bytes.size() < max_bytes) {
    // With a limit of 70000, a full first read of 65536 leaves 4464 to ask for, so the result
    // never passes the limit.
    const size_t want =
        static_cast<size_t>(std::min<std::uint64_t>(sizeof buffer, max_bytes - bytes.size()));
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

}  // namespace

Result<std::string> read_descriptor(int fd, std::uint64_t max_bytes) {
  return read_up_to(fd, max_bytes, 0);
}

Status write_descriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    // A write may take only part of the bytes; the rest goes round again. An error after that
    // leaves the earlier part written.
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return ok();
}

std::string file_kind_text(unsigned int mode) {
  // The mask drops the permission bits: 0100644 becomes 0100000, a regular file.
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a FIFO";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "an unknown kind of file";
  }
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(io_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) info.st_size = 0;
  return read_up_to(fd.get(), kNoLimit, static_cast<std::uint64_t>(info.st_size));
}

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  return read_regular_file(path, kNoLimit);
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return fail(io_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(io_error_text(errno));
  // Checked on the open descriptor, so the file judged is the one read even if the path is renamed
  // meanwhile.
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  auto too_large = [&] { return fail("larger than " + std::to_string(max_bytes) + " bytes"); };
  if (size > max_bytes) return too_large();
  // One byte past the limit tells a file that grew since the fstat.
  const std::uint64_t read_limit = max_bytes == kNoLimit ? kNoLimit : max_bytes + 1;
  // With a limit of 100, a file grown from 90 to 150 bytes yields 101 and is refused. kNoLimit is
  // not raised by one, as it would wrap to 0 and read nothing.
  auto bytes = read_up_to(fd.get(), read_limit, size);
  if (bytes && bytes->size() > max_bytes) return too_large();
  return bytes;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto read = read_utf8_file_stamped(path);
  if (!read) return fail(read.error());
  return std::move(read->text);
}

Result<StampedText> read_utf8_file_stamped(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(io_error_text(errno));
  struct stat before {};
  const bool known = ::fstat(fd.get(), &before) == 0;
  // Taken before the read: the bytes are what the file held from then on.
  const DiskStamp first = disk_stamp_of(before);
  auto text =
      read_up_to(fd.get(), kNoLimit, known ? static_cast<std::uint64_t>(before.st_size) : 0);
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  StampedText read{.text = std::move(*text), .stamp = std::nullopt};
  // A write during the read shows in the second look: the bytes may then be from either side.
  struct stat after {};
  // Both stamps and the byte count must agree; otherwise the text is still returned, only without
  // a stamp.
  if (known && ::fstat(fd.get(), &after) == 0 && first == disk_stamp_of(after) &&
      read.text.size() == static_cast<std::uint64_t>(after.st_size)) {
    read.stamp = first;
  }
  return read;
}

}  // namespace vy
