// The sandbox command line and the execution plan, against the fake docker client.

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "core/execution/execution_plan.h"
#include "core/execution/fake_docker.h"
#include "core/execution/sandbox.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

// It uses EXPECT and not ASSERT because ASSERT_* can only return from a void function. The error
// text is built only when the expectation fails, and the context is moved out of the result.
ExecutionContext context_for(const fs::path& root) {
  auto context = new_execution_context(root, "en");
  EXPECT_TRUE(context) << context.error().message();
  return std::move(*context);
}

// The shape is "vyide-" and a random (version 4) UUID in lower case: the third group starts with 4
// and the fourth with 8, 9, a or b. regex_match must cover the whole string, so extra characters
// at either end fail.
bool is_container_name(const std::string& name) {
  static const std::regex pattern(
      "vyide-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(name, pattern);
}

TEST(SandboxSpec, ImageAndWorkdirByProgramAndFolder) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  struct Case {
    std::string program;
    fs::path cwd;
    std::string image;
    std::string workdir;
  };
  // The program is matched exactly as typed: "cargo" gets the Rust image, while "Cargo" and
  // "/usr/bin/cargo" fall back to the Debian one, as do npx and python. The workdir is the cwd
  // relative to the root, put below /workspace: root/crates/core gives /workspace/crates/core. A
  // cwd outside the root, as in the last row, gives plain /workspace.
  const Case cases[] = {
      {"cargo", ws.root() / "crates/core", "rust:1.78-slim", "/workspace/crates/core"},
      {"rustc", ws.root(), "rust:1.78-slim", "/workspace"},
      {"npx", ws.root(), "debian:bookworm-slim", "/workspace"},
      {"bun", ws.root() / "web", "node:20-slim", "/workspace/web"},
      {"node", ws.root(), "node:20-slim", "/workspace"},
      {"yarn", ws.root(), "node:20-slim", "/workspace"},
      {"python", ws.root(), "debian:bookworm-slim", "/workspace"},
      {"Cargo", ws.root(), "debian:bookworm-slim", "/workspace"},
      {"/usr/bin/cargo", ws.root(), "debian:bookworm-slim", "/workspace"},
      {"cargo", "/elsewhere/x", "rust:1.78-slim", "/workspace"},
  };
  for (const Case& c : cases) {
    // The test never creates crates/core or web, so the workdir has to come from the path text and
    // not from a folder on disk.
    const SandboxRunSpec spec = build_sandbox_spec(context, c.program, {"--all-targets"}, c.cwd);
    EXPECT_EQ(spec.image, c.image) << c.program;
    EXPECT_EQ(spec.workdir, c.workdir) << c.program << " in " << c.cwd;
    EXPECT_EQ(spec.program, c.program);
    EXPECT_EQ(spec.args, std::vector<std::string>{"--all-targets"});
    EXPECT_EQ(spec.root, ws.root());
  }
}

TEST(SandboxSpec, TwoSpecsDifferOnlyInTheirName) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  SandboxRunSpec a = build_sandbox_spec(context, "cargo", {"check"}, ws.root());
  SandboxRunSpec b = build_sandbox_spec(context, "cargo", {"check"}, ws.root());
  EXPECT_NE(a.container_name, b.container_name);
  // 42 is the 6 characters of "vyide-" plus the 36 of a UUID (32 hex digits and 4 dashes).
  EXPECT_EQ(a.container_name.size(), 42U);
  EXPECT_TRUE(is_container_name(a.container_name)) << a.container_name;
  EXPECT_TRUE(is_container_name(b.container_name)) << b.container_name;
  // With the one expected difference levelled out, comparing the whole structs covers every other
  // field that their equality looks at.
  b.container_name = a.container_name;
  EXPECT_EQ(a, b);
}

