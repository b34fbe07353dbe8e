#pragma once
// One ready-made task detected in a workspace (a cargo subcommand, a package script, a Python tool
// run).

#include <optional>
#include <string>
#include <vector>

namespace vy::app {

struct WorkspaceTask {
  std::string id;    // "rust:check", "node:pnpm:lint", "python:typecheck", ...
  std::string kind;  // "check", "test", "build", "typecheck" or "lint"
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd_rel;  // absent: the workspace root
  std::string source;                  // "rust", "node" or "python"
  friend bool operator==(const WorkspaceTask&, const WorkspaceTask&) = default;
};

}  // namespace vy::app
