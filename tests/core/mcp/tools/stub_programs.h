#pragma once
// Stub programs first on PATH for one test, so the command tools run real children without the
// real toolchains. Each stub prints "<its name> <its arguments>" and "cwd: <its folder>" to
// stdout and "err" to stderr, then exits with $VY_STUB_EXIT (0 when unset); with VY_STUB_HANG set
// it sleeps for 30 s instead of exiting. A "docker" whose engine never answers comes with them, so
// every command run is local and led by the execution layer's warning line, wherever the test runs.

#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "core/execution/execution_plan.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy::test {

// What leads the stderr of every run with the stubs on PATH.
inline const std::string kNoDockerLine = std::string(kDockerUnavailableWarning) + "\n";

class StubPrograms {
 public:
  // `only`: PATH holds the stubs alone (nothing else can be found).
  explicit StubPrograms(std::initializer_list<const char*> names, bool only = false) {
    for (const char* name : names) {
      const auto path = bin_.write_file(name,
                                        "#!/bin/sh\n"
                                        "echo \"${0##*/} $*\"\n"
                                        "echo \"cwd: $(pwd)\"\n"
                                        "echo err >&2\n"
                                        "if [ -n \"$VY_STUB_HANG\" ]; then exec sleep 30; fi\n"
                                        "exit \"${VY_STUB_EXIT:-0}\"\n");
      ::chmod(path.c_str(), 0755);
    }
    if (!bin_.exists("docker")) {
      ::chmod(bin_.write_file("docker", "#!/bin/sh\nexit 1\n").c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    env_.set("PATH",
             only || path == nullptr ? bin_.root().string() : bin_.root().string() + ":" + path);
  }

  ScopedEnv& env() { return env_; }

 private:
  TempWorkspace bin_{"vy-stub-bin"};
  ScopedEnv env_;
};

}  // namespace vy::test
