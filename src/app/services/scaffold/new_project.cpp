/*
 * Turns a project name and a template id into a folder of starter files. create_project checks the
 * name, the parent and the target before it touches the disk, then hands the new folder to
 * write_project_template. That function picks the texts from project_files and writes them through
 * write_project_file, with .env made last from the example file. Each step reports a Status, and
 * the first failure ends the work and travels up to the caller.
 */
#include "app/services/scaffold/new_project.h"

#include <fstream>
#include <system_error>

#include "app/services/scaffold/project_templates.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace fs = std::filesystem;

namespace {

// Both path separators and the colon are in the list, so a name that passes adds exactly one
// component below the parent folder.
constexpr std::string_view kInvalidPathCharacters = "|<>\"/?\\*:";

Status fs_error(const std::error_code& error) {
  return fail(io_error_text(error.value()));
}

// Covers the controls below 0x20, then 0x7F and the block 0x80 to 0x9F. 0x85 is refused, while
// 0xA0, the no-break space, is the first code after the block that passes.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Makes missing levels too, so "src/app" gives both src and src/app. A folder that is already
// there is no error.
Status make_source_folder(const fs::path& dir, std::string_view folder) {
  std::error_code error;
  fs::create_directories(dir / fs::path(std::string(folder)), error);
  if (error) return fs_error(error);
  return ok();
}

// The path is only a view and must outlive the entry, which the string literals used below do. The
// contents are owned because some texts are built with the project's name at run time.
struct TemplateFile {
  std::string_view path;
  std::string contents;
};

Status write_files(const fs::path& dir, const std::vector<TemplateFile>& files) {
  for (const TemplateFile& file : files) {
    if (auto written = write_project_file(dir, file.path, file.contents); !written) return written;
  }
  return ok();
}

}  // namespace

// Works by character, not by byte, so a letter of several bytes gives a single dash: "Café 2"
// becomes "Caf--2". "2048" becomes "_2048", and an empty name becomes "_".
std::string cargo_package_name(std::string_view name) {
  std::string package;
  for (size_t i = 0; i < name.size();) {
    const DecodedChar c = decode_utf8_at(name, i);
    const char byte = name[i];
    const bool kept = c.length == 1 && (is_ascii_letter(byte) || (byte >= '0' && byte <= '9') ||
                                        byte == '-' || byte == '_');
    package += kept ? byte : '-';
    // A decoded length of zero still moves on by one byte, otherwise the loop would never end.
    i += c.length == 0 ? 1 : c.length;
  }
  // The empty test has to come first, since front() on an empty string is undefined.
  if (package.empty() || !(is_ascii_letter(package.front()) || package.front() == '_')) {
    package.insert(package.begin(), '_');
  }
  return package;
}

// Returns the trimmed copy, and create_project uses that copy for both the folder and the template
// texts, never the raw name.
Result<std::string> validate_project_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return fail("project name is required");
  for (size_t i = 0; i < trimmed.size();) {
    const DecodedChar c = decode_utf8_at(trimmed, i);
    // The range test must stand before the cast to char. Without it U+012F would be cut down to
    // 0x2F and refused as if it were a slash.
    if (is_control(c.code) || (c.code < 0x80 && kInvalidPathCharacters.find(static_cast<char>(
                                                    c.code)) != std::string_view::npos)) {
      return fail("project name contains invalid path characters");
    }
    i += c.length == 0 ? 1 : c.length;
  }
  return std::string(trimmed);
}

// Replaces a file that already exists, so callers that must keep one, such as write_env_files,
// have to check beforehand.
Status write_project_file(const fs::path& dir, std::string_view relative_path,
                          std::string_view contents) {
  const fs::path target = dir / fs::path(std::string(relative_path));
  std::error_code error;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), error);
    if (error) return fs_error(error);
  }
  // Binary mode keeps the LF line ends and the bytes of a copied file unchanged on every platform.
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return fail(io_error_text(errno));
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing flushes the buffered bytes, so a full disk may show only here. The stream is therefore
  // tested after the close and not just after the write.
  out.close();
  if (!out) return fail(io_error_text(errno));
  return ok();
}

