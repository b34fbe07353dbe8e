/*
 * Makes and reads back the names of writers' scratch files, and tells whether the process behind a
 * name still runs. The name itself carries the process id and start time; the parser splits them
 * out, and scratch_writer_runs compares them with what the system reports now. A temporary file is
 * created under such a name and locked through its descriptor.
 */
#include "core/support/writer_scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>

namespace vy {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kKeptSuffix = ".kept";

// The start of process `pid` in clock ticks after boot (field 22 of /proc/<pid>/stat); nullopt
// when there is no such process, 0 when /proc cannot tell.
std::optional<std::uint64_t> start_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // A stat file that cannot be opened does not prove the process gone, so signal 0 probes for it
  // without sending anything; EPERM means it exists but may not be signalled.
  if (!stat) {
    // Without /proc the process id alone tells.
    if (::kill(pid, 0) == 0 || errno == EPERM) return 0;
    return std::nullopt;
  }
  std::stringstream whole;
  whole << stat.rdbuf();
  const std::string text = whole.str();
  // The command name (field 2) may hold spaces and parentheses: count fields after the last ")".
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // The text after the ")" begins with field 3, so the twentieth word read is field 22.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) {
      std::uint64_t start = 0;
      std::from_chars(field.data(), field.data() + field.size(), start);
      return start;
    }
  }
  return 0;
}

std::uint64_t own_start() {
  // Read once, as a process's start does not change; 0 stands for unknown, which
  // scratch_writer_runs takes as a match on the process id alone.
  static const std::uint64_t start = start_of(::getpid()).value_or(0);
  return start;
}

bool is_lower_hex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

template <typename Number>
std::optional<Number> decimal(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so without the end check "12x"
  // would pass as 12.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool is_writer_scratch_name(std::string_view file_name) {
  return file_name.starts_with(kWriterScratchPrefix);
}

std::string writer_scratch_name(ScratchKind kind, std::uint64_t random) {
  // Process 4242 with start 98765 and random 0xAB gets the prefix, then
  // "4242-98765-00000000000000ab.tmp" for a temporary file.
  return fmt::format("{}{}-{}-{:016x}{}", kWriterScratchPrefix, ::getpid(), own_start(), random,
                     kind == ScratchKind::Kept ? kKeptSuffix : kTemporarySuffix);
}

std::optional<CreatedScratch> create_writer_temporary(int folder, mode_t mode) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::uint64_t n = random();
    std::string name = writer_scratch_name(ScratchKind::Temporary, n);
    // O_EXCL makes the open fail if the name exists, so another write's file is never opened here.
    UniqueFd fd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
      (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
      return CreatedScratch{std::move(name), n, std::move(fd)};
    }
    // Only a taken name is worth another random number; other errors end the attempts at once.
    if (errno != EEXIST) break;
  }
  return std::nullopt;
}

std::optional<ScratchName> parse_writer_scratch_name(std::string_view file_name) {
  if (!is_writer_scratch_name(file_name)) return std::nullopt;
  std::string_view rest = file_name.substr(kWriterScratchPrefix.size());
  ScratchName name;
  if (rest.ends_with(kKeptSuffix)) {
    name.kind = ScratchKind::Kept;
    rest.remove_suffix(kKeptSuffix.size());
  } else if (rest.ends_with(kTemporarySuffix)) {
    // The kind needs no setting here, because ScratchName starts out as Temporary.
    rest.remove_suffix(kTemporarySuffix.size());
  } else {
    return std::nullopt;
  }
  const std::size_t first = rest.find('-');
  // Without a first hyphen the search starts at npos and finds nothing; adding one to npos would
  // wrap round to 0.
  const std::size_t second = rest.find('-', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  const auto pid = decimal<pid_t>(rest.substr(0, first));
  const auto start = decimal<std::uint64_t>(rest.substr(first + 1, second - first - 1));
  // A process id of 0 must not get through: kill() would take it as the caller's whole process
  // group.
  if (!pid || *pid <= 0 || !start || !is_lower_hex(rest.substr(second + 1))) return std::nullopt;
  name.pid = *pid;
  name.start = *start;
  return name;
}

bool scratch_writer_runs(const ScratchName& name) {
  const std::optional<std::uint64_t> start = start_of(name.pid);
  if (!start) return false;
  // A start /proc could not tell (0 on either side) leaves only the process id to go by.
  return *start == 0 || name.start == 0 || *start == name.start;
}

}  // namespace vy
