/*
 * Reads a streamed chat answer and decides what to do when the stream fails. run_direct_stream
 * makes a fresh assembly for each attempt and feeds it the body through push, then looks at the
 * outcome in a fixed order: status, unreadable event, end marker, read error. OpenAiStreamAssembly
 * gathers text, tool call pieces and raw events as they come, and finish moves them out, so it may
 * be called once.
 */
#include "core/llm/direct_stream.h"

#include <optional>

#include "core/llm/exchange_failure.h"
#include "core/llm/provider_client.h"

namespace vy::llm {

bool OpenAiStreamAssembly::push(std::string_view text, const DeltaCallback& on_delta) {
  return for_each_sse_payload(buffer_, text, [this, &on_delta](std::string_view payload) {
    // The events after the marker, in this chunk or later, are not read.
    if (payload == "[DONE]") {
      ended_ = true;
      return false;
    }
    if (!read_openai_chunk_text(payload, chunk_)) {
      const nlohmann::ordered_json value = parse_sse_payload(payload);
      if (value.is_discarded()) {
        unreadable_ = true;
        return false;
      }
      // Fills the same chunk_ as the quick reader, so the steps below need not know which of the
      // two ran.
      read_openai_chunk_value(value, chunk_);
    }
    if (chunk_.done_marker) {
      ended_ = true;
      return false;
    }
    // Unlike the marker, a finish reason does not stop the reading: this event's text is still
    // used and later events still reach raw.
    if (chunk_.finished) ended_ = true;
    if (chunk_.has_delta) {
      if (chunk_.has_content && !chunk_.content.empty()) {
        content_ += chunk_.content;
        on_delta(chunk_.content);
      }
      add_tool_call_pieces(entries_, chunk_.tool_calls);
    }
    events_.push_back(payload);
    return true;
  });
}

ChatResponse OpenAiStreamAssembly::finish() {
  return ChatResponse{std::move(content_), finish_tool_call_deltas(std::move(entries_)),
                      RawReply::array_of(std::move(events_))};
}

Result<ChatResponse> run_direct_stream(const DirectStream& stream, const DeltaCallback& on_delta,
                                       std::stop_token stop) {
  const std::string& url = stream.request.url;
  // A fall-back that a stop request ended answers with the cancellation, whatever was gathered.
  auto fall_back = [&]() -> Result<ChatResponse> {
    auto whole = stream.fall_back(stop);
    if (!whole && stop.stop_requested()) return std::unexpected(cancelled_error(url));
    return whole;
  };
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<StreamAssembly> assembly = stream.new_assembly();
    auto reply = send_for_stream(
        stream.request, stop, [&](std::string_view text) { return assembly->push(text, on_delta); },
        stream.max_body_bytes);
    std::optional<net::HttpError> read_error;
    if (reply) {
      if (!reply->is_success()) {
        return fail(status_error_text(stream.error_label, reply->status, reply->error_text));
      }
      // Asked before ended(), because a finish reason may already have set that flag when a later
      // event proves unreadable.
      if (assembly->unreadable()) {
        Error unreadable("an event of the stream could not be read",
                         Error(std::string(kUnreadable)));
        if (assembly->content().empty()) return std::unexpected(std::move(unreadable));
        return std::unexpected(answer_cut_error(std::move(unreadable)));
      }
      if (assembly->ended()) return assembly->finish();
      // The body ended without the end marker: the answer is cut like a body that broke off.
      read_error = net::HttpError{.kind = net::HttpErrorKind::Transport,
                                  .detail = "the stream ended without its end marker",
                                  .url = url,
                                  .status = reply->status,
                                  .during_body = true};
    } else {
      read_error = reply.error();
    }
    const net::HttpError& error = *read_error;
    if (error.kind == net::HttpErrorKind::Cancelled || !error.during_body) {
      return std::unexpected(exchange_error(error));
    }
    // No second stream once text was handed out: it would pass the answer's opening to on_delta
    // again.
    if (!assembly->content().empty()) {
      auto whole = fall_back();
      if (whole || stop.stop_requested()) return whole;
      return std::unexpected(answer_cut_error(exchange_error(error)));
    }
    // With no text yet, attempt 0 streams again without a pause and attempt 1 goes on to the
    // fall-back, so the loop ends after two streams at most.
    if (attempt == 0) continue;
    auto whole = fall_back();
    if (whole || stop.stop_requested()) return whole;
    return std::unexpected(exchange_error(error));
  }
}

}  // namespace vy::llm
