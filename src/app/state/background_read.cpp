#include "app/state/background_read.h"

#include <memory>
#include <optional>

#include "core/support/file_text.h"

namespace vy::app {

Result<std::string> read_text_in_background(Runtime& runtime, const std::filesystem::path& path) {
  auto result = std::make_shared<std::optional<Result<std::string>>>();
  TaskHandle read =
      runtime.spawn_blocking([result, path](std::stop_token) { *result = read_utf8_file(path); });
  read.join();
  if (!*result) return fail("background task failed");
  return std::move(**result);
}

}  // namespace vy::app
