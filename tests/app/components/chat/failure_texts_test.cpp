/*
 * Checks the sentences shown for a failed model run, in English and in Russian. Transport failures
 * go through two helpers that build a client error and wrap it as an exchange error, while other
 * failures are given as plain message text. One table pairs an error with both sentences and a
 * single loop runs it, so a new kind of failure needs one row. Text of no known form must come
 * back unchanged in both languages, as the last row shows. The capitalisation of a sentence's
 * first letter is checked separately.
 */
#include "app/components/chat/failure_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/llm/exchange_failure.h"
#include "core/net/http_error.h"

namespace vy::app {
namespace {

net::HttpError http_failure(net::HttpErrorKind kind, bool during_body = false) {
  net::HttpError error;
  error.kind = kind;
  error.url = "http://127.0.0.1:8080/chat/completions";
  error.detail = "the library's own words";
  error.during_body = during_body;
  return error;
}

Error http_error(net::HttpErrorKind kind, bool during_body = false) {
  return llm::exchange_error(http_failure(kind, during_body));
}

// Every way an exchange fails reads as its cause in both languages, never as the client's name
// for it or a bare URL.
TEST(FailureTexts, EachExchangeFailureNamesItsCause) {
  // Transport with during_body set normally reads as a closed connection. The body_too_large flag
  // set next must win over that, so this error needs its own variable.
  net::HttpError too_large = http_failure(net::HttpErrorKind::Transport, true);
  too_large.body_too_large = true;
  const struct {
    Error error;
    std::string english;
    std::string russian;
  } cases[] = {
      {http_error(net::HttpErrorKind::Timeout), "The model service did not answer in time",
       "Сервис модели не ответил вовремя"},
      {http_error(net::HttpErrorKind::Connect),
       "Could not connect to the model service at 127.0.0.1:8080",
       "Не удалось подключиться к сервису модели по адресу 127.0.0.1:8080"},
      {http_error(net::HttpErrorKind::Send),
       "The connection closed before the model service answered",
       "Соединение закрылось до ответа сервиса модели"},
      {http_error(net::HttpErrorKind::Transport, true),
       "The connection closed before the answer was complete",
       "Соединение закрылось до конца ответа"},
      {llm::exchange_error(too_large), "The answer was larger than the program accepts",
       "Ответ больше, чем принимает программа"},
      {http_error(net::HttpErrorKind::Decode), "The model service's answer could not be read",
       "Ответ сервиса модели не удалось прочитать"},
      {Error(R"(deepseek error 503: {"error":{"message":"overloaded"}})"),
       "The model service answered with status 503: overloaded",
       "Сервис модели ответил статусом 503: overloaded"},
      {Error("ollama error 500: "), "The model service answered with status 500",
       "Сервис модели ответил статусом 500"},
      {llm::answer_cut_error(http_error(net::HttpErrorKind::Transport, true)),
       "The answer was cut off: the connection closed before the answer was complete",
       "Ответ оборван: соединение закрылось до конца ответа"},
      {Error("file changed on disk since the proposal was made: a.txt"),
       "file changed on disk since the proposal was made: a.txt",
       "файл изменился на диске после того, как было сделано предложение: a.txt"},
      {Error("something else"), "something else", "something else"},
  };
  for (const auto& c : cases) {
    // The last argument picks the language, true for Russian. Both checks print the English
    // sentence on failure, so a broken row can be found from either one.
    EXPECT_EQ(run_failure_text(c.error.message(), c.error, false), c.english) << c.english;
    EXPECT_EQ(run_failure_text(c.error.message(), c.error, true), c.russian) << c.english;
  }
  // A known gateway failure keeps its own explanation.
  const Error limited("gateway error 429: slow down");
  // Comparing the first 34 characters, up to "rate lim", pins which explanation is chosen without
  // fixing the rest of its wording.
  EXPECT_EQ(run_failure_text(limited.message(), limited, false).substr(0, 34),
            "The provider API returned rate lim");
}

// The two Cyrillic words differ in UTF-8: "о" keeps its lead byte when raised (D0 BE to D0 9E),
// while "с" changes it (D1 81 to D0 A1). "ё" lies outside the а-я range and stays as it is, and an
// empty string stays empty.
TEST(FailureTexts, CapitalizesLatinAndCyrillicFirstLetters) {
  EXPECT_EQ(capitalized("abc"), "Abc");
  EXPECT_EQ(capitalized("ответ"), "Ответ");
  EXPECT_EQ(capitalized("соединение"), "Соединение");
  EXPECT_EQ(capitalized("ёж"), "ёж");
  EXPECT_EQ(capitalized(""), "");
}

}  // namespace
}  // namespace vy::app
