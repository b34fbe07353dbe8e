/*
 * Translates a failure reason by the error number at its end, not by its words: the number is cut
 * out, looked up in a small table, and the Russian words are joined to the untouched tail. A
 * reason that fails a step comes back as it was.
 */
#include "app/state/os_failure_texts.h"

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

namespace vy::app {
namespace {

// The system's failures a save meets, by their number.
constexpr std::array<std::pair<int, std::string_view>, 9> kRussianOsCauses{{
    {1, "операция не разрешена"},
    {2, "нет такого файла или папки"},
    {13, "нет прав доступа"},
    {16, "файл занят"},
    {21, "это папка"},
    {28, "на диске нет места"},
    {30, "файловая система только для чтения"},
    {31, "слишком много ссылок"},
    {122, "превышена дисковая квота"},
}};

}  // namespace

std::string os_failure_text(std::string_view reason, bool russian) {
  if (!russian) return std::string(reason);
  constexpr std::string_view kNotRegular = "not a regular file";
  if (reason.starts_with(kNotRegular)) {
    return "это не обычный файл" + std::string(reason.substr(kNotRegular.size()));
  }
  // "<the system's text> (os error N)"
  constexpr std::string_view kOsError = " (os error ";
  // The last marker counts, so an earlier one inside the text is not taken for the number.
  const std::size_t at = reason.rfind(kOsError);
  if (at == std::string_view::npos || !reason.ends_with(")")) return std::string(reason);
  // With "No space left on device (os error 28)", at is 23 and the marker 11 long, leaving 37 - 1
  // - 23 - 11 = 2 characters, "28".
  const std::string_view digits =
      reason.substr(at + kOsError.size(), reason.size() - 1 - at - kOsError.size());
  int number = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Empty, overflowing or partly numeric digits such as "28x" leave the reason unchanged.
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) {
    return std::string(reason);
  }
  for (const auto& [code, words] : kRussianOsCauses) {
    if (code == number) return std::string(words) + std::string(reason.substr(at));
  }
  return std::string(reason);
}

}  // namespace vy::app
