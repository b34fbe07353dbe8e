/*
 * Reads a file on the blocking pool while the caller waits; the outcome comes back through a
 * shared optional.
 */
#include "app/state/background_read.h"

#include <memory>
#include <optional>

namespace vy::app {

Result<StampedText> read_text_in_background(Runtime& runtime, const std::filesystem::path& path) {
  auto result = std::make_shared<std::optional<Result<StampedText>>>();
  TaskHandle read = runtime.spawn_blocking(
      [result, path](std::stop_token) { *result = read_utf8_file_stamped(path); });
  // The slot may be read only after the join; an empty one then means the read stored nothing.
  read.join();
  if (!*result) return fail("background task failed");
  return std::move(**result);
}

}  // namespace vy::app
