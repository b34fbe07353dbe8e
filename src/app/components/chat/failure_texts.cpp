/*
 * Turns the error chain of a failed run into a sentence for the user, in English or Russian.
 * run_failure_text tries its sources in a fixed order: a friendly wording of the message, a
 * cut-off answer, a cause found in the chain, and last the message itself, with known refusals of
 * an apply translated. Causes come from a table of exchange failures or, failing that, from a
 * status code and body read out of the messages. No state is kept between calls, and a message
 * that no step recognises comes back unchanged.
 */
#include "app/components/chat/failure_texts.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "app/components/chat/run_texts.h"
#include "core/llm/exchange_failure.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// The phrase is compared whole with the one found in the error. A row whose texts contain "{}"
// needs its own branch in exchange_cause_text; without one the braces would be shown as they are.
struct CauseRow {
  std::string_view phrase;
  std::string_view english;
  std::string_view russian;
};

// "{}" takes the service's address where the row names one.
constexpr std::array<CauseRow, 7> kCauseRows{{
    {llm::kTimedOut, "the model service did not answer in time",
     "сервис модели не ответил вовремя"},
    {llm::kNoConnection, "could not connect to the model service at {}",
     "не удалось подключиться к сервису модели по адресу {}"},
    {llm::kClosedBeforeAnswer, "the connection closed before the model service answered",
     "соединение закрылось до ответа сервиса модели"},
    {llm::kClosedEarly, "the connection closed before the answer was complete",
     "соединение закрылось до конца ответа"},
    {llm::kTooLarge, "the answer was larger than the program accepts",
     "ответ больше, чем принимает программа"},
    {llm::kUnreadable, "the model service's answer could not be read",
     "ответ сервиса модели не удалось прочитать"},
    {llm::kBadAddress, "the model service's address is not valid: {}",
     "адрес сервиса модели неверен: {}"},
}};

// The refusals of an apply, each by the start of its text; the rest of the text (a path) follows
// the Russian wording as it is.
struct ReasonRow {
  std::string_view english;
  std::string_view russian;
};
// Searched in order and matched by prefix, so a row that begins with another row's text would have
// to stand before it.
constexpr std::array<ReasonRow, 4> kReasonRows{{
    {"file changed on disk since the proposal was made: ",
     "файл изменился на диске после того, как было сделано предложение: "},
    {"workspace is not opened", "рабочая папка не открыта"},
    {"proposal is empty", "предложение пустое"},
    {"proposal has no accepted changes", "в предложении нет принятых изменений"},
}};

// The URL a message of the chain names in "for url (…)"; empty when none does.
std::string named_url(const Error& error) {
  constexpr std::string_view kOpen = "for url (";
  // Walks from the outer error inwards, and the first complete match wins. A message with the
  // opening but no closing bracket is passed over like one without a URL.
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    const std::string& text = e->message();
    const std::size_t at = text.find(kOpen);
    if (at == std::string::npos) continue;
    const std::size_t from = at + kOpen.size();
    const std::size_t to = text.find(')', from);
    if (to != std::string::npos) return text.substr(from, to - from);
  }
  return {};
}

// "host:port" of a URL, without its scheme and path.
std::string address_of(std::string_view url) {
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  // Cuts at whichever of the three comes first: "host:8080/v1" becomes "host:8080". Text with none
  // of them is kept whole.
  if (const std::size_t path = url.find_first_of("/?#"); path != std::string_view::npos) {
    url = url.substr(0, path);
  }
  return std::string(url);
}

struct StatusText {
  std::string status;
  std::string body;
};

// "<label>error NNN: <body>", as the direct providers word a status outside 2xx.
std::optional<StatusText> status_text(std::string_view message) {
  constexpr std::string_view kError = "error ";
  // Goes on past an "error " that no status follows. In "error in request: API error 429: slow
  // down" the first match is followed by "in ", so the second one gives status 429 and body "slow
  // down".
  for (std::size_t at = message.find(kError); at != std::string_view::npos;
       at = message.find(kError, at + 1)) {
    const std::size_t digits = at + kError.size();
    // Three digits and ": " take five characters. A later match would have even less room, so the
    // search can end here, and the reads below stay within the text.
    if (message.size() < digits + 5) return std::nullopt;
    const std::string_view status = message.substr(digits, 3);
    // std::isdigit is undefined for negative values, which a plain char may hold for UTF-8 bytes,
    // hence the casts.
    const bool numeric = std::isdigit(static_cast<unsigned char>(status[0])) &&
                         std::isdigit(static_cast<unsigned char>(status[1])) &&
                         std::isdigit(static_cast<unsigned char>(status[2]));
    if (numeric && message.substr(digits + 3, 2) == ": ") {
      return StatusText{std::string(status), std::string(message.substr(digits + 5))};
    }
  }
  return std::nullopt;
}

