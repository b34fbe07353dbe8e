#include "app/main/crash_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "app/state/private_files.h"
#include "app/state/state_dir.h"
#include "core/support/unique_fd.h"

namespace vy::app {

std::filesystem::path fallback_crash_log_folder() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec || cwd.empty()) cwd = ".";
  return cwd / ".vy-ide-state";
}

std::filesystem::path crash_log_folder() {
  auto dir = state_dir();
  return dir ? *dir : fallback_crash_log_folder();
}

std::filesystem::path crash_log_path() {
  return crash_log_folder() / "crash.log";
}

std::string crash_log_timestamp(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(at);
  // to_time_t may round; take the milliseconds from the same whole second it chose.
  auto millis = duration_cast<milliseconds>(at - system_clock::from_time_t(seconds)).count();
  std::time_t whole = seconds;
  if (millis < 0) {
    whole -= 1;
    millis += 1000;
  }
  std::tm local{};
  localtime_r(&whole, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     millis);
}

void append_crash_log(std::string_view message) noexcept {
  try {
    const std::filesystem::path folder = crash_log_folder();
    (void)create_private_folders(folder);
    const std::filesystem::path path = folder / "crash.log";
    // O_NOFOLLOW: a link planted as crash.log is never written through.
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return;
    // A log made by an older version or another umask becomes private too.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && (info.st_mode & 07777) != 0600 &&
        info.st_uid == ::geteuid()) {
      (void)::fchmod(fd.get(), 0600);
    }
    // One write per line, so lines appended from several threads at once never interleave.
    const std::string line =
        fmt::format("[{}] {}\n", crash_log_timestamp(std::chrono::system_clock::now()), message);
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd.get(), line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  } catch (...) {
    // The crash log never reports a failure.
  }
}

}  // namespace vy::app
