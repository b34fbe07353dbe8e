/*
 * Tries the PATH folders in order and stops at the first regular file of that name which this
 * process may execute.
 */
#include "core/execution/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vy {

bool program_on_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env != nullptr && *path_env != '\0' ? std::string_view(path_env)
                                                                   : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    // An empty PATH entry means the current folder, so the bare name is tried. With "/bin::/opt"
    // and "ls" the candidates are /bin/ls, ls and /opt/ls.
    std::string candidate = dir.empty() ? std::string(name) : std::string(dir) + "/";
    if (!dir.empty()) candidate += name;
    struct stat st {};
    // The file type is tested because access with X_OK also succeeds for searchable folders.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    path.remove_prefix(colon + 1);
  }
}

}  // namespace vy
