// New projects: the templates' golden bytes, the name and folder rules, and the scaffolds run by
// their real tools (cargo, node, python).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "app/services/scaffold/new_project.h"
#include "core/process/process.h"
#include "support/fake_http_server.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

// Golden files carry an extra ".golden" suffix, so "Dockerfile.golden" stands for "Dockerfile" in
// the project.
const fs::path kGolden = fs::path(VY_SOURCE_DIR) / "tests/app/services/scaffold/golden";

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy the raw bytes, whitespace included. A file that can't be opened
  // reads as "", so callers that must tell missing from empty need a check of their own.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `dir` by its relative path ("/"), with its bytes.
std::map<std::string, std::string> files_below(const fs::path& dir, std::string_view suffix = "") {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), dir).generic_string();
    // The suffix is cut by length without a look at the name, so every file below a golden folder
    // has to end in it.
    if (!suffix.empty()) rel = rel.substr(0, rel.size() - suffix.size());
    files[rel] = read_bytes(entry.path());
  }
  return files;
}

TEST(CreateProject, TemplatesMatchTheirGoldenBytes) {
  for (const char* id : {"empty", "python-app", "rust-binary", "node-package"}) {
    test::TempWorkspace parent;
    // The blanks around the name must be trimmed before the folder is made, as the next check
    // expects plain "demo". Comparing whole maps then catches missing and extra files as well as
    // changed bytes.
    auto created = create_project(parent.root(), "  demo  ", id);
    ASSERT_TRUE(created) << id << ": " << created.error().message();
    EXPECT_EQ(*created, parent.root() / "demo");
    EXPECT_EQ(files_below(*created), files_below(kGolden / id, ".golden")) << id;
  }
}

TEST(CreateProject, SizesAsTheTemplatesState) {
  // Each key is the template id up to the first slash, then the path inside the project:
  // "python-app/src/app/main.py" creates "python-app" and measures "src/app/main.py".
  const std::map<std::string, size_t> sizes = {
      {"empty/.gitignore", 53},
      {"python-app/src/app/main.py", 106},
      {"python-app/src/app/__init__.py", 0},
      {"python-app/.env.example", 14},
      {"python-app/docker-compose.yml", 72},
      {"python-app/Dockerfile", 280},
      {"rust-binary/src/main.rs", 57},
      {"rust-binary/.env.example", 14},
      {"rust-binary/docker-compose.yml", 72},
      {"node-package/src/index.js", 322},
      {"node-package/docker-compose.yml", 103},
      {"node-package/Dockerfile", 280},
      {"node-package/.env", 14},
  };
  for (const auto& [path, size] : sizes) {
    const auto slash = path.find('/');
    // Each entry needs its own parent, since a second "demo" in the same one would be refused as
    // already existing.
    test::TempWorkspace parent;
    auto created = create_project(parent.root(), "demo", path.substr(0, slash));
    ASSERT_TRUE(created);
    EXPECT_EQ(fs::file_size(*created / path.substr(slash + 1)), size) << path;
  }
  test::TempWorkspace parent;
  auto node = create_project(parent.root(), "demo", "node-package");
  // These are the 14 bytes listed above for the file: nine for "APP_PORT=", four for the number
  // and one for the newline.
  EXPECT_EQ(read_bytes(*node / ".env"), "APP_PORT=8080\n");
  // A name other than "demo" shows that the binary's path and the start command follow the
  // project's name and aren't fixed text.
  auto rust = create_project(parent.root(), "svc", "rust-binary");
  const std::string dockerfile = read_bytes(*rust / "Dockerfile");
  EXPECT_NE(dockerfile.find("COPY --from=builder /app/target/release/svc /app/svc\n"),
            std::string::npos);
  EXPECT_TRUE(dockerfile.ends_with("CMD [\"./svc\"]\n"));
}

