/*
 * Runs chats against an Ollama server in the mode fixed when the provider is built.
 * OpenAI-compatible calls are handed to openai_whole_chat and openai_stream_chat; native calls are
 * built, sent and read here. A native stream goes to run_direct_stream with two helpers: an
 * OllamaNativeStreamAssembly, which cuts the text into lines, passes pieces on and gathers the
 * answer, and chat_native as the fall-back. The chat calls are const and leave the provider's
 * members alone, so the state of a running stream lives in its assembly.
 */
#include "core/llm/ollama.h"

#include "core/llm/deepseek.h"
#include "core/llm/exchange_failure.h"
#include "core/llm/response_records.h"
#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::llm {
namespace {

using nlohmann::ordered_json;

// Ends with a blank because status_error_text appends the status number directly.
constexpr std::string_view kNativeLabel = "ollama(native) error ";
constexpr std::string_view kOpenAiLabel = "ollama(openai) error ";

// message.content of a native line, when it is a string.
const std::string* line_content(const ordered_json& line) {
  // The pointer returned refers into `line`, so it holds only until that value is changed, moved
  // or destroyed. A content of null or of another type gives nullptr, like a missing one.
  if (!line.is_object()) return nullptr;
  const auto message = line.find("message");
  if (message == line.end() || !message->is_object()) return nullptr;
  const auto content = message->find("content");
  if (content == message->end() || !content->is_string()) return nullptr;
  return &content->get_ref<const std::string&>();
}

// A "done" that is missing or not a boolean, such as the string "true", counts as not done; the
// type check also keeps get<bool> from throwing.
bool line_is_done(const ordered_json& line) {
  if (!line.is_object()) return false;
  const auto done = line.find("done");
  return done != line.end() && done->is_boolean() && done->get<bool>();
}

bool selects_openai_mode(std::string_view mode) {
  const std::string lowered = ascii_lowercase(mode);
  return lowered == "openai" || lowered == "openai_compat" || lowered == "openai-compat";
}

}  // namespace

ordered_json ollama_chat_request_json(const ChatRequest& request, bool stream) {
  ordered_json object = ordered_json::object();
  object["model"] = request.model;
  object["messages"] = chat_messages_json(request.messages);
  object["stream"] = stream;
  return object;
}

