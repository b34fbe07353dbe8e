/*
 * Turns an HTTP client error into a chain of errors whose second link is a fixed phrase for the
 * cause, and finds that phrase again in a chain of any depth.
 */
#include "core/llm/exchange_failure.h"

#include <array>
#include <string>

namespace vy::llm {

namespace {

// The header's phrase that names the error's cause (a cancellation names none).
std::optional<std::string_view> exchange_cause_phrase(const net::HttpError& error) {
  switch (error.kind) {
    case net::HttpErrorKind::Timeout:
      return kTimedOut;
    case net::HttpErrorKind::Connect:
      return kNoConnection;
    case net::HttpErrorKind::Decode:
      return kUnreadable;
    case net::HttpErrorKind::InvalidRequest:
      return kBadAddress;
    case net::HttpErrorKind::Cancelled:
      return std::nullopt;
    case net::HttpErrorKind::Send:
    case net::HttpErrorKind::Transport:
      break;
  }
  // Size is tested first because an oversized body may also be flagged during_body, which would
  // make it read as closed early.
  if (error.body_too_large) return kTooLarge;
  return error.during_body ? kClosedEarly : kClosedBeforeAnswer;
}

}  // namespace

Error exchange_error(const net::HttpError& error) {
  const std::optional<std::string_view> phrase = exchange_cause_phrase(error);
  if (!phrase) return error.to_error();
  // With a detail the chain has three links, such as the message, "timed out", then the detail;
  // without one it has two.
  Error cause = error.detail.empty() ? Error(std::string(*phrase))
                                     : Error(std::string(*phrase), Error(error.detail));
  return Error(error.message(), std::move(cause));
}

Error answer_cut_error(Error stream_failure) {
  return Error(std::string(kAnswerCutOff), std::move(stream_failure));
}

std::optional<std::string_view> exchange_cause(const Error& error) {
  static constexpr std::array<std::string_view, 7> kPhrases = {
      kTimedOut, kNoConnection, kClosedBeforeAnswer, kClosedEarly,
      kTooLarge, kUnreadable,   kBadAddress};
  // Compares whole messages from the outermost link inwards; the view returned is of a constant,
  // so it outlives the error.
  for (const Error* link = &error; link != nullptr; link = link->cause()) {
    for (std::string_view phrase : kPhrases) {
      if (link->message() == phrase) return phrase;
    }
  }
  return std::nullopt;
}

}  // namespace vy::llm