TEST(CreateProject, NamesAndFolders) {
  test::TempWorkspace parent;
  parent.write_file("file.txt", "x");
  // A plain file is enough to take the name; the clash isn't limited to folders.
  parent.write_file("taken", "x");
  struct Case {
    std::string parent;
    std::string name;
    std::string template_id;
    std::string error;
  };
  const std::string root = parent.root().string();
  // The literals with \x7f and \x85 are split because "b" is a hex digit and would be read as part
  // of the escape. The bytes c2 85 encode U+0085, a control character beyond ASCII. ".." passes
  // the character rules and fails because that folder exists. "Empty" shows that template ids are
  // case-sensitive.
  const Case cases[] = {
      {root, "   ", "empty", "project name is required"},
      {root, "a:b", "empty", "project name contains invalid path characters"},
      {root, "a*b", "empty", "project name contains invalid path characters"},
      {root, "a/b", "empty", "project name contains invalid path characters"},
      {root, "a\\b", "empty", "project name contains invalid path characters"},
      {root, "a|b", "empty", "project name contains invalid path characters"},
      {root, "a\"b", "empty", "project name contains invalid path characters"},
      {root, "a\tb", "empty", "project name contains invalid path characters"},
      {root,
       "a\x7f"
       "b",
       "empty", "project name contains invalid path characters"},
      {root,
       "a\xc2\x85"
       "b",
       "empty", "project name contains invalid path characters"},
      {root + "/file.txt", "demo", "empty", "parent directory does not exist"},
      {root + "/missing", "demo", "empty", "parent directory does not exist"},
      {root, "taken", "empty", "project directory already exists"},
      {root, "..", "empty", "project directory already exists"},
      {root, "Demo", "Empty", "unsupported project template: Empty"},
  };
  for (const Case& c : cases) {
    auto created = create_project(c.parent, c.name, c.template_id);
    ASSERT_FALSE(created) << c.name;
    EXPECT_EQ(created.error().message(), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(parent.path("missing")));
  EXPECT_TRUE(fs::is_directory(parent.path("Demo"))) << "the folder stays, empty";
  EXPECT_TRUE(fs::is_empty(parent.path("Demo")));
  // The failed attempt with the unknown template left "Demo" behind, so even a valid template is
  // now refused under that name.
  EXPECT_EQ(create_project(root, "Demo", "empty").error().message(),
            "project directory already exists");
  EXPECT_EQ(*validate_project_name("  my app  "), "my app");
}

TEST(CreateProject, EnvFileIsNeverOverwritten) {
  test::TempWorkspace dir;
  dir.write_file(".env.example", "A=1\n");
  dir.write_file(".env", "MINE=1\n");
  ASSERT_TRUE(write_env_files(dir.root()));
  // The user's own file wins over the example, and the call still reports success.
  EXPECT_EQ(dir.read_file(".env"), "MINE=1\n");
  dir.remove(".env");
  ASSERT_TRUE(write_env_files(dir.root()));
  EXPECT_EQ(dir.read_file(".env"), "A=1\n");
  test::TempWorkspace bare;
  // Without an example there is nothing to copy, which counts as success and leaves no empty file
  // behind.
  ASSERT_TRUE(write_env_files(bare.root()));
  EXPECT_FALSE(bare.exists(".env"));
}

TEST(CargoPackageName, CargoAcceptsIt) {
  struct Case {
    std::string name;
    std::string package;
  };
  // A character outside letters, digits, "_" and "-" becomes one "-", counted by character and not
  // by byte: the two-byte "é" gives a single dash. A name that then starts with a digit or a dash
  // gets "_" in front, while "_x" stays unchanged.
  for (const Case& c : std::vector<Case>{{"demo", "demo"},
                                         {"My App", "My-App"},
                                         {"ok_name-1", "ok_name-1"},
                                         {"1st", "_1st"},
                                         {"-dash", "_-dash"},
                                         {"a.b", "a-b"},
                                         {"café", "caf-"},
                                         {"_x", "_x"}}) {
    EXPECT_EQ(cargo_package_name(c.name), c.package) << c.name;
  }
}

TEST(ScaffoldsRun, RustBinaryPassesCargoCheck) {
  // The last two names aren't valid package names as they stand, so cargo accepts these projects
  // only if the manifest uses the converted name while the folder keeps the original.
  for (const char* name : {"demo", "My App", "1st app"}) {
    test::TempWorkspace parent;
    auto created = create_project(parent.root(), name, "rust-binary");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename(), name) << "the folder keeps the name";
    test::CommandOptions options;
    options.cwd = *created;
    options.timeout = std::chrono::minutes(5);
    // With --offline the check can't reach a registry, so the scaffold must build without
    // downloading anything.
    auto check = test::run_command({"cargo", "check", "--offline"}, options);
    EXPECT_TRUE(check.ok()) << name << ": " << check.err;
  }
}

