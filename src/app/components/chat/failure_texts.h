#pragma once
// The words of what ended a run in a failure, in the UI's language: why an exchange with the model
// service failed (from the HTTP client's codes and the providers' status texts), the line a cut
// answer ends with, and why an apply was refused. `russian` picks the language at the moment a
// text is built.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::app {

// The cause of a failed exchange, starting in lower case ("the connection closed before the
// answer was complete"); nullopt when the error names no cause of an exchange (exchange_failure.h)
// and no status text ("deepseek error 500: …").
std::optional<std::string> exchange_cause_text(const Error& error, bool russian);

// True for the error of a stream that broke after some text and whose fall-back failed too.
bool is_cut_answer(const Error& error);

// "The answer was cut off: {}" / "Ответ оборван: {}" with the cut's cause.
std::string cut_answer_line(const Error& error, bool russian);

// The text of a run's failure: a known gateway or limit failure as friendly_run_error words it,
// else the exchange's cause as a sentence, else an apply's reason, else the message as it is.
std::string run_failure_text(std::string_view message, const Error& error, bool russian);

// The reason a proposal's apply was refused, in Russian when asked; any other reason unchanged.
std::string apply_reason_text(std::string_view reason, bool russian);

// The text with its first letter in upper case (Latin and Cyrillic letters).
std::string capitalized(std::string text);

}  // namespace vy::app
