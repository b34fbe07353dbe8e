#pragma once
// JSON-RPC 2.0 messages in the Language Server Protocol's base framing: the four envelope records,
// the untagged union incoming bodies decode into, and the "Content-Length" frames both directions
// use. Payloads ("params", "result") stay JSON values here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/support/result.h"

namespace vy::lsp {

// Object members keep their insertion order: records are written member by member.
using Json = nlohmann::ordered_json;

struct JsonRpcErrorObject {
  std::int64_t code = 0;
  std::string message;
  std::optional<Json> data;
};

struct JsonRpcRequest {
  std::string jsonrpc = "2.0";
  std::int64_t id = 0;
  std::string method;
  std::optional<Json> params;
};

struct JsonRpcNotification {
  std::string jsonrpc = "2.0";
  std::string method;
  std::optional<Json> params;
};

struct JsonRpcResponse {
  std::string jsonrpc = "2.0";
  std::int64_t id = 0;
  std::optional<Json> result;
  std::optional<JsonRpcErrorObject> error;
};

// Tried in this order; the first case that decodes wins.
using JsonRpcMessage = std::variant<JsonRpcRequest, JsonRpcNotification, JsonRpcResponse>;

// Field order, absent optional members left out (a present JSON null result is written).
Json to_json(const JsonRpcErrorObject& error);
Json to_json(const JsonRpcRequest& request);
Json to_json(const JsonRpcNotification& notification);
Json to_json(const JsonRpcResponse& response);

// One decoding pass over a body: builds the value while it notes repeated members, spends a nesting
// budget of 128 (127 levels pass) and takes "id" only as a signed 64-bit integer.
Result<JsonRpcMessage> parse_jsonrpc_message(std::string_view body);

// Announced lengths above this end the stream's reader instead of being allocated.
inline constexpr std::size_t kMaxContentLength = std::size_t{64} << 20;

// Where frames are read from. read_some blocks until at least one byte is there; 0 means the end of
// the stream.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual Result<std::size_t> read_some(char* data, std::size_t size) = 0;
};

// Where frames are written to; write_all writes every byte or fails.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status write_all(const char* data, std::size_t size) = 0;
};

// Reads frames from a stream it is the only reader of, through a buffer of its own.
class FrameReader {
 public:
  explicit FrameReader(ByteSource& source, std::size_t buffer_size = 65536);

  // The next frame's body; nullopt at a clean end of the stream between frames. The failures are
  // "unexpected EOF while reading headers", "missing content-length", "invalid content-length" and
  // "failed to read body", each with its cause where one exists.
  Result<std::optional<std::string>> read_body();
  // read_body, then the body decoded; an undecodable body fails with "invalid jsonrpc body".
  Result<std::optional<JsonRpcMessage>> read_frame();

 private:
  // One header line without its line end; nullopt when the stream ended before any byte.
  Result<std::optional<std::string>> read_line();
  Result<bool> fill();

  ByteSource& source_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Writes frames through one 8192-byte buffer with one flush per frame, so a frame of up to 8192
// bytes leaves in one write.
class FrameWriter {
 public:
  explicit FrameWriter(ByteSink& sink);
  Status write_frame(const Json& value);

 private:
  Status write(std::string_view bytes);
  Status flush();

  ByteSink& sink_;
  std::string buffer_;
};

}  // namespace vy::lsp
