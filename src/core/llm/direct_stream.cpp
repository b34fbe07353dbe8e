#include "core/llm/direct_stream.h"

#include "core/llm/provider_client.h"

namespace vy::llm {

bool OpenAiStreamAssembly::push(std::string_view text, const DeltaCallback& on_delta) {
  return for_each_sse_event(buffer_, text, [this, &on_delta](nlohmann::ordered_json& value) {
    // The events after the marker, in this chunk or later, are not read.
    if (value.is_string() && value.get_ref<const std::string&>() == "[DONE]") return false;
    if (const nlohmann::ordered_json* delta = sse_first_delta(value)) {
      if (const std::string* piece = sse_delta_text(*delta); piece && !piece->empty()) {
        content_ += *piece;
        on_delta(*piece);
      }
      merge_delta_tool_calls(entries_, *delta);
    }
    events_.push_back(std::move(value));
    return true;
  });
}

ChatResponse OpenAiStreamAssembly::finish() {
  return ChatResponse{std::move(content_), finish_tool_call_deltas(std::move(entries_)),
                      std::move(events_)};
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
    if (reply) {
      if (!reply->is_success()) {
        return fail(status_error_text(stream.error_label, reply->status, reply->error_text));
      }
      return assembly->finish();
    }
    const net::HttpError& error = reply.error();
    if (error.kind == net::HttpErrorKind::Cancelled || !error.during_body) {
      return std::unexpected(error.to_error());
    }
    if (!assembly->content().empty()) {
      auto whole = fall_back();
      if (whole || stop.stop_requested()) return whole;
      return assembly->finish();
    }
    if (attempt == 0) continue;
    auto whole = fall_back();
    if (whole || stop.stop_requested()) return whole;
    return std::unexpected(error.to_error());
  }
}

}  // namespace vy::llm
