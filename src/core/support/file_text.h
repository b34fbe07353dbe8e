#pragma once
// Reading whole files, with errors in the system's own wording.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/disk_stamp.h"
#include "core/support/result.h"

namespace vy {

// The text of an input/output error, such as "No such file or directory (os error 2)".
std::string io_error_text(int error_number);

// The whole file's bytes.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// The whole file's bytes (symbolic links followed), refusing anything but a regular file with "not
// a regular file": a FIFO or device found by a walk is never opened for a blocking read.
Result<std::string> read_regular_file(const std::filesystem::path& path);
// The same, refusing with "larger than <max_bytes> bytes" a file that holds more than `max_bytes`
// bytes, before reading it when its size says so.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The whole file as text: read_whole_file's errors, or "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// A file's text with its stamp, for a reader that later wants to know whether the file changed.
struct StampedText {
  std::string text;
  // Absent when the file changed while it was read.
  std::optional<DiskStamp> stamp;
};

// read_utf8_file's text or error, with the file's stamp.
Result<StampedText> read_utf8_file_stamped(const std::filesystem::path& path);

// At most `max_bytes` bytes from an open descriptor, from its current offset (fewer at its end).
Result<std::string> read_descriptor(int fd, std::uint64_t max_bytes);

// Writes all of the bytes at the descriptor's offset (retrying short writes); the system's text
// on failure.
Status write_descriptor(int fd, std::string_view bytes);

// What a file of this st_mode is, for messages: "a folder", "a FIFO", "a character device", "a
// block device", "a socket", "a symbolic link", "a regular file".
std::string file_kind_text(unsigned int mode);

}  // namespace vy
