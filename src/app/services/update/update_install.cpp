/*
 * Runs one install attempt as a chain of steps that return a Status or Result, so the first
 * failure ends the chain and its text reaches the status line. install_desktop_update is the
 * entry: it calls install, then turns the outcome into update state in a single write. install has
 * check_manifest reduce the manifest to trimmed, parsed values, picks the file already on disk or
 * a fresh download, and verifies the signature of either one before a launch. While a download
 * runs, the stream callbacks feed both the package file and the shared update state, taking the
 * state's lock anew for each chunk.
 */
#include "app/services/update/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "app/services/update/http_status_text.h"
#include "app/services/update/package_verification.h"
#include "app/services/update/release_version.h"
#include "app/services/update/update_urls.h"
#include "app/state/private_files.h"
#include "app/state/state_dir.h"
#include "core/net/http_client.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// What the job derives from the manifest before it touches the network or the disk.
struct CheckedManifest {
  // Trimmed and lower-cased, because install compares it as plain text with the digest it computes
  // from the file.
  std::string expected_digest;
  std::string file_name;
  std::string download_url;
  SemanticVersion version;
  std::string kind;
  std::string signature;
  // Empty when the manifest gives no size; the environment's limit is then the only cap.
  std::optional<std::uint64_t> size;
};

// The first check that fails decides the message. Later steps use the trimmed and parsed values
// built here, not the manifest's raw fields, so what was checked is also what is used.
Result<CheckedManifest> check_manifest(const UpdateInstallJob& job) {
  const DesktopUpdateManifest& manifest = job.manifest;
  CheckedManifest checked;
  // Only the verdict matters: the parsed base is dropped, since the package is fetched from the
  // manifest's own URL.
  if (auto base = update_server_base_url(job.server_url); !base) {
    return std::unexpected(base.error());
  }
  checked.expected_digest = ascii_lowercase(trim_white_space(manifest.checksum_sha256));
  if (checked.expected_digest.empty()) return fail("desktop update checksum is required");
  checked.file_name = std::string(trim_white_space(manifest.file_name));
  if (checked.file_name.empty()) return fail("desktop update file name is required");
  // The name becomes the last component of the package path, so it has to pass before install
  // joins it to the version folder.
  if (auto plain = check_plain_package_name(checked.file_name); !plain) {
    return std::unexpected(plain.error());
  }
  auto url = package_download_url(manifest.url);
  if (!url) return std::unexpected(url.error());
  checked.download_url = std::move(url->text);
  auto version = parse_release_version(manifest.version);
  if (!version) return std::unexpected(version.error());
  checked.version = std::move(*version);
  auto current = parse_release_version(job.current_version);
  if (!current) return std::unexpected(current.error());
  // Strictly newer: with 1.4.0 running, a manifest for 1.4.0 is refused just as one for 1.3.9 is.
  if (!(checked.version > *current)) {
    return fail("desktop update " + manifest.version + " is not newer than the running version " +
                job.current_version);
  }
  // Lower-casing lets " Portable " match the "portable" branch in install. The error below still
  // quotes the manifest's own spelling.
  checked.kind = ascii_lowercase(trim_white_space(manifest.package_kind));
  if (!package_extension(checked.kind)) {
    return fail("unsupported desktop update package kind: " + manifest.package_kind);
  }
  // Compares the name with the kind, so it runs only once the kind is known to be a supported one.
  if (auto named = check_package_name_for_kind(checked.file_name, checked.kind); !named) {
    return std::unexpected(named.error());
  }
  checked.signature = std::string(trim_white_space(manifest.signature));
  // The signature is verified only after the download, but a missing one is refused here, before
  // any bytes are fetched.
  if (checked.signature.empty()) return fail("desktop update signature is required");
  checked.size = manifest.size;
  return checked;
}

// The write guard lives until this function returns. publish_progress relies on that: it asks for
// the redraw only after the lock is gone.
void write_progress(AppState& state, bool russian, std::uint64_t done,
                    std::optional<std::uint64_t> total) {
  auto update = state.update_state.write();
  update->progress = UpdateProgress{done, total};
  // With 1048576 of 4194304 bytes done the text is "Downloading update 1048576 / 4194304"; with no
  // known total it ends after the first number.
  std::string text =
      std::string(russian ? "Загрузка обновления " : "Downloading update ") + std::to_string(done);
  if (total) text += " / " + std::to_string(*total);
  update->status = std::move(text);
}

void publish_progress(AppState& state, bool russian, std::uint64_t done,
                      std::optional<std::uint64_t> total) {
  write_progress(state, russian, done, total);
  raise_ui_revision(state);
}

std::string package_too_large(std::uint64_t max_bytes) {
  return "update package larger than " + std::to_string(max_bytes) + " bytes";
}