// Text may arrive cut anywhere: after `{"done":fal` nothing is parsed and the text waits in
// buffer_; once `se}` and an LF follow, the whole line is read. Returns false when reading should
// stop, after a "done" line or one that is not JSON, and true when more text is wanted.
bool OllamaNativeStreamAssembly::push(std::string_view text, const DeltaCallback& on_delta) {
  buffer_.append(text);
  size_t start = 0;
  bool more = true;
  while (more) {
    const size_t end = buffer_.find('\n', start);
    if (end == std::string::npos) break;
    const std::string_view line =
        trim_white_space(std::string_view(buffer_).substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    ordered_json value = ordered_json::parse(line, nullptr, /*allow_exceptions=*/false);
    // Reading stops at a line that is not JSON, and unreadable_ tells this apart from a stream
    // stopped by its "done" line.
    if (value.is_discarded()) {
      unreadable_ = true;
      more = false;
      break;
    }
    if (const std::string* piece = line_content(value); piece != nullptr && !piece->empty()) {
      on_delta(*piece);
      content_ += *piece;
    }
    // Tested after the content is taken, so a last line that carries both text and "done": true
    // still adds its piece.
    ended_ = line_is_done(value);
    more = !ended_;
    // The move comes last because `piece` points into `value` and line_is_done reads it.
    lines_.push_back(std::move(value));
  }
  // Erased only after the loop, since `start` and `line` refer to positions in buffer_. What stays
  // is the text behind the last line read, usually an unfinished line.
  buffer_.erase(0, start);
  return more;
}

// Moves the text and the lines out, so call it once, when content() is no longer needed.
ChatResponse OllamaNativeStreamAssembly::finish() {
  return ChatResponse{std::move(content_), {}, std::move(lines_)};
}

Result<OllamaProvider> OllamaProvider::create(std::string base_url,
                                              std::optional<std::string> api_key,
                                              bool openai_compat, HttpLimits limits) {
  std::optional<std::string> authorization;
  if (api_key) {
    const std::string_view key = trim_white_space(*api_key);
    // A blank key leaves `authorization` empty: no header is sent, and ProviderClient::post leaves
    // out its credential transport check.
    if (!key.empty()) authorization = "Bearer " + std::string(key);
  }
  const bool has_key = authorization.has_value();
  auto client = ProviderClient::create(std::move(authorization), has_key, limits);
  if (!client) return std::unexpected(std::move(client.error()));
  return OllamaProvider(without_trailing_slashes(std::move(base_url)), std::move(*client),
                        openai_compat);
}

Result<OllamaProvider> OllamaProvider::from_env(std::string_view locale, HttpLimits limits) {
  auto key = key_env_var(
      "OLLAMA_API_KEY", locale,
      {"set it to your Ollama API key, or to an empty value for a server that needs none, and "
       "start the program again: the variable is read when the program starts; Settings → "
       "Assistant tells the other ways to reach a model",
       "задайте в ней ваш ключ API Ollama или пустое значение для сервера без ключа и запустите "
       "программу заново: переменная читается при запуске программы; другие способы описаны в "
       "Настройки IDE → AI провайдеры"});
  if (!key) return std::unexpected(std::move(key.error()));
  // For these two variables a failed lookup is no error: an unset value and one that is not UTF-8
  // both give the default URL or the native mode.
  auto base_url = env_var("OLLAMA_BASE_URL");
  auto mode = env_var("OLLAMA_MODE");
  return create(base_url ? std::move(*base_url) : std::string(kOllamaDefaultBaseUrl),
                std::move(*key), mode && selects_openai_mode(*mode), limits);
}

Result<ChatResponse> OllamaProvider::chat(ChatRequest request, std::stop_token stop) const {
  if (openai_compat_) {
    return openai_whole_chat(client_, base_url_ + "/v1/chat/completions", request, kOpenAiLabel,
                             stop);
  }
  return chat_native(request, stop);
}

Result<ChatResponse> OllamaProvider::chat_stream(ChatRequest request, const DeltaCallback& on_delta,
                                                 std::stop_token stop) const {
  if (openai_compat_) {
    return openai_stream_chat(client_, base_url_ + "/v1/chat/completions", std::move(request),
                              kOpenAiLabel, on_delta, stop);
  }
  return stream_native(request, on_delta, stop);
}

Result<ChatResponse> OllamaProvider::chat_native(const ChatRequest& request,
                                                 std::stop_token stop) const {
  auto http = client_.post(base_url_ + "/api/chat",
                           json::dump_compact(ollama_chat_request_json(request, false)));
  if (!http) return std::unexpected(std::move(http.error()));
  // The body is parsed before the status is looked at, so an error status with a body that is not
  // JSON comes back as an exchange error, without the label and status text below.
  auto reply = send_for_json(*http, stop);
  if (!reply) return std::unexpected(exchange_error(reply.error()));
  if (!reply->is_success()) {
    return fail(status_error_text(kNativeLabel, reply->status, json::dump_compact(reply->body)));
  }
  // The record is read before reply->body is moved into the result as the raw value.
  auto record = read_ollama_chat_response(reply->body);
  if (!record) return std::unexpected(std::move(record.error()));
  return ChatResponse{std::move(record->message.content), {}, std::move(reply->body)};
}

Result<ChatResponse> OllamaProvider::stream_native(const ChatRequest& request,
                                                   const DeltaCallback& on_delta,
                                                   std::stop_token stop) const {
  auto http = client_.post(base_url_ + "/api/chat",
                           json::dump_compact(ollama_chat_request_json(request, true)));
  if (!http) return std::unexpected(std::move(http.error()));
  // The factory gives an empty assembly at each call, so no text carries over from one to the
  // next. The fall-back sends the same request with "stream" false; it holds `request` by
  // reference and must not be called once this method has returned.
  DirectStream stream{
      std::move(*http), kNativeLabel, [] { return std::make_unique<OllamaNativeStreamAssembly>(); },
      [&](std::stop_token fall_back_stop) { return chat_native(request, fall_back_stop); },
      client_.max_stream_bytes()};
  return run_direct_stream(stream, on_delta, stop);
}

}  // namespace vy::llm
