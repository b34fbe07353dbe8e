/*
 * Splits a descriptor's bytes into lines with a fixed read buffer and a string that carries an
 * unfinished line from one read to the next, checking each line before it is visited.
 */
#include "core/mcp/tools/text_lines.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

Result<std::size_t> read_text_lines(
    int fd, const std::function<void(std::size_t index, std::string_view line)>& visit) {
  std::array<char, 64 * 1024> buffer;
  std::string partial;
  std::size_t index = 0;
  auto emit = [&](std::string_view line) -> Status {
    if (!is_valid_utf8(line)) return fail(std::string(kNotUtf8));
    visit(index++, line);
    return ok();
  };
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (got == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    for (std::size_t end = chunk.find('\n'); end != std::string_view::npos;
         end = chunk.find('\n')) {
      std::string_view line = chunk.substr(0, end);
      // A line cut by a buffer edge is joined first, so a \r or a character split between two
      // reads is handled whole.
      if (!partial.empty()) {
        partial.append(line);
        line = partial;
      }
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (Status status = emit(line); !status) return std::unexpected(status.error());
      // Only now: line may still be a view into partial while it is visited.
      partial.clear();
      chunk.remove_prefix(end + 1);
    }
    partial.append(chunk);
  }
  if (!partial.empty()) {
    if (Status status = emit(partial); !status) return std::unexpected(status.error());
  }
  return index;
}

}  // namespace vy
