#pragma once
// The verification commands a project offers, found from marker files in its root.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vy {

enum class VerifyCommandKind : uint8_t {
  CargoTest = 0,
  CargoCheck = 1,
  PnpmTest = 2,
  PnpmBuild = 3,
  NpmTest = 4,
  NpmRunBuild = 5,
  BunTest = 6,
  BunRunBuild = 7,
  Pytest = 8,
  GoTest = 9,
  GoBuild = 10,
  ArchCheck = 11,
};

// A command without a working folder: it runs in the workspace root.
struct VerifyCommand {
  std::string program;
  std::vector<std::string> args;

  friend bool operator==(const VerifyCommand&, const VerifyCommand&) = default;
};

// Looks only at regular files directly in the root (a link counts by its target): Cargo.toml gives
// CargoCheck then CargoTest; package.json gives one of PnpmTest (pnpm-lock.yaml), BunTest
// (bun.lockb or bun.lock) or NpmTest; pyproject.toml or setup.py gives Pytest; go.mod gives GoBuild
// then GoTest. Never fails: an unreadable marker is an absent one.
std::vector<VerifyCommandKind> detect_verify_commands(const std::filesystem::path& root);

VerifyCommand verify_command_spec(VerifyCommandKind kind);

}  // namespace vy
