#pragma once
// New projects from the four built-in templates ("empty", "python-app", "rust-binary",
// "node-package"): a small runnable service with .gitignore, container files and an environment
// file. Synchronous; keeps no state.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::app {

// Validates the name, then creates <parent>/<trimmed name> and writes the template into it.
// "parent directory does not exist", "project directory already exists" (anything at the target),
// else the failing step's file-system error; a folder written in part stays on disk.
Result<std::filesystem::path> create_project(const std::filesystem::path& parent,
                                             std::string_view name, std::string_view template_id);

// The name trimmed of white space: "project name is required" when nothing is left, "project name
// contains invalid path characters" for | < > " / ? \ * : or a control character.
Result<std::string> validate_project_name(std::string_view name);

// The template's files in their order; "unsupported project template: <id>" for an unknown id
// (exact, case-sensitive).
Status write_project_template(const std::filesystem::path& dir, std::string_view name,
                              std::string_view template_id);

// Writes the bytes at dir/<relative path> ("/"-separated), creating missing folders.
Status write_project_file(const std::filesystem::path& dir, std::string_view relative_path,
                          std::string_view contents);

// Copies .env.example to .env when no .env entry exists and the example is a regular file.
Status write_env_files(const std::filesystem::path& dir);

// The package name written into Cargo.toml: characters other than ASCII letters, digits, "-" and
// "_" become "-", and a name that does not begin with a letter or "_" gets a leading "_".
std::string cargo_package_name(std::string_view name);

}  // namespace vy::app
