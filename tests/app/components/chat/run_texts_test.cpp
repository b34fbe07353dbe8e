// The texts that close an assistant run.

#include "app/components/chat/run_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vy::app {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// Pins the strings shown when a run closes: counted Russian nouns, character counts, the elapsed
// clock, the usage note built from counts and time, and the friendly wording for known error
// messages. The end time is passed in by the tests, so nothing sleeps or depends on the real
// clock. Each text is checked whole, which makes any change of wording show up here.
TEST(RussianPlural, PicksTheNounForm) {
  // The last digit picks the form: 1 takes the first, 2 to 4 the second, the rest the third.
  // Numbers ending in 11 to 14 are the exception and take the third, so 112 gives "файлов"
  // although it ends in 2, while 104 gives "файла".
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {1, "1 файл"},     {21, "21 файл"},   {11, "11 файлов"},   {2, "2 файла"},
      {14, "14 файлов"}, {22, "22 файла"},  {112, "112 файлов"}, {0, "0 файлов"},
      {5, "5 файлов"},   {101, "101 файл"}, {104, "104 файла"},  {111, "111 файлов"},
  };
  for (const auto& [count, text] : cases) {
    EXPECT_EQ(russian_plural(count, "файл", "файла", "файлов"), text);
  }
}

TEST(CharCount, OneFormPerLanguage) {
  // The noun is not inflected, even for 1, in either language.
  EXPECT_EQ(format_char_count(1, false), "1 chars");
  EXPECT_EQ(format_char_count(1, true), "1 символов");
  EXPECT_EQ(format_char_count(0, false), "0 chars");
  // Digits are written without grouping marks.
  EXPECT_EQ(format_char_count(1'048'576, true), "1048576 символов");
}

TEST(RunClock, MinutesAreNotWrapped) {
  // Minutes run past 59 instead of turning into hours: 3725 seconds are 62 * 60 + 5, so "62:05".
  // Both parts are padded to two digits, and minutes widen to three at 6000 seconds.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "00:00"},    {59, "00:59"},   {75, "01:15"},
      {3725, "62:05"}, {5999, "99:59"}, {6000, "100:00"},
  };
  for (const auto& [elapsed, text] : cases) EXPECT_EQ(format_run_clock(elapsed), text);
}

TEST(UsageNote, ElapsedFromTheInjectedClock) {
  // A fixed point instead of the current time keeps the differences below exact.
  const steady_clock::time_point start{seconds(1000)};
  RunUsage usage{start, 12, 340};
  EXPECT_EQ(format_run_usage_note("Run completed", usage, start + seconds(75), false),
            "Run completed in 01:15. Input: 12 chars. Output: 340 chars. Exact token usage was not "
            "provided by the server.");
  // Part seconds are cut off, not rounded: 3725.999 seconds still show as 62:05, where rounding
  // would give 62:06.
  EXPECT_EQ(format_run_usage_note("Запуск завершен", usage,
                                  start + seconds(3725) + std::chrono::milliseconds(999), true),
            "Запуск завершен за 62:05. Вход: 12 символов. Ответ: 340 символов. Точный расход "
            "токенов сервер не вернул.");
  // Without a start time the note shows 00:00 and still reports both counts.
  usage.started_at.reset();
  EXPECT_EQ(format_run_usage_note("Run failed", usage, start + seconds(75), false),
            "Run failed in 00:00. Input: 12 chars. Output: 340 chars. Exact token usage was not "
            "provided by the server.");
}