TEST(SandboxCommand, ArgumentsElementByElement) {
  test::TempWorkspace ws;
  // The folder name holds the characters that are hard in a mount argument: a colon, which
  // separates the parts of docker's -v form, a comma, which separates the fields of --mount, and
  // double quotes.
  ws.mkdir("odd:name,x=\"y\"");
  const fs::path root = ws.path("odd:name,x=\"y\"");
  const ExecutionContext context = context_for(root);
  const SandboxRunSpec spec =
      build_sandbox_spec(context, "cargo", {"check", "--message-format=json"}, root / "crates");
  const std::string user = std::to_string(::getuid()) + ":" + std::to_string(::getgid());
  const std::string root_text = root.string();
  // docker reads the --mount value as a CSV record, so a field with commas or quotes is wrapped in
  // quotes and each inner quote is doubled: x="y" becomes x=""y"". Without this the comma in the
  // name would end the source field early.
  std::string quoted_root;
  for (char c : root_text) {
    if (c == '"') quoted_root += '"';
    quoted_root += c;
  }
  // Order matters to docker: options come before the image, and whatever follows the image is the
  // command run in the container. The whole vector is compared, so an added, dropped or moved flag
  // fails here and has to be changed on purpose.
  std::vector<std::string> expected = {
      "run",
      "--rm",
      "--init",
      "--network",
      "none",
      "--cap-drop",
      "ALL",
      "--security-opt",
      "no-new-privileges",
      "--pids-limit",
      "256",
      "--cpus",
      "1.0",
      "--memory",
      "2048m",
      "--name",
      spec.container_name,
      "--user",
      user,
      "--tmpfs",
      "/tmp:rw,nosuid,noexec,size=256m,mode=1777",
      "--env",
      "HOME=/tmp",
      "--env",
      "CARGO_HOME=/tmp/cargo",
      "--env",
      "npm_config_cache=/tmp/npm",
      "--mount",
      "type=bind,\"source=" + quoted_root + "\",target=/workspace",
      "-w",
      "/workspace/crates",
      "rust:1.78-slim",
      "cargo",
      "check",
      "--message-format=json",
  };
  ProcessSpec command = docker_run_command(spec);
  EXPECT_EQ(command.program, "docker");
  EXPECT_EQ(command.args, expected);
  EXPECT_FALSE(command.cwd);
  EXPECT_FALSE(command.pipe_stdin) << "stdin is /dev/null";

  // With a .git in the root, it is mounted read-only over the workspace mount.
  fs::create_directory(root / ".git");
  // The spec is unchanged, so the extra mount shows that docker_run_command looks for .git on disk
  // at each call.
  command = docker_run_command(spec);
  // Index 29 is the position of "-w", just after the workspace mount at 27 and 28. The new pair
  // therefore follows the mount it covers.
  expected.insert(
      expected.begin() + 29,
      {"--mount", "type=bind,\"source=" + quoted_root + "/.git\",target=/workspace/.git,readonly"});
  EXPECT_EQ(command.args, expected);
}

TEST(ExecutionPlan, ShellsRunLocallyWithoutAskingDocker) {
  test::TempWorkspace ws;
  test::FakeDocker docker(/*engine_up=*/true, "debian:bookworm-slim");
  const ExecutionContext context = context_for(ws.root());
  for (const char* shell : {"sh", "bash", "pwsh", "powershell", "powershell.exe"}) {
    // A shell gets neither a sandbox nor a warning, which tells a deliberate local run from a
    // fallback, where the warning is set.
    ExecutionPlan plan = prepare_execution(context, shell, {"-c", "true"}, ws.root());
    EXPECT_FALSE(plan.sandbox) << shell;
    EXPECT_FALSE(plan.warning) << shell;
  }
  EXPECT_TRUE(docker.calls().empty());
  // peek gives an empty optional while no probe has been answered, so shells leave the question
  // open for the next program.
  EXPECT_FALSE(context.docker_available->peek());
  // Not shells: other letter case, an extension, a path.
  for (const char* program : {"PowerShell.exe", "bash.exe", "/bin/bash"}) {
    ExecutionPlan plan = prepare_execution(context, program, {}, ws.root());
    EXPECT_TRUE(plan.sandbox) << program;
  }
}

TEST(ExecutionPlan, DockerDownProbesOncePerContextAndKeepsTheAnswer) {
  test::TempWorkspace ws;
  test::FakeDocker docker(/*engine_up=*/false, "rust:1.78-slim debian:bookworm-slim");
  const ExecutionContext context = context_for(ws.root());
  // Concurrent first uses share one probe.
  std::vector<std::thread> threads;
  // The vector has its full size before a thread starts, so each thread writes its own element and
  // nothing is reallocated under them. The index is captured by value because the loop goes on
  // changing it.
  std::vector<ExecutionPlan> plans(4);
  for (size_t i = 0; i < plans.size(); ++i) {
    threads.emplace_back([&, i] { plans[i] = prepare_execution(context, "cargo", {}, ws.root()); });
  }
  for (auto& t : threads) t.join();
  for (const ExecutionPlan& plan : plans) {
    EXPECT_FALSE(plan.sandbox);
    EXPECT_EQ(plan.warning, "warning: Docker not available; running locally");
  }
  // Docker starting later is not noticed by this context.
  docker.set_engine(true);
  ExecutionPlan later = prepare_execution(context, "echo", {}, ws.root());
  EXPECT_EQ(later.warning, "warning: Docker not available; running locally");
  const auto probes = docker.calls_of("version");
  ASSERT_EQ(probes.size(), 1U);
  // The format asks for the server's version, which the client can only print when the engine
  // answers.
  EXPECT_EQ(probes[0], (std::vector<std::string>{"version", "--format", "{{.Server.Version}}"}));
  // The images are listed as present, yet none is inspected: without an engine the plan is settled
  // before the image check.
  EXPECT_TRUE(docker.calls_of("image").empty());

  // A new context probes again and now sees the engine.
  const ExecutionContext fresh = context_for(ws.root());
  // The stored answer belongs to one context and not to the process, so the second context brings
  // the count of probes to two.
  EXPECT_TRUE(prepare_execution(fresh, "echo", {}, ws.root()).sandbox);
  EXPECT_EQ(docker.calls_of("version").size(), 2U);
}