// What the service said: the message of a JSON error body ({"error":{"message":…}} or
// {"error":"…"}), else the body, at most 200 characters of it.
std::string service_words(const std::string& body) {
  // With exceptions turned off, a body that is not JSON yields a discarded value. That is not an
  // object, so the plain text below is used.
  const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_object()) {
    if (auto error = value.find("error"); error != value.end()) {
      if (error->is_string()) return error->get<std::string>();
      if (error->is_object()) {
        if (auto message = error->find("message");
            message != error->end() && message->is_string()) {
          return message->get<std::string>();
        }
      }
    }
  }
  std::string text(trim_white_space(body));
  constexpr std::size_t kMaxChars = 200;
  std::size_t end = 0;
  // Counts characters but advances in bytes, so the cut never splits one: 200 two-byte Cyrillic
  // letters put the end at byte 400.
  for (std::size_t n = 0; n < kMaxChars && end < text.size(); ++n) {
    end += decode_utf8_at(text, end).length;
  }
  if (end < text.size()) text = text.substr(0, end) + "…";
  return text;
}

}  // namespace

std::optional<std::string> exchange_cause_text(const Error& error, bool russian) {
  // A known exchange failure takes precedence over a status. A phrase without a row falls through
  // to the search for a status.
  if (const std::optional<std::string_view> phrase = llm::exchange_cause(error)) {
    for (const CauseRow& row : kCauseRows) {
      if (*phrase != row.phrase) continue;
      const std::string_view text = russian ? row.russian : row.english;
      if (row.phrase == llm::kNoConnection) {
        const std::string address = address_of(named_url(error));
        // No URL in the chain means no address, and the table's sentence would end in a bare "at",
        // so a wording without it is used.
        if (address.empty()) {
          return std::string(russian ? "не удалось подключиться к сервису модели"
                                     : "could not connect to the model service");
        }
        // The wording is chosen at run time, so fmt cannot check it at compile time and needs
        // runtime(). The address is an argument, so braces in it are not read as format fields.
        return fmt::format(fmt::runtime(text), address);
      }
      if (row.phrase == llm::kBadAddress) {
        return fmt::format(fmt::runtime(text), named_url(error));
      }
      return std::string(text);
    }
  }
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (auto status = status_text(e->message())) {
      const std::string words = service_words(status->body);
      // An empty body, or an empty message in its JSON, leaves only the number to report, as in
      // "the model service answered with status 503".
      if (words.empty()) {
        return fmt::format(fmt::runtime(russian ? "сервис модели ответил статусом {}"
                                                : "the model service answered with status {}"),
                           status->status);
      }
      return fmt::format(fmt::runtime(russian ? "сервис модели ответил статусом {}: {}"
                                              : "the model service answered with status {}: {}"),
                         status->status, words);
    }
  }
  return std::nullopt;
}

bool is_cut_answer(const Error& error) {
  // Only the outermost message is compared; a cut-off marker deeper in the chain does not count.
  return error.message() == llm::kAnswerCutOff;
}

std::string cut_answer_line(const Error& error, bool russian) {
  // The outer message only says that the answer was cut, so the reason is sought in its cause.
  // Without a cause the error itself supplies the words.
  const Error* cause = error.cause() != nullptr ? error.cause() : &error;
  std::string words = exchange_cause_text(*cause, russian).value_or(cause->message());
  return fmt::format(fmt::runtime(russian ? "Ответ оборван: {}" : "The answer was cut off: {}"),
                     words);
}

std::string run_failure_text(std::string_view message, const Error& error, bool russian) {
  std::string friendly = friendly_run_error(message, russian);
  // Getting the same text back means there was no friendly wording, and the more specific steps
  // below are tried.
  if (friendly != message) return friendly;
  if (is_cut_answer(error)) return cut_answer_line(error, russian);
  // Causes are worded in lower case because cut_answer_line puts them after a colon; standing
  // alone, one needs a capital.
  if (auto cause = exchange_cause_text(error, russian)) return capitalized(std::move(*cause));
  return apply_reason_text(message, russian);
}

std::string apply_reason_text(std::string_view reason, bool russian) {
  if (!russian) return std::string(reason);
  for (const ReasonRow& row : kReasonRows) {
    if (reason.starts_with(row.english)) {
      // Only the matched prefix is translated: after "file changed on disk since the proposal was
      // made: " a path such as src/a.cpp is carried over untouched.
      return std::string(row.russian) + std::string(reason.substr(row.english.size()));
    }
  }
  return std::string(reason);
}

// Raises the first letter of ASCII text or of UTF-8 text that starts with а to я. Text with any
// other beginning is returned as it is, without regard to the locale.
std::string capitalized(std::string text) {
  if (text.empty()) return text;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) {
    text[0] = static_cast<char>(std::toupper(first));
    return text;
  }
  if (text.size() < 2) return text;
  auto second = static_cast<unsigned char>(text[1]);
  // а..п (D0 B0..BF) to А..П (D0 90..9F); р..я (D1 80..8F) to Р..Я (D0 A0..AF).
  if (first == 0xD0 && second >= 0xB0 && second <= 0xBF) {
    text[1] = static_cast<char>(second - 0x20);
  } else if (first == 0xD1 && second >= 0x80 && second <= 0x8F) {
    // Both bytes change because these capitals sit under the other lead byte: "с" is D1 81 and
    // becomes D0 A1, which is "С".
    text[0] = static_cast<char>(0xD0);
    text[1] = static_cast<char>(second + 0x20);
  }
  return text;
}

}  // namespace vy::app
