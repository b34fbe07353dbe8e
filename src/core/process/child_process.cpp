/*
 * Starts a program through posix_spawn in a process group of its own, then ends and reaps it.
 * spawn turns the spec into an environment, a resolved path, pipes and a list of setup steps
 * before it starts anything, so each failure returns without a ChildProcess. Afterwards the object
 * owns the parent's pipe ends, the pid and the cached exit. The kernel hands out an exit status
 * only once, so whichever method reaps first stores it in exited_ for the others.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/process/process.h"

extern char** environ;

namespace vy {

namespace {

std::string os_text(int err) {
  return std::strerror(err);
}

// A C string ends at its first NUL, so "a\0b" would reach the child as "a"; spawn refuses such
// text instead.
bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// The close-on-exec flag is set as the pipe is created, so a program started by another thread at
// that moment cannot inherit either end.
Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The parent's environment with the overrides applied, as NAME=value strings.
Result<std::vector<std::string>> build_environment(const ProcessSpec& spec) {
  std::vector<std::string> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) vars.emplace_back(*e);
  for (const auto& [name, value] : spec.env) {
    // With a name such as A=B, the string A=B=x would be read as variable A with the value B=x.
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) ||
        (value && has_nul(*value))) {
      return fail("invalid environment variable `" + name + "`");
    }
    std::string prefix = name + "=";
    // Removing first leaves one entry per overridden name, and the last override of a name wins.
    // The = in the prefix keeps PATH from also removing PATHEXT.
    std::erase_if(vars, [&](const std::string& v) { return v.starts_with(prefix); });
    if (value) vars.push_back(prefix + *value);
  }
  return vars;
}

// The result points into vars, so vars must outlive it. A variable that is missing and one that is
// set to nothing both give an empty view.
std::string_view lookup(const std::vector<std::string>& vars, std::string_view name) {
  for (const auto& v : vars) {
    if (v.size() > name.size() && v[name.size()] == '=' && std::string_view(v).starts_with(name)) {
      return std::string_view(v).substr(name.size() + 1);
    }
  }
  return {};
}

// Resolves a bare program name on the PATH the child will see (so a PATH override takes effect), as
// execvp would; a name with a slash is used as given (relative to the child's working folder).
Result<std::string> resolve_program(const std::string& program,
                                    const std::vector<std::string>& env) {
  if (program.empty()) return fail(os_text(ENOENT));
  if (program.find('/') != std::string::npos) return program;
  std::string_view path = lookup(env, "PATH");
  std::string fallback;
  if (path.empty()) {
    fallback = "/usr/local/bin:/usr/bin:/bin";
    path = fallback;
  }
  // A file found without execute permission is remembered while the search goes on: with PATH
  // /a:/b, a non-executable /a/x and no /b/x, the error is EACCES rather than ENOENT.
  int last_error = ENOENT;
  while (true) {
    size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    // An empty entry, as in /bin::/usr/bin or after a trailing colon, means the current folder, so
    // the bare name is tried.
    std::string candidate = dir.empty() ? program : std::string(dir) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      last_error = EACCES;
    }
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return fail(os_text(last_error));
}

// Frees both objects on each way out of spawn; two copies would destroy the same inner
// allocations.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const ProcessSpec& spec) {
  ignore_sigpipe();
  if (has_nul(spec.program)) return fail("program name contains a NUL byte");
  for (const auto& arg : spec.args) {
    if (has_nul(arg)) return fail("argument contains a NUL byte");
  }
  auto env = build_environment(spec);
  if (!env) return fail(env.error());
  auto program = resolve_program(spec.program, *env);
  if (!program) return fail(program.error());

  auto out = make_pipe();
  if (!out) return fail(out.error());
  std::optional<Pipe> err;
  if (!spec.discard_stderr) {
    auto p = make_pipe();
    if (!p) return fail(p.error());
    err = std::move(*p);
  }
  std::optional<Pipe> in;
  if (spec.pipe_stdin) {
    auto p = make_pipe();
    if (!p) return fail(p.error());
    in = std::move(*p);
  }

  SpawnAttributes sa;
  // Own process group (pgid = pid), so the whole tree can be killed at once. The parent ignores
  // SIGPIPE; the child gets the default back, and an empty signal mask whatever thread spawns it.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  posix_spawnattr_setflags(sa.attr(),
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(sa.attr(), 0);
  posix_spawnattr_setsigdefault(sa.attr(), &defaults);
  posix_spawnattr_setsigmask(sa.attr(), &empty_mask);

  // The child carries out these actions in the order they are added. The dup2 copies lose
  // close-on-exec and so survive the exec; they must come before the closefrom, which would close
  // the pipe ends they copy from.
  if (in) {
    posix_spawn_file_actions_adddup2(sa.actions(), in->read.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(sa.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(sa.actions(), out->write.get(), STDOUT_FILENO);
  if (err) {
    posix_spawn_file_actions_adddup2(sa.actions(), err->write.get(), STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(sa.actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors the parent opened without close-on-exec must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(sa.actions(), 3);
  std::string cwd;
  if (spec.cwd) {
    cwd = spec.cwd->string();
    posix_spawn_file_actions_addchdir_np(sa.actions(), cwd.c_str());
  }

  std::vector<char*> argv;
  // argv[0] is the name as the caller gave it, not the resolved path. The pointers in argv and
  // envp borrow from spec and env, which must stay unchanged until posix_spawn returns.
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& v : *env) envp.push_back(v.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // glibc's posix_spawn reports a failed chdir or exec as its return value, so a program that
  // cannot start is an error here and never a child that exits with 127.
  int rc = ::posix_spawn(&pid, program->c_str(), sa.actions(), sa.attr(), argv.data(), envp.data());
  if (rc != 0) return fail(os_text(rc));

  // Only the parent's ends move into child. The other ends close with the local pipes when spawn
  // returns; a write end left open here would keep stdout from ever reaching end of file.
  ChildProcess child;
  child.pid_ = pid;
  child.stdout_fd_ = std::move(out->read);
  if (err) child.stderr_fd_ = std::move(err->read);
  set_nonblocking(child.stdout_fd_.get());
  if (err) set_nonblocking(child.stderr_fd_.get());
  if (in) child.stdin_fd_ = std::move(in->write);
  return child;
}

// pid_ and exited_ are exchanged, not just moved, because a moved-from int or optional keeps its
// value and the old object's destructor would then kill the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdout_fd_(std::move(other.stdout_fd_)),
      stderr_fd_(std::move(other.stderr_fd_)),
      stdin_fd_(std::move(other.stdin_fd_)),
      exited_(std::exchange(other.exited_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is killed and reaped before its pid is overwritten.
    release();
    pid_ = std::exchange(other.pid_, -1);
    stdout_fd_ = std::move(other.stdout_fd_);
    stderr_fd_ = std::move(other.stderr_fd_);
    stdin_fd_ = std::move(other.stdin_fd_);
    exited_ = std::exchange(other.exited_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  release();
}

void ChildProcess::release() noexcept {
  close_stdin();
  close_stdout();
  close_stderr();
  if (pid_ > 0) {
    // Also takes down grandchildren left behind by a leader that already exited.
    kill_group();
    // The kill comes first, since a blocking wait on a running program would last until it ended
    // by itself.
    if (!exited_) (void)wait();
  }
  pid_ = -1;
  exited_.reset();
}

namespace {
// waitpid is called without WUNTRACED, so a status is either an exit or a death by signal, and one
// of the two fields is set: exit 3 gives code 3, a SIGKILL gives signal 9.
ProcessExit exit_from_status(int status) {
  ProcessExit exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}
}  // namespace

void ChildProcess::close_stdout() {
  stdout_fd_.reset();
}
void ChildProcess::close_stderr() {
  stderr_fd_.reset();
}
void ChildProcess::close_stdin() {
  stdin_fd_.reset();
}

void ChildProcess::kill_group() {
  // A pid of 0 would hit the caller's own group, and -1 negated would name process 1.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  // The leader may have left its group (setsid); kill it directly too unless it is already reaped.
  if (!exited_) ::kill(pid_, SIGKILL);
}

std::optional<ProcessExit> ChildProcess::try_wait() {
  if (exited_) return exited_;
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) exited_ = exit_from_status(status);
  return exited_;
}

Result<ProcessExit> ChildProcess::wait() {
  if (exited_) return *exited_;
  if (pid_ <= 0) return fail("no child process");
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail(os_text(errno));
  exited_ = exit_from_status(status);
  return *exited_;
}

}  // namespace vy
