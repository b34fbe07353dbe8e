#include "app/main/panic_hook.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "app/main/crash_log.h"
#include "core/runtime/runtime.h"

namespace vy::app {
namespace {

constexpr int kMaxFrames = 64;

// The name every thread inherits from the process until it names itself, taken on the main thread
// when the hook is installed.
std::array<char, 16> g_inherited_name{};

bool is_main_thread() {
  return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void read_thread_name(std::array<char, 17>& out) {
  out.fill('\0');
  ::prctl(PR_GET_NAME, out.data(), 0, 0, 0);  // at most 16 bytes with the terminator
}

// Async-signal-safe form of panic_thread_name().
const char* thread_name_for_signal(std::array<char, 17>& buffer) {
  if (is_main_thread()) return "main";
  read_thread_name(buffer);
  if (buffer[0] == '\0' || std::strncmp(buffer.data(), g_inherited_name.data(), 16) == 0) {
    return "unknown";
  }
  return buffer.data();
}

std::string demangled_frame(const char* symbol) {
  // glibc frames look like "binary(_ZN3foo3barEv+0x1f) [0x55d0c0]".
  std::string text(symbol);
  const auto open = text.find('(');
  const auto plus = text.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  const std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return text;
  return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

// ---- Fatal signals: everything below runs inside a signal handler, so it only uses
// async-signal-safe calls (open, write, close, clock_gettime, backtrace after its warm-up) and
// formats into fixed buffers. ----

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, 5> g_previous_actions{};
std::array<char, 4096> g_crash_log_path{};
long g_utc_offset_seconds = 0;  // local time at install; a later DST switch is not followed
std::atomic<bool> g_in_fatal_signal{false};
alignas(16) std::array<char, 64 * 1024> g_signal_stack{};

struct FixedText {
  std::array<char, 1024> data{};
  size_t size = 0;
  void add(const char* text) {
    while (*text != '\0' && size < data.size()) data[size++] = *text++;
  }
  void add_unsigned(unsigned long value, int min_digits = 1, unsigned base = 10) {
    std::array<char, 32> digits{};
    int n = 0;
    do {
      const unsigned d = static_cast<unsigned>(value % base);
      digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
      value /= base;
    } while (value != 0 && n < 32);
    while (n < min_digits && n < 32) digits[n++] = '0';
    while (n > 0 && size < data.size()) data[size++] = digits[--n];
  }
};

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm); no library call is safe here.
void add_timestamp(FixedText& out) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long t = static_cast<long long>(now.tv_sec) + g_utc_offset_seconds;
  long long days = t / 86400;
  long long secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  out.add("[");
  out.add_unsigned(static_cast<unsigned long>(year), 4);
  out.add("-");
  out.add_unsigned(static_cast<unsigned long>(month), 2);
  out.add("-");
  out.add_unsigned(static_cast<unsigned long>(day), 2);
  out.add(" ");
  out.add_unsigned(static_cast<unsigned long>(secs / 3600), 2);
  out.add(":");
  out.add_unsigned(static_cast<unsigned long>(secs / 60 % 60), 2);
  out.add(":");
  out.add_unsigned(static_cast<unsigned long>(secs % 60), 2);
  out.add(".");
  out.add_unsigned(static_cast<unsigned long>(now.tv_nsec / 1'000'000), 3);
  out.add("] ");
}

const char* signal_label(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV (segmentation fault)";
    case SIGABRT:
      return "SIGABRT (abort)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    default:
      return "unknown signal";
  }
}

void restore_previous_action(int sig) {
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_previous_actions[i], nullptr);
  }
}

void fatal_signal_handler(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // A second fatal signal while writing (or in another thread) goes straight to the previous
  // handler.
  if (!g_in_fatal_signal.exchange(true) && g_crash_log_path[0] != '\0') {
    const int fd = ::open(g_crash_log_path.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      FixedText line;
      add_timestamp(line);
      std::array<char, 17> name{};
      line.add("panic thread=");
      line.add(thread_name_for_signal(name));
      line.add(" location=");
      if (info != nullptr && info->si_code > 0 && sig != SIGABRT) {
        line.add("address 0x");
        line.add_unsigned(reinterpret_cast<unsigned long>(info->si_addr), 1, 16);
      } else {
        line.add("signal");
      }
      line.add(" payload=fatal signal ");
      line.add(signal_label(sig));
      line.add("\n");
      write_all(fd, line.data.data(), line.size);
      std::array<void*, kMaxFrames> frames{};
      const int count = ::backtrace(frames.data(), kMaxFrames);
      for (int i = 0; i < count; ++i) {
        FixedText prefix;
        prefix.add("  #");
        prefix.add_unsigned(static_cast<unsigned long>(i));
        prefix.add(" ");
        write_all(fd, prefix.data.data(), prefix.size);
        ::backtrace_symbols_fd(&frames[static_cast<size_t>(i)], 1, fd);  // ends with a line feed
      }
      ::close(fd);
    }
  }
  // Hand the signal to the handler that was there before (the default one ends the process); it
  // is delivered again as soon as this handler returns.
  restore_previous_action(sig);
  errno = saved_errno;
  ::raise(sig);
}

