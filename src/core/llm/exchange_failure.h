#pragma once
// The errors of a failed exchange with a model service, as the providers return them: the HTTP
// client's message first (its wording as net::HttpError gives it), then a link that names the cause
// by one of the phrases below, then libcurl's own text. A caller words the cause in the user's
// language by that link (exchange_cause); logs read the whole chain.
//
// A stream that broke after some text, when its fall-back failed too, fails with answer_cut_error:
// "answer cut off", caused by the stream's own failure; the pieces handed out stay the caller's.

#include <optional>
#include <string_view>

#include "core/net/http_error.h"
#include "core/support/result.h"

namespace vy::llm {

inline constexpr std::string_view kTimedOut = "timed out";
inline constexpr std::string_view kNoConnection = "no connection";
// The connection ended before a response head arrived.
inline constexpr std::string_view kClosedBeforeAnswer = "connection closed before an answer";
// The connection ended while the body was read.
inline constexpr std::string_view kClosedEarly = "connection closed before the answer was complete";
inline constexpr std::string_view kTooLarge = "answer too large";
inline constexpr std::string_view kUnreadable = "answer unreadable";
inline constexpr std::string_view kBadAddress = "address not valid";
inline constexpr std::string_view kAnswerCutOff = "answer cut off";

// The error's message, caused by its cause phrase, caused by its detail (the links that are
// empty left out).
Error exchange_error(const net::HttpError& error);

// kAnswerCutOff caused by `stream_failure`.
Error answer_cut_error(Error stream_failure);

// The first link of the chain whose message is one of the cause phrases (kAnswerCutOff not among
// them); nullopt when none is.
std::optional<std::string_view> exchange_cause(const Error& error);

}  // namespace vy::llm