// Used only for the progress display; the size cap is enforced separately through max_bytes. An
// unusable header therefore means an unknown total, not a failed download.
std::optional<std::uint64_t> content_length(const net::HttpHeaders& headers) {
  auto value = net::find_header(headers, "Content-Length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  const char* end = value->data() + value->size();
  auto [stop, error] = std::from_chars(value->data(), end, length);
  // from_chars stops at the first character that is not a digit, so the end must be reached as
  // well: "1024" gives 1024, while "1024x", an empty value or a number beyond 64 bits gives
  // nullopt.
  if (error != std::errc() || stop != end) return std::nullopt;
  return length;
}

// An open package file: 0600, closed on every path.
class PackageFile {
 public:
  // Covers the paths that return before finish; finish sets fd_ to -1, so the descriptor is not
  // closed twice.
  ~PackageFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  Status create(const std::filesystem::path& path) {
    // Never through a link planted in the download folder.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return fail(io_error_text(errno));
    // The mode given to open applies only to a file it creates, so a file left by an earlier
    // attempt would keep its old permissions without this call.
    if (::fchmod(fd_, 0600) != 0) return fail(io_error_text(errno));
    return ok();
  }
  bool is_open() const { return fd_ >= 0; }
  // write may accept fewer bytes than it is given, so the loop drops the accepted part and goes on
  // with the rest. A call interrupted by a signal before it wrote anything is repeated.
  Status write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(io_error_text(errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ok();
  }
  // Needs an open file. Flushing and closing both report errors, because a full or failing disk
  // may show itself only here, after each write seemed to succeed. Ownership leaves fd_ first, so
  // the destructor has nothing left to close.
  Status finish() {
    const int fd = std::exchange(fd_, -1);
    if (::fsync(fd) != 0) {
      // Saved first, since close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail(io_error_text(error));
    }
    if (::close(fd) != 0) return fail(io_error_text(errno));
    return ok();
  }

 private:
  int fd_ = -1;
};

// The two callbacks share the locals below by reference: the head callback sets status, total and
// the file, and the chunk callback adds to done. Once the stream has ended, the checks run from
// the most specific cause to the most general one.
Status receive_package(AppState& state, const UpdateInstallJob& job, const std::string& url,
                       const std::filesystem::path& package, std::uint64_t max_bytes,
                       std::chrono::milliseconds time_limit, std::stop_token stop) {
  net::HttpRequest request;
  request.url = url;
  request.total_timeout = time_limit;
  PackageFile file;
  std::optional<Error> failure;
  // Stays 0 until a response head arrives, which tells a refused request from one that got no
  // answer.
  long status = 0;
  std::optional<std::uint64_t> total;
  std::uint64_t done = 0;
  auto end = net::http_stream(
      request, std::move(stop),
      [&](long head_status, const net::HttpHeaders& headers) {
        status = head_status;
        // The status is judged before anything is written: a refused download leaves no file.
        if (head_status < 200 || head_status > 299) return;
        total = content_length(headers);
        if (auto created = file.create(package); !created) failure = created.error();
      },
      [&](std::string_view chunk) {
        // The file is not open when the status was refused, so an error page's body is never
        // stored. failure is tested too, because create can fail after the descriptor was opened.
        if (!file.is_open() || failure) return false;
        if (auto written = file.write(chunk); !written) {
          failure = written.error();
          return false;
        }
        // Counted after the write, so the progress shows bytes handed to the file rather than
        // bytes merely received.
        done += chunk.size();
        publish_progress(state, job.russian, done, total);
        return true;
      },
      max_bytes);
  // Comes before the stream's own result, which would otherwise hide the disk error behind the
  // fact that a callback stopped the transfer.
  if (failure) return fail(*failure);
  // Also ahead of the stream's error, since the chunk callback rejects the body of a refused
  // response. With status 0 there was no head, and the stream's error below explains more.
  if (status != 0 && (status < 200 || status > 299)) {
    return fail("desktop update download failed with " + http_status_text(status));
  }
  if (!end && end.error().body_too_large) return fail(package_too_large(max_bytes));
  if (!end && end.error().is_timeout()) {
    return fail(job.russian ? "время загрузки обновления истекло" : "update download timed out");
  }
  if (!end) return fail(end.error().to_error());
  // A 2xx head always opens the file, so this is only a head that never came.
  if (!file.is_open()) return fail("desktop update download produced no file");
  return file.finish();
}

// Gives every failed download one place for its cleanup. receive_package has closed the file by
// the time it returns. With a limit of 536870912 bytes and a manifest size of 1000, the cap passed
// on is 1000.
Status download_package(AppState& state, const UpdateInstallJob& job,
                        const CheckedManifest& manifest, const std::filesystem::path& package,
                        const UpdateInstallEnvironment& environment, std::stop_token stop) {
  // The smaller of the two sizes is the cap.
  const std::uint64_t max_bytes = std::min(manifest.size.value_or(environment.max_package_bytes),
                                           environment.max_package_bytes);
  Status received = receive_package(state, job, manifest.download_url, package, max_bytes,
                                    environment.download_time_limit, std::move(stop));
  // A partial package would only take room until the next download replaced it.
  if (!received && ::unlink(package.c_str()) != 0 && errno != ENOENT) {
    // A file that was never created is no problem and is not logged. Other removal errors are only
    // logged, so the caller still gets the reason the download failed.
    spdlog::warn("could not remove the partial update package {}: {}", package.string(),
                 io_error_text(errno));
  }
  return received;
}

Status install(AppState& state, const UpdateInstallJob& job,
               const UpdateInstallEnvironment& environment, std::stop_token stop) {
  auto checked = check_manifest(job);
  if (!checked) return std::unexpected(checked.error());
  // A package announced larger than the limit is refused before a byte of it is fetched.
  if (checked->size && *checked->size > environment.max_package_bytes) {
    return fail(package_too_large(environment.max_package_bytes));
  }
  auto state_folder = state_dir();
  if (!state_folder) return std::unexpected(state_folder.error());
  // Named after the parsed version's canonical text, not the manifest's raw string.
  const std::filesystem::path version_folder =
      *state_folder / "desktop-updates" / checked->version.canonical_text();
  if (auto created = create_private_folders(version_folder); !created) return created;
  const std::filesystem::path package = version_folder / checked->file_name;

  std::error_code error;
  bool reuse = false;
  if (std::filesystem::is_regular_file(package, error)) {
    // A file that cannot be hashed or has another digest is not an error here; it leaves reuse
    // false and is downloaded again over the same path.
    auto digest = sha256_file_hex(package);
    reuse = digest && *digest == checked->expected_digest;
  }
  if (!reuse) {
    if (auto downloaded =
            download_package(state, job, *checked, package, environment, std::move(stop));
        !downloaded) {
      return downloaded;
    }
    // Hashes the file as it now lies on disk, so the comparison covers what was stored, not just
    // what was received.
    auto digest = sha256_file_hex(package);
    if (!digest) return std::unexpected(digest.error());
    if (*digest != checked->expected_digest) {
      // The removal's own error is ignored, so the mismatch is what gets reported.
      std::filesystem::remove(package, error);
      return fail("desktop update checksum mismatch: expected " + checked->expected_digest +
                  ", got " + *digest);
    }
  }
  // Applies to a reused file as well. The digest comes from the manifest and shows only that the
  // file is the one the manifest describes; the signature ties it to the environment's key.
  if (auto verified =
          verify_update_signature(package, checked->signature, environment.public_key_pem);
      !verified) {
    return verified;
  }
  // Both launches below dereference the launcher, so an empty pointer has to stop here.
  if (!environment.launcher) return fail("no installer launcher");
  if (checked->kind == "portable") {
    return launch_portable_update(package, environment.install_location, *environment.launcher);
  }
  return launch_installer(package, checked->kind, environment.install_location,
                          *environment.launcher);
}

}  // namespace

// The time limit and the size limit keep the defaults of the struct.
UpdateInstallEnvironment application_install_environment() {
  UpdateInstallEnvironment environment;
  environment.public_key_pem = std::string(update_public_key_pem());
  environment.launcher = system_launcher();
  environment.install_location = current_install_location();
  // At once: no window is closed and no setting saved, so the installer finds the files free.
  environment.exit = [](int exit_status) { std::_Exit(exit_status); };
  return environment;
}

void install_desktop_update(const std::shared_ptr<AppState>& state, const UpdateInstallJob& job,
                            const UpdateInstallEnvironment& environment, std::stop_token stop) {
  Status installed = install(*state, job, environment, std::move(stop));
  {
    // The guard's block ends before the redraw request and before exit, so neither runs with the
    // update state locked.
    auto update = state->update_state.write();
    update->busy = false;
    if (!installed) {
      // The download is over: the status line shows the failure, not the byte counts.
      update->progress.reset();
      const std::string& message = installed.error().message();
      update->last_error = message;
      update->status =
          (job.russian ? "Не удалось установить обновление: " : "Update install failed: ") +
          message;
    } else {
      update->status = (job.russian ? "Установка " : "Installing ") + job.manifest.version;
      update->latest_version = job.manifest.version;
      update->last_error.reset();
    }
  }
  // The settings panel shows the outcome (for the moment the program still runs).
  raise_ui_revision(*state);
  // Comes last because std::_Exit does not return. An environment with an empty exit function lets
  // the job return normally after a successful launch.
  if (installed && environment.exit) environment.exit(0);
}

}  // namespace vy::app