void install_signal_handlers() {
  // backtrace() loads its unwinder on first use, which allocates: do that now, not in a handler.
  std::array<void*, 4> warm_up{};
  ::backtrace(warm_up.data(), static_cast<int>(warm_up.size()));

  // A stack overflow leaves no stack for the SIGSEGV handler on the main thread: give it its own.
  stack_t alt{};
  alt.ss_sp = g_signal_stack.data();
  alt.ss_size = g_signal_stack.size();
  ::sigaltstack(&alt, nullptr);

  struct sigaction action {};
  action.sa_sigaction = fatal_signal_handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
  }
}

// ---- Uncaught exceptions ----

std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void crash_log_terminate() {
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    std::string payload = "terminate called without an active exception";
    if (std::exception_ptr current = std::current_exception()) {
      payload = panic_payload_text(current);
    }
    write_panic_entry("std::terminate", payload);
    // The previous handler prints its report and aborts; that abort is this same panic, so it
    // must not be recorded a second time as a fatal signal.
    restore_previous_action(SIGABRT);
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

std::string panic_payload_text(const std::exception_ptr& payload) {
  if (!payload) return "non-string panic payload";
  try {
    std::rethrow_exception(payload);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (const std::string_view& text) {
    return std::string(text);
  } catch (const char* text) {
    return text != nullptr ? text : "non-string panic payload";
  } catch (...) {
    return "non-string panic payload";
  }
}

std::string panic_thread_name() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Not installed yet: the kernel named the process after its program file, as argv[0] usually
    // is too.
    if (g_inherited_name[0] == '\0') {
      std::strncpy(g_inherited_name.data(), program_invocation_short_name, 15);
    }
  });
  std::array<char, 17> buffer{};
  return thread_name_for_signal(buffer);
}

std::string capture_backtrace(int skip) {
  std::array<void*, kMaxFrames> frames{};
  const int count = ::backtrace(frames.data(), kMaxFrames);
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames.data(), count),
                                                  std::free);
  std::string out;
  int number = 0;
  for (int i = 1 + skip; i < count; ++i) {  // frame 0 is this function
    const std::string frame =
        symbols ? demangled_frame(symbols.get()[i]) : fmt::format("{}", frames[i]);
    out += fmt::format("  #{} {}\n", number++, frame);
  }
  if (!out.empty()) out.pop_back();  // append_crash_log ends the message with the line feed
  return out;
}

std::string panic_message(std::string_view thread, std::string_view location,
                          std::string_view payload, std::string_view backtrace) {
  return fmt::format("panic thread={} location={} payload={}\n{}", thread, location, payload,
                     backtrace);
}

void write_panic_entry(std::string_view location, std::string_view payload) {
  try {
    append_crash_log(panic_message(panic_thread_name(), location, payload, capture_backtrace(1)));
  } catch (...) {
    // Out of memory while formatting: nothing more can be recorded.
  }
}

void install_panic_hook() {
  std::array<char, 17> name{};
  read_thread_name(name);
  std::memcpy(g_inherited_name.data(), name.data(), g_inherited_name.size());

  const std::string path = crash_log_path().string();
  if (path.size() < g_crash_log_path.size()) {
    std::memcpy(g_crash_log_path.data(), path.c_str(), path.size() + 1);
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  g_utc_offset_seconds = local.tm_gmtoff;

  install_signal_handlers();
  g_previous_terminate = std::set_terminate(crash_log_terminate);
  vy::set_job_exception_hook([](std::string_view, std::string_view location,
                                std::string_view what) { write_panic_entry(location, what); });
}

int run_under_panic_guard(const std::function<int()>& run) {
  try {
    return run();
  } catch (...) {
    append_crash_log("panic guard of main caught a panic leaving the UI run: payload=" +
                     panic_payload_text(std::current_exception()));
    throw;
  }
}

}  // namespace vy::app
