/*
 * Maps the marker files in a project's root to the kinds of checks it offers, and each kind to the
 * program and arguments that run it. Detection returns kinds only; a caller passes each one to the
 * spec function to get something it can run. The kinds come in a fixed order, and a project with
 * several markers gets the checks of each toolchain.
 */
#include "core/fs_context/verify_commands.h"

#include <system_error>

namespace vy {

namespace {

bool has_marker(const std::filesystem::path& root, const char* name) {
  // The error code overload keeps a failed lookup from throwing; it returns false.
  std::error_code ec;
  return std::filesystem::is_regular_file(root / name, ec);
}

}  // namespace

std::vector<VerifyCommandKind> detect_verify_commands(const std::filesystem::path& root) {
  std::vector<VerifyCommandKind> kinds;
  if (has_marker(root, "Cargo.toml")) {
    kinds.push_back(VerifyCommandKind::CargoCheck);
    kinds.push_back(VerifyCommandKind::CargoTest);
  }
  if (has_marker(root, "package.json")) {
    // One package manager is chosen, the first lock file found deciding: with both pnpm-lock.yaml
    // and bun.lock the result is PnpmTest alone.
    if (has_marker(root, "pnpm-lock.yaml")) {
      kinds.push_back(VerifyCommandKind::PnpmTest);
    } else if (has_marker(root, "bun.lockb") || has_marker(root, "bun.lock")) {
      kinds.push_back(VerifyCommandKind::BunTest);
    } else {
      kinds.push_back(VerifyCommandKind::NpmTest);
    }
  }
  if (has_marker(root, "pyproject.toml") || has_marker(root, "setup.py")) {
    kinds.push_back(VerifyCommandKind::Pytest);
  }
  if (has_marker(root, "go.mod")) {
    kinds.push_back(VerifyCommandKind::GoBuild);
    kinds.push_back(VerifyCommandKind::GoTest);
  }
  return kinds;
}

VerifyCommand verify_command_spec(VerifyCommandKind kind) {
  switch (kind) {
    case VerifyCommandKind::CargoTest:
      return {"cargo", {"test"}};
    case VerifyCommandKind::CargoCheck:
      return {"cargo", {"check"}};
    case VerifyCommandKind::PnpmTest:
      return {"pnpm", {"test"}};
    case VerifyCommandKind::PnpmBuild:
      return {"pnpm", {"build"}};
    case VerifyCommandKind::NpmTest:
      return {"npm", {"test"}};
    case VerifyCommandKind::NpmRunBuild:
      return {"npm", {"run", "build"}};
    case VerifyCommandKind::BunTest:
      return {"bun", {"test"}};
    case VerifyCommandKind::BunRunBuild:
      return {"bun", {"run", "build"}};
    case VerifyCommandKind::Pytest:
      return {"pytest", {"--tb=short"}};
    case VerifyCommandKind::GoTest:
      return {"go", {"test", "./..."}};
    case VerifyCommandKind::GoBuild:
      return {"go", {"build", "./..."}};
    case VerifyCommandKind::ArchCheck:
      return {"echo", {"arch-check"}};
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer; without it
  // the function would end without returning a value.
  return {"echo", {"arch-check"}};
}

}  // namespace vy
