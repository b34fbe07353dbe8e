/*
 * Records a variable's current state in saved_ before each change, so the destructor can put it
 * back.
 */
#include "support/scoped_env.h"

#include <stdlib.h>

namespace vy::test {

ScopedEnv::~ScopedEnv() {
  // With X=1, setting 2 then 3 saves 1, 2; undoing backwards ends at 1, forwards at 2.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  const char* old = getenv(name.c_str());
  // Copied because a later setenv may invalidate getenv's pointer; nullopt keeps unset distinct
  // from empty.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  remember(name);
  unsetenv(name.c_str());
  return *this;
}

}  // namespace vy::test
