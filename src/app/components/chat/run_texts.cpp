// Run end texts. The error rows are tested in order, so a message naming several failures gets
// the earliest row (a 429 is a rate limit before it is a client error).

#include "app/components/chat/run_texts.h"

#include <fmt/format.h>
#include <array>
#include <initializer_list>

namespace vy::app {
namespace {

struct ErrorRow {
  // One matching phrase is enough. Phrases are case-sensitive substrings that may stand anywhere
  // in the message.
  std::initializer_list<std::string_view> phrases;
  std::string_view english;
  std::string_view russian;
};

// The client-error row is a template that receives the whole message.
constexpr std::size_t kClientErrorRow = 6;

// kClientErrorRow is a zero-based index into this order, so adding or moving a row before the
// client-error template means changing that constant too. Otherwise the template would be shown
// with its bare "{}".
const std::array<ErrorRow, 8>& error_rows() {
  // Built once, on the first call, and handed out by reference, so the views in the rows stay
  // valid between calls.
  static const std::array<ErrorRow, 8> rows{{
      {{"tool call limit exceeded"},
       "The assistant reached the per-run tool call limit and the run was stopped.",
       "Ассистент достиг лимита вызовов инструментов за один запуск, и запуск остановлен."},
      {{"gateway request timed out"},
       "The gateway timed out waiting for the model or API. This is a network/server timeout. A "
       "built-in retry was already attempted, but the request still failed.",
       "Шлюз не дождался ответа от модели или API. Это timeout сети/сервера. Встроенный retry уже "
       "был выполнен, но запрос всё равно завершился ошибкой."},
      {{"gateway failed to connect"},
       "The gateway could not connect to the provider API. This looks like a network issue or an "
       "unavailable server. A built-in retry was already attempted.",
       "Шлюз не смог подключиться к API провайдера. Похоже на сетевую проблему или недоступность "
       "сервера. Встроенный retry уже был выполнен."},
      {{"gateway request could not be sent", "gateway transport failure"},
       "The gateway could not send the request to the provider API. This is a network or HTTP "
       "transport failure. A built-in retry was already attempted.",
       "Шлюз не смог отправить запрос к API провайдера. Это транспортная ошибка сети или "
       "HTTP-клиента. Встроенный retry уже был выполнен."},
      {{"gateway error 429"},
       "The provider API returned rate limit 429. The upstream server or model quota has been "
       "exceeded, so the request was stopped.",
       "API провайдера вернул rate limit 429. Лимит на стороне сервера или модели исчерпан, "
       "поэтому запрос остановлен."},
      {{"gateway error 5"},
       "The gateway received a 5xx response from the provider API. This is an upstream server "
       "failure, not a local UI issue.",
       "Шлюз получил 5xx от API провайдера. Это серверная ошибка на стороне upstream, а не ошибка "
       "локального UI."},
      {{"gateway error 4"},
       "The provider API returned a client error: {}",
       "API провайдера вернул клиентскую ошибку: {}"},
      {{"stream disconnected", "gateway stream failed"},
       "The assistant streaming response was interrupted. This may be caused by a network issue, "
       "SSE/gateway failure, or an upstream API error.",
       "Потоковый ответ ассистента оборвался. Возможны сетевой сбой, проблема SSE/gateway или "
       "ошибка upstream API."},
  }};
  return rows;
}

}  // namespace

// The width of 2 is a minimum: 75 seconds give "01:15", 3725 give "62:05", and 100 minutes take
// three digits.
std::string format_run_clock(std::uint64_t seconds) {
  return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

std::string format_char_count(std::uint64_t count, bool russian) {
  return russian ? fmt::format("{} символов", count) : fmt::format("{} chars", count);
}

// The last digit picks the form, except that 11 to 14 take `many`: 1, 21 and 101 take `one`, 2 and
// 24 take `few`, 0, 5, 11 and 112 take `many`.
std::string russian_plural(std::uint64_t count, std::string_view one, std::string_view few,
                           std::string_view many) {
  const std::uint64_t last = count % 10;
  // Two digits are needed to tell 11 from 21 and 12 from 22, which the last digit alone cannot do.
  const std::uint64_t last_two = count % 100;
  std::string_view form = many;
  if (last == 1 && last_two != 11) {
    form = one;
  } else if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14)) {
    form = few;
  }
  return fmt::format("{} {}", count, form);
}

// Works from the caller's `now` and never reads the clock, so the same arguments give the same
// note.
std::string format_run_usage_note(std::string_view label, const RunUsage& usage,
                                  std::chrono::steady_clock::time_point now, bool russian) {
  std::uint64_t seconds = 0;
  // A start later than `now` would give a negative duration, which the cast to unsigned would turn
  // into a huge count; such a run shows 00:00 instead.
  if (usage.started_at && now > *usage.started_at) {
    // duration_cast drops the fraction, so 59.9 seconds show as 00:59.
    seconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - *usage.started_at).count());
  }
  const std::string clock = format_run_clock(seconds);
  const std::string input = format_char_count(usage.prompt_chars, russian);
  const std::string output = format_char_count(usage.output_chars, russian);
  if (russian) {
    return fmt::format("{} за {}. Вход: {}. Ответ: {}. Точный расход токенов сервер не вернул.",
                       label, clock, input, output);
  }
  return fmt::format(
      "{} in {}. Input: {}. Output: {}. Exact token usage was not provided by the server.", label,
      clock, input, output);
}

// The first row with a phrase in the message wins. "gateway error 429" also contains "gateway
// error 4", but its own row comes earlier; "gateway error 404" passes that row and reaches the
// client-error template, while "gateway error 503" stops at the 5xx row.
std::string friendly_run_error(std::string_view message, bool russian) {
  const std::array<ErrorRow, 8>& rows = error_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::string_view phrase : rows[i].phrases) {
      if (message.find(phrase) == std::string_view::npos) continue;
      const std::string_view text = russian ? rows[i].russian : rows[i].english;
      // The template is chosen at run time, so fmt::runtime is needed to bypass the compile-time
      // format check. Braces in the message do no harm, as it is only an argument.
      if (i == kClientErrorRow) return fmt::format(fmt::runtime(text), message);
      return std::string(text);
    }
  }
  // No phrase matched, which includes an empty message.
  return std::string(message);
}

}  // namespace vy::app
