// The file:// URIs of the desktop's answers, and the home folder of a "~" start.

#include "app/services/folder_picker/folder_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace vy::app {
namespace {

// An empty path means the URI has to be refused; the root folder is the non-empty "/".
struct UriCase {
  std::string uri;
  std::optional<std::string> path;
};

TEST(FileUriToPath, DecodesLocalFileUrisOnly) {
  // The scheme matches in either case, and the host may be empty or "localhost". Escapes are
  // decoded once into bytes, so "a%2Fb" becomes "a/b" with a real separator. A cut-off escape,
  // non-hex digits, a NUL byte or a query refuses the whole URI rather than yielding a shortened
  // path.
  const UriCase cases[] = {
      {"file:///home/me/My%20Projects/%D0%9F%D1%80%D0%BE%D0%B5%D0%BA%D1%82",
       "/home/me/My Projects/Проект"},
      {"file:///tmp/plain", "/tmp/plain"},
      {"file://localhost/srv/a%2Fb", "/srv/a/b"},
      {"FILE:///upper/%e2%82%ac", "/upper/€"},
      {"file:///", "/"},
      {"https://example.com/a", std::nullopt},
      {"file://otherhost/a", std::nullopt},
      {"file:relative", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:///a?query", std::nullopt},
  };
  for (const UriCase& c : cases) EXPECT_EQ(file_uri_to_path(c.uri), c.path) << c.uri;
}

TEST(ExpandHomePrefix, OnlyATildeAloneOrBeforeASlashNamesHome) {
  test::ScopedEnv env;
  env.set("HOME", "/home/tester");
  // "~other/x" stays as it is because no other user's home is looked up, and " ~/x" shows that
  // leading blanks aren't trimmed first.
  const std::pair<std::string, std::string> cases[] = {
      {"~", "/home/tester"},    {"~/projects", "/home/tester/projects"},
      {"~/", "/home/tester/"},  {"~other/x", "~other/x"},
      {"/srv/~/x", "/srv/~/x"}, {"", ""},
      {" ~/x", " ~/x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expand_home_prefix(in), out) << in;
}

TEST(HomeFolder, FallsBackToThePasswordDatabaseWithoutHome) {
  test::ScopedEnv env;
  env.unset("HOME");
  const std::string home = home_folder();
  EXPECT_FALSE(home.empty());
  EXPECT_EQ(home.front(), '/');
}

}  // namespace
}  // namespace vy::app
