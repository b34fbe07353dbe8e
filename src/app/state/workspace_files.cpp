#include "app/state/workspace_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/support/unicode.h"

namespace vy::app {

namespace fs = std::filesystem;

namespace {

bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// "`path`", built by appending (GCC 12 warns wrongly about the operator+ form).
std::string quoted(std::string_view relative) {
  std::string text;
  text.reserve(relative.size() + 2);
  text += '`';
  text.append(relative);
  text += '`';
  return text;
}

std::string os_error(int err) {
  return std::strerror(err);
}

}  // namespace

Result<fs::path> confined_workspace_path(const fs::path& root, std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
    return fail("path is not inside the workspace: " + quoted(relative));
  for (const auto& component : fs::path(std::string(relative))) {
    if (component.empty() || component == "." || component == "..")
      return fail("path is not inside the workspace: " + quoted(relative));
  }
  std::error_code error;
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return fail("workspace root cannot be resolved: " + error.message());
  // Resolves every existing component, links included; the missing rest stays as written.
  const fs::path real = fs::weakly_canonical(canonical_root / std::string(relative), error);
  if (error) return fail("path cannot be resolved: " + quoted(relative) + ": " + error.message());
  if (!is_within(real, canonical_root) || real == canonical_root)
    return fail("path leads outside the workspace: " + quoted(relative));
  return real;
}

Result<std::optional<std::string>> read_workspace_file(const fs::path& root,
                                                       std::string_view relative) {
  auto real = confined_workspace_path(root, relative);
  if (!real) return fail(real.error());
  std::error_code error;
  const auto status = fs::status(*real, error);
  if (status.type() == fs::file_type::not_found) return std::optional<std::string>();
  if (error) return fail(error.message());
  if (status.type() != fs::file_type::regular) return fail("not a regular file: " + real->string());
  std::ifstream in(*real, std::ios::binary);
  if (!in) return fail("failed to read " + real->string());
  std::ostringstream content;
  content << in.rdbuf();
  std::string text = std::move(content).str();
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

Status write_workspace_file(const fs::path& root, std::string_view relative,
                            std::string_view text) {
  auto real = confined_workspace_path(root, relative);
  if (!real) return fail(real.error());
  std::error_code error;
  fs::create_directories(real->parent_path(), error);
  if (error) return fail(error.message());
  // The folders just made must not have led anywhere else either.
  auto again = confined_workspace_path(root, relative);
  if (!again || *again != *real)
    return fail("path leads outside the workspace: " + quoted(relative));

  static std::atomic<unsigned> counter{0};
  std::string temp_name = ".";
  temp_name += real->filename().string();
  temp_name += ".vy-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const fs::path temp = real->parent_path() / temp_name;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail(os_error(errno));
  struct stat existing {};
  if (::stat(real->c_str(), &existing) == 0) (void)::fchmod(fd, existing.st_mode & 07777);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(os_error(err));
    }
    done += static_cast<std::size_t>(n);
  }
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return fail(os_error(err));
  }
  if (::rename(temp.c_str(), real->c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return fail(os_error(err));
  }
  return ok();
}

}  // namespace vy::app
