#pragma once
// The fake docker client (fake_docker/docker) first on PATH for one test, with its recorded
// invocations.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::test {

class FakeDocker {
 public:
  // engine_up: "docker version" succeeds; images: what "docker image inspect" finds.
  explicit FakeDocker(bool engine_up, const std::string& images = "",
                      const std::string& run_mode = "") {
    const char* path = std::getenv("PATH");
    env_.set("PATH", std::string(VY_SOURCE_DIR) +
                         "/tests/core/execution/fake_docker:" + (path != nullptr ? path : ""));
    env_.set("FAKE_DOCKER_LOG", log_path());
    set_engine(engine_up);
    env_.set("FAKE_DOCKER_IMAGES", images);
    env_.set("FAKE_DOCKER_RUN", run_mode);
  }

  void set_engine(bool up) { env_.set("FAKE_DOCKER_ENGINE", up ? "up" : "down"); }
  void hang_engine() { env_.set("FAKE_DOCKER_ENGINE", "hang"); }

  std::string log_path() const { return (log_dir_.root() / "docker.log").string(); }

  // Every invocation's arguments, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> calls;
    std::ifstream in(log_path());
    std::vector<std::string> current;
    for (std::string line; std::getline(in, line);) {
      if (line == "<<end>>") {
        calls.push_back(std::move(current));
        current.clear();
      } else {
        current.push_back(line);
      }
    }
    return calls;
  }

  // The invocations whose first argument is `command`.
  std::vector<std::vector<std::string>> calls_of(const std::string& command) const {
    std::vector<std::vector<std::string>> found;
    for (auto& call : calls()) {
      if (!call.empty() && call[0] == command) found.push_back(call);
    }
    return found;
  }

 private:
  TempWorkspace log_dir_{"vy-fake-docker"};
  ScopedEnv env_;
};

}  // namespace vy::test