TEST(ScaffoldsRun, PythonAppPrintsItsLine) {
  test::TempWorkspace parent;
  auto created = create_project(parent.root(), "pyapp", "python-app");
  ASSERT_TRUE(created);
  test::CommandOptions options;
  options.cwd = *created;
  // The package lives below src, so Python finds "app.main" from the project folder only with src
  // on its path.
  options.env = {{"PYTHONPATH", (*created / "src").string()}};
  auto run = test::run_command({"python3", "-m", "app.main"}, options);
  ASSERT_TRUE(run.ok()) << run.err;
  EXPECT_EQ(run.out, "python project scaffold is ready\n");
}

// A GET of "/" on 127.0.0.1:port: the whole answer, or "" when nothing listens.
std::string http_get(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Asking the server to close the connection is what ends the read loop below; on a connection
    // kept open, read would go on waiting after the full answer.
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    char buffer[4096];
    // The count must be signed: 0 means the server has closed and -1 an error, and both end the
    // loop with whatever has arrived so far.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  }
  ::close(fd);
  return answer;
}

// The body of an answer, chunked transfer coding undone.
std::string body_of(const std::string& answer) {
  const size_t head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) return "";
  std::string rest = answer.substr(head_end + 4);
  // The search is case-sensitive and expects the header as Node writes it; without a match the
  // body is returned as it came.
  if (answer.find("Transfer-Encoding: chunked") == std::string::npos) return rest;
  std::string body;
  for (;;) {
    const size_t line_end = rest.find("\r\n");
    if (line_end == std::string::npos) break;
    // Chunk sizes are hexadecimal. For "f\r\n" before the 15 bytes of {"status":"ok"}, line_end is
    // 1, the data starts at 3, and the next size line at 1 + 2 + 15 + 2 = 20. A size of 0 there
    // ends the body.
    const size_t size = std::stoul(rest.substr(0, line_end), nullptr, 16);
    if (size == 0) break;
    body += rest.substr(line_end + 2, size);
    rest = rest.substr(line_end + 2 + size + 2);
  }
  return body;
}

TEST(ScaffoldsRun, NodePackageAnswersOk) {
  test::TempWorkspace parent;
  auto created = create_project(parent.root(), "web", "node-package");
  ASSERT_TRUE(created);
  const int port = test::refused_port();
  ProcessSpec spec;
  spec.program = "node";
  spec.args = {"src/index.js"};
  spec.cwd = *created;
  // The server gets the same port that http_get asks, in place of the 8080 in the project's .env
  // file, so an answer also proves that the environment takes precedence.
  spec.env = {{"APP_PORT", std::to_string(port)}};
  auto server = ChildProcess::spawn(spec);
  ASSERT_TRUE(server) << server.error().message();
  std::string answer;
  // Node needs a moment before it listens, and until then a refused connection gives "". A
  // thousand tries with 10 ms between them allow about ten seconds of waiting, and the loop stops
  // at the first answer.
  for (int i = 0; i < 1000 && answer.empty(); ++i) {
    answer = http_get(port);
    if (answer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(answer.empty()) << "the server never answered on port " << port;
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  // The lower-case header name is matched exactly, so changing its case in the template breaks
  // this check although HTTP treats both the same.
  EXPECT_NE(answer.find("content-type: application/json\r\n"), std::string::npos) << answer;
  EXPECT_EQ(body_of(answer), R"({"status":"ok"})") << answer;
}

}  // namespace
}  // namespace vy::app
