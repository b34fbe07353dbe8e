/*
 * Builds the template texts that depend on the project, by joining fixed pieces around the name.
 * The functions only return strings; write_project_template decides which of them go to disk and
 * under what path.
 */
#include "app/services/scaffold/project_templates.h"

namespace vy::app::project_files {

// The caller passes the result of cargo_package_name, not the name as typed.
std::string cargo_toml(std::string_view package_name) {
  return "[package]\n"
         "name = \"" +
         std::string(package_name) +
         "\"\n"
         "version = \"0.1.0\"\n"
         "edition = \"2021\"\n"
         "\n"
         "[dependencies]\n";
}

std::string pyproject_toml(std::string_view name) {
  return "[project]\n"
         "name = \"" +
         std::string(name) +
         "\"\n"
         "version = \"0.1.0\"\n"
         "dependencies = []\n"
         "\n"
         "[build-system]\n"
         "requires = [\"setuptools>=68\"]\n"
         "build-backend = \"setuptools.build_meta\"\n";
}

// The "module" type is what lets src/index.js use import statements, and both scripts start that
// same file.
std::string package_json(std::string_view name) {
  return "{\n"
         "  \"name\": \"" +
         std::string(name) +
         "\",\n"
         "  \"private\": true,\n"
         "  \"type\": \"module\",\n"
         "  \"scripts\": {\n"
         "    \"dev\": \"node --watch src/index.js\",\n"
         "    \"start\": \"node src/index.js\"\n"
         "  }\n"
         "}\n";
}

// The name appears three times and must match the package in Cargo.toml: for "demo" the build
// leaves target/release/demo, which is copied to /app/demo and started as ./demo.
std::string dockerfile_rust(std::string_view package_name) {
  const std::string name(package_name);
  return "FROM rust:1.88-bookworm AS builder\n"
         "WORKDIR /app\n"
         "COPY Cargo.toml ./\n"
         "COPY src ./src\n"
         "RUN cargo build --release\n"
         "\n"
         "FROM debian:bookworm-slim AS runtime\n"
         "WORKDIR /app\n"
         "COPY --from=builder /app/target/release/" +
         name + " /app/" + name +
         "\n"
         "ENV RUST_LOG=info\n"
         "CMD [\"./" +
         name + "\"]\n";
}

}  // namespace vy::app::project_files