Status write_env_files(const fs::path& dir) {
  std::error_code error;
  // symlink_status does not follow links, so a .env that is a dangling link counts as present and
  // is left alone. Plain exists() would report it as missing.
  if (fs::exists(fs::symlink_status(dir / ".env", error))) return ok();
  // Having no example to copy is a success, not an error.
  if (!fs::is_regular_file(dir / ".env.example", error)) return ok();
  auto example = read_whole_file(dir / ".env.example");
  if (!example) return fail(example.error());
  return write_project_file(dir, ".env", *example);
}

// The branches below only choose the source folder and collect texts. Writing starts after them,
// so an unknown id fails before any file is written.
Status write_project_template(const fs::path& dir, std::string_view name,
                              std::string_view template_id) {
  namespace files = project_files;
  std::string_view source_folder;
  std::vector<TemplateFile> template_files;
  // This template ends here with its single file and gets neither a source folder nor a .env.
  if (template_id == "empty") {
    return write_project_file(dir, ".gitignore", files::kGitignore);
  }
  if (template_id == "python-app") {
    source_folder = "src/app";
    template_files = {
        {"pyproject.toml", files::pyproject_toml(name)},
        {"src/app/__init__.py", ""},
        {"src/app/main.py", std::string(files::kMainPy)},
        {".env.example", std::string(files::kEnvExampleAppPort)},
        {"Dockerfile", std::string(files::kDockerfilePython)},
        {"docker-compose.yml", std::string(files::kComposeShort)},
    };
  } else if (template_id == "rust-binary") {
    // Cargo names the binary after the package, so Cargo.toml and the Dockerfile must receive the
    // same cleaned name. The other templates take the name as it was given.
    const std::string package = cargo_package_name(name);
    source_folder = "src";
    template_files = {
        {"Cargo.toml", files::cargo_toml(package)},
        {"src/main.rs", std::string(files::kMainRs)},
        {".env.example", std::string(files::kEnvExampleRustLog)},
        {"Dockerfile", files::dockerfile_rust(package)},
        {"docker-compose.yml", std::string(files::kComposeShort)},
    };
  } else if (template_id == "node-package") {
    source_folder = "src";
    // The server in src/index.js listens on a port, so this template uses the compose text that
    // publishes one.
    template_files = {
        {"package.json", files::package_json(name)},
        {"src/index.js", std::string(files::kIndexJs)},
        {".env.example", std::string(files::kEnvExampleAppPort)},
        {"Dockerfile", std::string(files::kDockerfileNode)},
        {"docker-compose.yml", std::string(files::kComposeWithPorts)},
    };
  } else {
    return fail("unsupported project template: " + std::string(template_id));
  }
  if (auto written = write_project_file(dir, ".gitignore", files::kGitignore); !written) {
    return written;
  }
  if (auto made = make_source_folder(dir, source_folder); !made) return made;
  if (auto written = write_files(dir, template_files); !written) return written;
  // Has to follow write_files, which puts down the .env.example copied here. The compose files
  // name .env as their env_file.
  return write_env_files(dir);
}

Result<fs::path> create_project(const fs::path& parent, std::string_view name,
                                std::string_view template_id) {
  auto trimmed = validate_project_name(name);
  if (!trimmed) return fail(trimmed.error());
  std::error_code error;
  // The error code overload does not throw, so a parent that is missing, is a file or cannot be
  // examined gives the same message.
  if (!fs::is_directory(parent, error)) return fail("parent directory does not exist");
  const fs::path target = parent / fs::path(*trimmed);
  // This also stops the names "." and "..", which pass validation but point at folders that exist.
  // A dangling link at the target counts as taken as well.
  if (fs::exists(fs::symlink_status(target, error))) {
    return fail("project directory already exists");
  }
  fs::create_directories(target, error);
  if (error) return fail(io_error_text(error.value()));
  if (auto written = write_project_template(target, *trimmed, template_id); !written) {
    return fail(written.error());
  }
  return target;
}

}  // namespace vy::app
