/*
 * Holds the fixed template texts as constants and declares the functions that build the texts with
 * a name in them. The texts depend on one another: the compose files read .env, which is copied
 * from an example text, and the Dockerfiles copy and start the paths that write_project_template
 * gives the sources. A change to a path, port or variable name therefore has to be made in each
 * text that uses it.
 */
#pragma once
// The files of the new-project templates, byte for byte (LF line ends, no byte-order mark).

#include <string>
#include <string_view>

namespace vy::app::project_files {

// The .env entry matches that exact name only, so .env.example can still be committed.
inline constexpr std::string_view kGitignore =
    "node_modules/\n"
    "dist/\n"
    ".next/\n"
    "target/\n"
    "__pycache__/\n"
    ".env\n";

// The same bytes end up in .env when write_env_files copies the example.
inline constexpr std::string_view kEnvExampleAppPort = "APP_PORT=8080\n";
inline constexpr std::string_view kEnvExampleRustLog = "RUST_LOG=info\n";

inline constexpr std::string_view kComposeShort =
    "services:\n"
    "  app:\n"
    "    build:\n"
    "      context: .\n"
    "    env_file:\n"
    "      - .env\n";

// The container side of the mapping has to equal the APP_PORT of the example file, which is the
// port the Node server listens on.
inline constexpr std::string_view kComposeWithPorts =
    "services:\n"
    "  app:\n"
    "    build:\n"
    "      context: .\n"
    "    env_file:\n"
    "      - .env\n"
    "    ports:\n"
    "      - \"8080:8080\"\n";

inline constexpr std::string_view kMainRs =
    "fn main() {\n"
    "    println!(\"service scaffold is ready\");\n"
    "}\n";

inline constexpr std::string_view kMainPy =
    "def main() -> None:\n"
    "    print(\"python project scaffold is ready\")\n"
    "\n"
    "\n"
    "if __name__ == \"__main__\":\n"
    "    main()\n";

// The fallback of 8080 applies when APP_PORT is unset or empty, so the server also starts outside
// the container without a .env.
inline constexpr std::string_view kIndexJs =
    "import http from \"node:http\";\n"
    "\n"
    "const port = Number(process.env.APP_PORT || 8080);\n"
    "\n"
    "const server = http.createServer((req, res) => {\n"
    "  res.writeHead(200, { \"content-type\": \"application/json\" });\n"
    "  res.end(JSON.stringify({ status: \"ok\" }));\n"
    "});\n"
    "\n"
    "server.listen(port, () => {\n"
    "  console.log(`server listening on ${port}`);\n"
    "});\n";

// There is no install step, because the generated package.json lists no dependencies.
inline constexpr std::string_view kDockerfileNode =
    "FROM node:20-bookworm-slim AS builder\n"
    "WORKDIR /app\n"
    "COPY package.json ./\n"
    "COPY src ./src\n"
    "\n"
    "FROM node:20-bookworm-slim AS runtime\n"
    "WORKDIR /app\n"
    "COPY --from=builder /app/package.json ./package.json\n"
    "COPY --from=builder /app/src ./src\n"
    "ENV NODE_ENV=production\n"
    "CMD [\"node\", \"src/index.js\"]\n";

// PYTHONPATH points at the folder above the app package, so "python -m app.main" finds
// src/app/main.py without the project being installed.
inline constexpr std::string_view kDockerfilePython =
    "FROM python:3.12-slim AS builder\n"
    "WORKDIR /app\n"
    "COPY pyproject.toml ./\n"
    "COPY src ./src\n"
    "\n"
    "FROM python:3.12-slim AS runtime\n"
    "WORKDIR /app\n"
    "COPY --from=builder /app/pyproject.toml ./pyproject.toml\n"
    "COPY --from=builder /app/src ./src\n"
    "ENV PYTHONPATH=/app/src\n"
    "CMD [\"python\", \"-m\", \"app.main\"]\n";

// The texts that carry the project's name (inserted as it is, without escaping).
std::string cargo_toml(std::string_view package_name);
std::string pyproject_toml(std::string_view name);
std::string package_json(std::string_view name);
std::string dockerfile_rust(std::string_view package_name);

}  // namespace vy::app::project_files