TEST(FriendlyRunError, EarliestMatchingRowWins) {
  // One message with its expected text in each language. Where the two are equal to the message,
  // it is meant to pass through unchanged.
  struct Case {
    std::string message;
    std::string english;
    std::string russian;
  };
  // Texts expected by more than one row are named here, so rows that must agree share one string.
  const std::string limit_en =
      "The assistant reached the per-run tool call limit and the run was stopped.";
  const std::string limit_ru =
      "Ассистент достиг лимита вызовов инструментов за один запуск, и запуск остановлен.";
  const std::string rate_en =
      "The provider API returned rate limit 429. The upstream server or model quota has been "
      "exceeded, so the request was stopped.";
  const std::string rate_ru =
      "API провайдера вернул rate limit 429. Лимит на стороне сервера или модели исчерпан, "
      "поэтому запрос остановлен.";
  // Shared by the "could not be sent" and "transport failure" messages, which are two signs of the
  // same trouble.
  const std::string send_en =
      "The gateway could not send the request to the provider API. This is a network or HTTP "
      "transport failure. A built-in retry was already attempted.";
  const std::string server_en =
      "The gateway received a 5xx response from the provider API. This is an upstream server "
      "failure, not a local UI issue.";
  // Used with and without the word "gateway" in the message.
  const std::string stream_en =
      "The assistant streaming response was interrupted. This may be caused by a network issue, "
      "SSE/gateway failure, or an upstream API error.";
  const std::string stream_ru =
      "Потоковый ответ ассистента оборвался. Возможны сетевой сбой, проблема SSE/gateway или "
      "ошибка upstream API.";
  // A message can match several patterns, and their order decides. The tool call limit beats a
  // 429, and a 429 beats a broken stream, so "gateway error 429: stream disconnected" gets the
  // rate limit text. Patterns may match in the middle of a message but respect case: "Gateway
  // Error 429" comes back as it is, like other unknown messages and the empty one. The 404 row
  // quotes the whole message, and its braces must come through as plain text.
  const std::vector<Case> cases = {
      {"tool call limit exceeded (24)", limit_en, limit_ru},
      {"gateway error 429 after tool call limit exceeded", limit_en, limit_ru},
      {"gateway error 429: stream disconnected", rate_en, rate_ru},
      {"gateway request timed out",
       "The gateway timed out waiting for the model or API. This is a network/server timeout. A "
       "built-in retry was already attempted, but the request still failed.",
       "Шлюз не дождался ответа от модели или API. Это timeout сети/сервера. Встроенный retry уже "
       "был выполнен, но запрос всё равно завершился ошибкой."},
      {"gateway failed to connect: refused",
       "The gateway could not connect to the provider API. This looks like a network issue or an "
       "unavailable server. A built-in retry was already attempted.",
       "Шлюз не смог подключиться к API провайдера. Похоже на сетевую проблему или недоступность "
       "сервера. Встроенный retry уже был выполнен."},
      {"gateway request could not be sent", send_en,
       "Шлюз не смог отправить запрос к API провайдера. Это транспортная ошибка сети или "
       "HTTP-клиента. Встроенный retry уже был выполнен."},
      {"x gateway transport failure", send_en,
       "Шлюз не смог отправить запрос к API провайдера. Это транспортная ошибка сети или "
       "HTTP-клиента. Встроенный retry уже был выполнен."},
      {"gateway error 502: bad gateway", server_en,
       "Шлюз получил 5xx от API провайдера. Это серверная ошибка на стороне upstream, а не ошибка "
       "локального UI."},
      {"gateway error 404: {model} not found",
       "The provider API returned a client error: gateway error 404: {model} not found",
       "API провайдера вернул клиентскую ошибку: gateway error 404: {model} not found"},
      {"gateway stream failed", stream_en, stream_ru},
      {"stream disconnected", stream_en, stream_ru},
      {"Gateway Error 429", "Gateway Error 429", "Gateway Error 429"},
      {"proposal has no accepted changes", "proposal has no accepted changes",
       "proposal has no accepted changes"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The message is streamed into the failure output because several rows share the same expected
    // text.
    EXPECT_EQ(friendly_run_error(c.message, false), c.english) << c.message;
    EXPECT_EQ(friendly_run_error(c.message, true), c.russian) << c.message;
  }
}

}  // namespace
}  // namespace vy::app
