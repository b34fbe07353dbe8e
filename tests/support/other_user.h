#pragma once
// Work run as another user than the test's: a child process that takes the unprivileged user
// nobody's ids (65534) and answers with a line through a pipe. Only a test run as root can start
// it; as_nobody() answers nullopt otherwise, so the test can skip with the reason.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace vy::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// `work`'s answer, run in a child as nobody; "could not become nobody" when the child could not.
std::optional<std::string> as_nobody(const std::function<std::string()>& work);

}  // namespace vy::test
