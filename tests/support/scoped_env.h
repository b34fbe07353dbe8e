#pragma once
// ScopedEnv: sets or unsets environment variables of the test process and restores the earlier
// values (in reverse order) when it goes away. Not thread-safe: use it while no other test thread
// reads the environment.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vy::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& set(const std::string& name, const std::string& value);
  ScopedEnv& unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vy::test