TEST(ExecutionPlan, MissingImageWarnsAndNamesIt) {
  test::TempWorkspace ws;
  test::FakeDocker docker(/*engine_up=*/true, "debian:bookworm-slim");
  const ExecutionContext context = context_for(ws.root());
  ExecutionPlan cargo = prepare_execution(context, "cargo", {"check"}, ws.root());
  EXPECT_FALSE(cargo.sandbox);
  EXPECT_EQ(cargo.warning,
            "warning: Docker image 'rust:1.78-slim' not present locally; running locally");
  ExecutionPlan echo = prepare_execution(context, "echo", {"hi"}, ws.root() / "sub");
  // ASSERT stops the test here because the lines below dereference the sandbox.
  ASSERT_TRUE(echo.sandbox);
  EXPECT_FALSE(echo.warning);
  EXPECT_EQ(echo.sandbox->image, "debian:bookworm-slim");
  EXPECT_EQ(echo.sandbox->workdir, "/workspace/sub");
  // One probe; the image is checked on every call.
  EXPECT_EQ(docker.calls_of("version").size(), 1U);
  const auto checks = docker.calls_of("image");
  ASSERT_EQ(checks.size(), 2U);
  EXPECT_EQ(checks[0], (std::vector<std::string>{"image", "inspect", "rust:1.78-slim"}));
  EXPECT_EQ(checks[1], (std::vector<std::string>{"image", "inspect", "debian:bookworm-slim"}));
}

TEST(ExecutionPlan, AProbeThatDoesNotAnswerCountsAsUnavailable) {
  test::TempWorkspace ws;
  test::FakeDocker docker(/*engine_up=*/false, "debian:bookworm-slim");
  docker.hang_engine();
  ExecutionContext context = context_for(ws.root());
  // The short limit lets the hanging probe end after 300 ms, and it is why this context is not
  // const.
  context.docker_check_timeout = std::chrono::milliseconds(300);
  ExecutionPlan plan = prepare_execution(context, "echo", {}, ws.root());
  EXPECT_FALSE(plan.sandbox);
  EXPECT_EQ(plan.warning, "warning: Docker not available; running locally");
  // The timeout is stored as a real "no". A cancelled probe, in the next test, stores nothing.
  EXPECT_EQ(context.docker_available->peek(), false);
}

TEST(ExecutionPlan, ACancelledProbeLeavesTheAnswerOpen) {
  test::TempWorkspace ws;
  test::FakeDocker docker(/*engine_up=*/false);
  docker.hang_engine();
  const ExecutionContext context = context_for(ws.root());
  std::stop_source stop;
  // The stop is requested only after the fake has recorded the version call, so it falls within a
  // running probe and not before it.
  std::thread canceller([&] {
    while (docker.calls_of("version").empty()) std::this_thread::yield();
    stop.request_stop();
  });
  ExecutionPlan plan = prepare_execution(context, "echo", {}, ws.root(), stop.get_token());
  canceller.join();
  EXPECT_FALSE(plan.sandbox);
  EXPECT_FALSE(context.docker_available->peek()) << "the next caller probes again";
  docker.set_engine(true);
  // The fake was given no images, so a warning about the image, and not about docker, proves that
  // the second call probed again and found the engine.
  EXPECT_EQ(prepare_execution(context, "echo", {}, ws.root()).warning,
            "warning: Docker image 'debian:bookworm-slim' not present locally; running locally");
  EXPECT_EQ(context.docker_available->peek(), true);
}

TEST(ExecutionPlan, DockerOffPathCountsAsUnavailable) {
  test::TempWorkspace ws;
  test::ScopedEnv env;
  // No fake is set up here. A client that cannot be found gives the same warning as an engine that
  // is down, and the same stored "no".
  env.set("PATH", ws.root().string());  // no docker anywhere
  const ExecutionContext context = context_for(ws.root());
  ExecutionPlan plan = prepare_execution(context, "cargo", {}, ws.root());
  EXPECT_FALSE(plan.sandbox);
  EXPECT_EQ(plan.warning, "warning: Docker not available; running locally");
  EXPECT_EQ(context.docker_available->peek(), false);
}

}  // namespace
}  // namespace vy
