#pragma once
// The streamed call of the providers that talk to a model service directly (DeepSeek, Ollama in
// both modes): at most two stream attempts and one whole-answer fall-back.
//
// - Sending fails, or the status is outside 2xx: the call fails at once ("<label><status>: <body
//   text>"), with no second attempt and no fall-back.
// - The end marker arrives: the answer gathered so far.
// - An event cannot be read: the call fails at once with kUnreadable (after some text, as a cut
//   answer), with no fall-back.
// - The body ends before the end marker: read as a body cut with kClosedEarly (below).
// - Reading the body fails after some text: the fall-back's answer, or, when the fall-back fails
//   too, answer_cut_error with the read error (exchange_failure.h; the pieces handed out stay the
//   caller's). Before any
//   text: attempt 1 at once; in attempt 1 the fall-back's answer, or the stream's read error when
//   the fall-back fails.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/llm/chat_records.h"
#include "core/llm/llm_provider.h"
#include "core/llm/streaming.h"
#include "core/net/http_client.h"
#include "core/net/http_message.h"
#include "core/support/result.h"

namespace vy::llm {

// One attempt's reading of the decoded body text.
class StreamAssembly {
 public:
  virtual ~StreamAssembly() = default;
  // Takes the next decoded text, handing new answer pieces to `on_delta`; false once the end
  // marker was met or an event could not be read (nothing more is read).
  virtual bool push(std::string_view text, const DeltaCallback& on_delta) = 0;
  // The stream's end marker was read: a body that ends before it holds a cut answer.
  virtual bool ended() const = 0;
  // An event could not be read: the stream stopped there.
  virtual bool unreadable() const = 0;
  // The answer text gathered so far (every piece handed out, joined).
  virtual const std::string& content() const = 0;
  // The answer gathered so far; the assembly is spent afterwards.
  virtual ChatResponse finish() = 0;
};

// An OpenAI-compatible chat-completions stream: server-sent events ending with "[DONE]" (a
// choice's finish_reason also tells the answer is whole). Raw is the array of the event values
// received before the marker. The fields read while streaming come straight from each payload's
// bytes; a payload is parsed into a tree only when that reader declines it, and the raw array is
// built when it is first read.
class OpenAiStreamAssembly final : public StreamAssembly {
 public:
  bool push(std::string_view text, const DeltaCallback& on_delta) override;
  const std::string& content() const override { return content_; }
  bool ended() const override { return ended_; }
  bool unreadable() const override { return unreadable_; }
  ChatResponse finish() override;

 private:
  std::string buffer_;
  std::string content_;
  bool ended_ = false;
  bool unreadable_ = false;
  ToolCallDeltas entries_;
  // Reused for every event.
  OpenAiChunk chunk_;
  JsonTexts events_;
};

struct DirectStream {
  net::HttpRequest request;  // the streamed request
  std::string_view error_label;
  std::function<std::unique_ptr<StreamAssembly>()> new_assembly;
  // The whole-answer call with the caller's request.
  std::function<Result<ChatResponse>(std::stop_token)> fall_back;
  // The most of one attempt's body that is read.
  std::uint64_t max_body_bytes = net::kDefaultMaxBodyBytes;
};

Result<ChatResponse> run_direct_stream(const DirectStream& stream, const DeltaCallback& on_delta,
                                       std::stop_token stop);

}  // namespace vy::llm
