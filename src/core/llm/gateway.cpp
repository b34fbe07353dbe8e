/*
 * Sends chats, with the provider's name in each request, to a gateway server and reads the answer
 * whole or as server-sent events. chat posts through post_gateway_request and reads one JSON
 * reply. chat_stream feeds each attempt's text to a GatewayStreamAssembly, which passes deltas to
 * the caller and stores the verdict that ends the call; without a usable outcome it streams a
 * second time and then falls back on chat. Both send through send_with_retry, so a resend after a
 * pause sits inside each attempt.
 */
#include "core/llm/gateway.h"

#include "core/llm/exchange_failure.h"
#include "core/llm/response_records.h"
#include "core/llm/streaming.h"
#include "core/net/http_client.h"
#include "core/net/json_body.h"
#include "core/runtime/sleep.h"
#include "core/support/json.h"

namespace vy::llm {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kStatusLabel = "gateway error ";

std::string_view send_failure_kind(net::HttpErrorKind kind) {
  switch (kind) {
    case net::HttpErrorKind::Timeout:
      return "request timed out";
    case net::HttpErrorKind::Connect:
      return "failed to connect";
    case net::HttpErrorKind::Send:
      return "request could not be sent";
    // Cancellations do not get here, as gateway_failure turns them away first.
    default:
      return "transport failure";
  }
}

bool is_retried(net::HttpErrorKind kind) {
  return kind == net::HttpErrorKind::Timeout || kind == net::HttpErrorKind::Connect ||
         kind == net::HttpErrorKind::Send;
}

// A failure before any response arrived reads "gateway {kind} for url ({url}): {error}"; a
// cancellation or a failure of the body is the HTTP client's own error.
Error gateway_failure(const std::string& url, const net::HttpError& error) {
  if (error.kind == net::HttpErrorKind::Cancelled || error.during_body)
    return exchange_error(error);
  std::string text = "gateway ";
  text += send_failure_kind(error.kind);
  text += " for url (" + url + "): " + error.message();
  if (error.detail.empty()) return Error(std::move(text));
  return Error(std::move(text), Error(error.detail));
}

// Runs `send` once more after `pause` when it failed to send in one of the retried ways.
template <typename Send>
auto send_with_retry(const std::string& url, std::chrono::milliseconds pause, std::stop_token stop,
                     const Send& send) -> decltype(send()) {
  auto result = send();
  // A timeout while the body is being read is not resent: part of the answer may already have
  // reached the caller.
  if (result || result.error().during_body || !is_retried(result.error().kind)) return result;
  // A false return is taken as a stop request that ended the pause, so it becomes a Cancelled
  // error, which callers tell apart from the send failure.
  if (!sleep_for(pause, stop)) {
    net::HttpError cancelled;
    cancelled.kind = net::HttpErrorKind::Cancelled;
    cancelled.url = url;
    return std::unexpected(std::move(cancelled));
  }
  // The second result stands whatever it is, so one call sends at most twice.
  return send();
}

const ordered_json* member(const ordered_json& object, const char* key) {
  // On a value that is not an object find gives end(), so the result is null; otherwise the
  // pointer is into the object and lives no longer than it.
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* string_member(const ordered_json& object, const char* key) {
  const ordered_json* value = member(object, key);
  // get_ref throws on another type, so the test comes first; a number or null counts as absent.
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// One attempt's reading of the gateway's events: deltas are pieces; "error" and "done" end the
// call with their verdict.
class GatewayStreamAssembly {
 public:
  // False once a verdict was reached.
  bool push(std::string_view text, const DeltaCallback& on_delta) {
    for (const ordered_json& event : drain_sse_events(buffer_, text)) {
      if (!event.is_object()) continue;
      const std::string* type = string_member(event, "type");
      if (type == nullptr) continue;
      if (*type == "delta") {
        const std::string* piece = string_member(event, "delta");
        if (piece == nullptr || piece->empty()) continue;
        on_delta(*piece);
        text_ += *piece;
      } else if (*type == "error") {
        const std::string* message = string_member(event, "error");
        verdict_ = fail(message != nullptr ? *message : "gateway stream failed");
        // Returning false stops the reading; events after this one in the same chunk are dropped
        // too.
        return false;
      } else if (*type == "done") {
        verdict_ = done_response(event);
        return false;
      }
    }
    return true;
  }

  const std::string& text() const { return text_; }
  // Handed out by mutable reference so that chat_stream can move the response out.
  std::optional<Result<ChatResponse>>& verdict() { return verdict_; }

 private:
  ChatResponse done_response(const ordered_json& event) {
    ChatResponse response;
    const std::string* content = string_member(event, "content");
    // The event's own content wins even when empty; the gathered deltas serve only when it has no
    // such string.
    response.content = content != nullptr ? *content : text_;
    if (const ordered_json* raw = member(event, "raw")) response.raw = *raw;
    if (const ordered_json* calls = member(event, "tool_calls")) {
      if (auto read = tool_calls_from_json(*calls)) response.tool_calls = std::move(*read);
    }
    return response;
  }

  std::string buffer_;
  std::string text_;
  std::optional<Result<ChatResponse>> verdict_;
};

}  // namespace

ordered_json gateway_chat_request_json(const GatewayChatRequest& request) {
  ordered_json object = ordered_json::object();
  // Keys are written in the order they are assigned, so moving these lines changes the body; an
  // absent option leaves no key.
  object["provider"] = provider_kind_text(request.provider);
  object["model"] = request.model;
  if (request.locale) object["locale"] = *request.locale;
  object["messages"] = chat_messages_json(request.messages);
  // Assigned as a plain float the value would be widened to double, and 0.7f would be written as
  // 0.699999988079071.
  if (request.temperature) object["temperature"] = json::json_f32(*request.temperature);
  if (request.max_tokens) object["max_tokens"] = *request.max_tokens;
  if (request.tools) {
    ordered_json tools = ordered_json::array();
    for (const ordered_json& tool : *request.tools) tools.push_back(tool);
    object["tools"] = std::move(tools);
  }
  return object;
}

Result<GatewayProvider> GatewayProvider::create(std::string server_url, std::string token,
                                                ProviderKind provider, GatewayLimits limits) {
  const bool has_token = !token.empty();
  auto client = ProviderClient::create(
      "Bearer " + std::move(token), has_token,
      HttpLimits{limits.connect, limits.total, limits.keepalive_idle, limits.max_stream_bytes});
  if (!client) return std::unexpected(std::move(client.error()));
  return GatewayProvider(without_trailing_slashes(std::move(server_url)), std::move(*client),
                         provider, limits.retry_pause);
}

GatewayChatRequest GatewayProvider::gateway_request(const ChatRequest& request) const {
  // The stream flag and the tool choice are not carried over; the endpoint's path decides whether
  // the answer is streamed.
  return GatewayChatRequest{provider_,           request.model,      locale_,      request.messages,
                            request.temperature, request.max_tokens, request.tools};
}

Result<net::HttpResponse> post_gateway_request(const ProviderClient& client, const std::string& url,
                                               const GatewayChatRequest& request,
                                               std::chrono::milliseconds retry_pause,
                                               std::stop_token stop) {
  auto http = client.post(url, json::dump_compact(gateway_chat_request_json(request)));
  if (!http) return std::unexpected(std::move(http.error()));
  auto response =
      send_with_retry(url, retry_pause, stop, [&] { return net::http_send(*http, stop); });
  if (!response) return std::unexpected(gateway_failure(url, response.error()));
  return std::move(*response);
}

Result<ChatResponse> GatewayProvider::chat(ChatRequest request, std::stop_token stop) const {
  auto response = post_gateway_request(client_, base_url_ + "/gateway/chat",
                                       gateway_request(request), retry_pause_, stop);
  if (!response) return std::unexpected(std::move(response.error()));
  // Decoded before the status is looked at, so a body that is not JSON fails here even when the
  // status is an error.
  auto body = net::decode_ordered_json_body(response->body);
  if (!body) return std::unexpected(exchange_error(body.error()));
  if (!response->is_success()) {
    if (body->is_object()) {
      // A string "error" member is the whole error text, without label or status; otherwise the
      // text reads like "gateway error 502: " and the compact body.
      if (const std::string* message = string_member(*body, "error")) return fail(*message);
    }
    return fail(status_error_text(kStatusLabel, response->status, json::dump_compact(*body)));
  }
  auto record = read_gateway_chat_response(*body);
  if (!record) return std::unexpected(std::move(record.error()));
  return ChatResponse{std::move(record->content),
                      std::move(record->tool_calls).value_or(std::vector<ToolCall>{}),
                      std::move(record->raw)};
}

Result<ChatResponse> GatewayProvider::chat_stream(ChatRequest request,
                                                  const DeltaCallback& on_delta,
                                                  std::stop_token stop) const {
  const ChatRequest kept = request;
  const std::string url = base_url_ + "/gateway/chat/stream";
  auto http =
      client_.post(url, json::dump_compact(gateway_chat_request_json(gateway_request(request))));
  if (!http) return std::unexpected(std::move(http.error()));
  auto fall_back = [&]() -> Result<ChatResponse> {
    auto whole = chat(kept, stop);
    // Without this a stop during the fall-back could surface as the fall-back's own error.
    if (!whole && stop.stop_requested()) return std::unexpected(cancelled_error(url));
    return whole;
  };
  for (int attempt = 0;; ++attempt) {
    // New for each attempt, so nothing half-read carries over. The resend inside send_with_retry
    // may share it, as that happens only for failures outside the body.
    GatewayStreamAssembly events;
    auto reply = send_with_retry(url, retry_pause_, stop, [&] {
      return send_for_stream(
          *http, stop, [&](std::string_view text) { return events.push(text, on_delta); },
          client_.max_stream_bytes());
    });
    if (!reply) {
      const net::HttpError& error = reply.error();
      if (error.kind == net::HttpErrorKind::Cancelled) return std::unexpected(error.to_error());
      if (error.during_body && !events.text().empty()) {
        // The fall-back's error is dropped: the answer was cut where the stream broke.
        auto whole = fall_back();
        if (whole || stop.stop_requested()) return whole;
        return std::unexpected(answer_cut_error(exchange_error(error)));
      }
      // Reached when no text has arrived. If each send fails to connect, two attempts of two sends
      // are followed by a chat of two more: six sends and three pauses before the error is
      // returned.
      if (attempt == 0) continue;
      auto whole = fall_back();
      if (whole || stop.stop_requested()) return whole;
      return std::unexpected(gateway_failure(url, error));
    }
    if (!reply->is_success()) {
      return fail(status_error_text(kStatusLabel, reply->status, reply->error_text));
    }
    if (auto& verdict = events.verdict()) return std::move(*verdict);
    // The body ended without "done" or "error": the gathered text becomes the answer, with no tool
    // calls and a null raw.
    if (!events.text().empty()) return ChatResponse{events.text(), {}, nullptr};
    // An empty stream is tried once more, then the whole answer is asked for.
    if (attempt == 0) continue;
    return fall_back();
  }
}

}  // namespace vy::llm
