/*
 * Turns byte streams into JSON-RPC messages and JSON values back into frames. On the way in,
 * header lines are cut out of a buffer, the announced number of body bytes is collected, and one
 * SAX pass builds the value while it marks repeated members; the decoder then tries request,
 * notification and response in turn. Header and body reading share the buffer window between
 * begin_ and end_, so whatever one call leaves there is where the next one starts. On the way out,
 * header and body go through one small buffer that is flushed at the end of each frame.
 */
#include "core/lsp/jsonrpc.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::lsp {

Json to_json(const JsonRpcErrorObject& error) {
  Json value = Json::object();
  value["code"] = error.code;
  value["message"] = error.message;
  // An error whose data is JSON null is written without the member, whereas a response whose
  // result is JSON null keeps it.
  if (error.data && !error.data->is_null()) value["data"] = *error.data;
  return value;
}

Json to_json(const JsonRpcRequest& request) {
  Json value = Json::object();
  value["jsonrpc"] = request.jsonrpc;
  value["id"] = request.id;
  value["method"] = request.method;
  if (request.params) value["params"] = *request.params;
  return value;
}

Json to_json(const JsonRpcNotification& notification) {
  Json value = Json::object();
  value["jsonrpc"] = notification.jsonrpc;
  value["method"] = notification.method;
  if (notification.params) value["params"] = *notification.params;
  return value;
}

Json to_json(const JsonRpcResponse& response) {
  Json value = Json::object();
  value["jsonrpc"] = response.jsonrpc;
  value["id"] = response.id;
  if (response.result) value["result"] = *response.result;
  if (response.error) value["error"] = to_json(*response.error);
  return value;
}

namespace {

constexpr int kNestingBudget = 128;
constexpr std::string_view kNoVariant =
    "data did not match any variant of untagged enum JsonRpcMessage";

// Members of the envelope records; a repeated one makes every record that knows it fail.
enum Member : unsigned {
  kJsonrpc = 1U << 0,
  kId = 1U << 1,
  kMethod = 1U << 2,
  kParams = 1U << 3,
  kResult = 1U << 4,
  kError = 1U << 5,
  kCode = 1U << 6,
  kMessage = 1U << 7,
  kData = 1U << 8,
};

unsigned envelope_member(std::string_view key) {
  if (key == "jsonrpc") return kJsonrpc;
  if (key == "id") return kId;
  if (key == "method") return kMethod;
  if (key == "params") return kParams;
  if (key == "result") return kResult;
  if (key == "error") return kError;
  // Unknown keys map to no bit, so or-ing the answer into `repeated` leaves it unchanged.
  return 0;
}

unsigned error_member(std::string_view key) {
  if (key == "code") return kCode;
  if (key == "message") return kMessage;
  if (key == "data") return kData;
  return 0;
}

// Builds the value like nlohmann's DOM parser, and notes which envelope members (of the message
// object and of its "error" object) occur twice. A repeated key keeps its first position with the
// last value.
class EnvelopeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;
  unsigned repeated = 0;
  bool too_deep = false;
  std::string syntax_error;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
  bool string(string_t& value) { return put(Json(std::move(value))); }
  bool binary(binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool key(string_t& key) {
    auto& members = stack_.back()->get_ref<Json::object_t&>();
    // The key gets a null placeholder at once, and put() or open() fills it through slot_. For a
    // key already present, emplace returns the existing entry, so the later value overwrites it in
    // place.
    auto [slot, inserted] = members.emplace(key, Json());
    const bool seen = !inserted;
    if (stack_.size() == 1) {
      top_key_ = key;
      if (seen) repeated |= envelope_member(key);
    } else if (stack_.size() == 2 && in_error_object_ && seen) {
      // Depth two inside "error" means a direct member of the error object. Keys nested deeper,
      // such as those inside its "data", may repeat without a mark.
      repeated |= error_member(key);
    }
    slot_ = &slot->second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // The text is kept because sax_parse itself reports just a bool; returning false ends the
    // parse.
    syntax_error = error.what();
    return false;
  }

 private:
  bool put(Json value) {
    // With no container open the body is a single scalar such as 5. It is stored as the root here
    // and rejected later for not being an object.
    if (stack_.empty()) {
      root = std::move(value);
      return true;
    }
    Json& container = *stack_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
    } else {
      *slot_ = std::move(value);
    }
    return true;
  }

  bool open(Json value) {
    // With 126 containers open the sum is 127 and one more is accepted; with 127 open it reaches
    // 128 and the parse stops. Returning false here does not go through parse_error, so the flag
    // is what tells the caller why.
    if (static_cast<int>(stack_.size()) + 1 >= kNestingBudget) {
      too_deep = true;
      return false;
    }
    Json* placed = nullptr;
    if (stack_.empty()) {
      root = std::move(value);
      placed = &root;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(value));
      placed = &stack_.back()->back();
    } else {
      *slot_ = std::move(value);
      placed = slot_;
    }
    // Checked before the push, so a depth of one means this container is a direct member of the
    // root. The flag stays set after the error object closes, but the next container opened at
    // that depth recomputes it before its keys are seen.
    if (stack_.size() == 1) in_error_object_ = top_key_ == "error" && placed->is_object();
    stack_.push_back(placed);
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  // The open containers, outermost first, as pointers into root. They stay valid because just the
  // innermost container grows; a parent gains members, and may move its children, after those
  // children were popped. The builder must not be copied or moved during a parse.
  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
  std::string top_key_;
  bool in_error_object_ = false;
};

const Json* member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool is_string_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string();
}

std::optional<std::int64_t> i64_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  // Tested first because is_number_integer is also true for unsigned values. 9223372036854775807
  // passes, while 9223372036854775808 counts as no id instead of wrapping to a negative one.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// Missing or null is absent.
std::optional<Json> take_optional(Json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  // Moves the value out and leaves the key behind with a null, so each member can be taken once.
  return std::move(*found);
}

std::optional<JsonRpcErrorObject> read_error_object(Json& value, unsigned repeated) {
  if (!value.is_object() || (repeated & (kCode | kMessage | kData)) != 0) return std::nullopt;
  auto code = i64_member(value, "code");
  if (!code || !is_string_member(value, "message")) return std::nullopt;
  JsonRpcErrorObject error;
  error.code = *code;
  error.message = std::move(value["message"].get_ref<std::string&>());
  error.data = take_optional(value, "data");
  return error;
}

}  // namespace

Result<JsonRpcMessage> parse_jsonrpc_message(std::string_view body) {
  EnvelopeBuilder builder;
  // The last argument makes the parse strict: anything but white space after the value is a syntax
  // error.
  const bool parsed = Json::sax_parse(body.begin(), body.end(), &builder,
                                      nlohmann::detail::input_format_t::json, true);
  if (!parsed) {
    if (builder.too_deep) return fail("recursion limit exceeded");
    return fail(builder.syntax_error.empty() ? std::string("invalid JSON") : builder.syntax_error);
  }
  Json& root = builder.root;
  const unsigned repeated = builder.repeated;
  if (!root.is_object() || !is_string_member(root, "jsonrpc")) return fail(std::string(kNoVariant));
  const auto id = i64_member(root, "id");
  const bool has_method = is_string_member(root, "method");

  // Members a record does not know are ignored, so a repeated "result" does not stop a request.
  if (has_method && id && (repeated & (kJsonrpc | kId | kMethod | kParams)) == 0) {
    JsonRpcRequest request;
    request.jsonrpc = std::move(root["jsonrpc"].get_ref<std::string&>());
    request.id = *id;
    request.method = std::move(root["method"].get_ref<std::string&>());
    request.params = take_optional(root, "params");
    return request;
  }
  // Also reached when a method comes with an unusable id: "id": "a" or a repeated "id" turns the
  // message into a notification, since that record does not know the member.
  if (has_method && (repeated & (kJsonrpc | kMethod | kParams)) == 0) {
    JsonRpcNotification notification;
    notification.jsonrpc = std::move(root["jsonrpc"].get_ref<std::string&>());
    notification.method = std::move(root["method"].get_ref<std::string&>());
    notification.params = take_optional(root, "params");
    return notification;
  }
  if (id && (repeated & (kJsonrpc | kId | kResult | kError)) == 0) {
    std::optional<JsonRpcErrorObject> error;
    if (auto error_value = take_optional(root, "error")) {
      error = read_error_object(*error_value, repeated);
      // A null error counts as absent, but a malformed one fails the whole message instead of
      // being dropped, so a failed call cannot pass for a successful one.
      if (!error) return fail(std::string(kNoVariant));
    }
    JsonRpcResponse response;
    response.jsonrpc = std::move(root["jsonrpc"].get_ref<std::string&>());
    response.id = *id;
    response.result = take_optional(root, "result");
    response.error = std::move(error);
    return response;
  }
  return fail(std::string(kNoVariant));
}

// ---- reading frames ----

FrameReader::FrameReader(ByteSource& source, std::size_t buffer_size) : source_(source) {
  // The minimum keeps a size of 0 from asking read_some for no bytes, whose answer of 0 would look
  // like the end of the stream.
  buffer_.resize(std::max<std::size_t>(buffer_size, 16));
}

Result<bool> FrameReader::fill() {
  // Resets the window before reading, which discards buffered bytes; call it only when begin_
  // equals end_. If the read fails, the window stays empty.
  begin_ = 0;
  end_ = 0;
  auto got = source_.read_some(buffer_.data(), buffer_.size());
  if (!got) return fail(got.error());
  end_ = *got;
  return *got > 0;
}

Result<std::optional<std::string>> FrameReader::read_line() {
  std::string line;
  bool any = false;
  for (;;) {
    if (begin_ == end_) {
      auto more = fill();
      if (!more) return fail(more.error());
      if (!*more) break;
    }
    const char* start = buffer_.data() + begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    // The line feed is consumed with the line: for "abc\r\n" the offset is 4 and five bytes are
    // taken. Without a feed the rest of the buffer is taken and the loop refills.
    const std::size_t take =
        feed == nullptr ? end_ - begin_ : static_cast<std::size_t>(feed - start) + 1;
    line.append(start, take);
    begin_ += take;
    any = true;
    if (feed != nullptr) break;
  }
  if (!any) return std::optional<std::string>();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!is_valid_utf8(line)) line = decode_utf8_lossy(line);
  return std::optional<std::string>(std::move(line));
}

namespace {

// An unsigned machine-word decimal: an optional "+", then digits only.
Result<std::size_t> parse_content_length(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  std::string_view digits = text;
  // from_chars does not accept a leading plus, so one is removed here; "++5" and "-5" then fail
  // the digit check.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return fail("invalid digit found in string");
  std::size_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
  }
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) return fail("number too large to fit in target type");
  if (ec != std::errc() || end != digits.data() + digits.size())
    return fail("invalid digit found in string");
  return value;
}

}  // namespace

Result<std::optional<std::string>> FrameReader::read_body() {
  std::optional<std::string> content_length;
  bool any_header = false;
  for (;;) {
    auto line = read_line();
    if (!line) return fail(line.error());
    if (!*line) {
      // Lines without a colon do not count as headers, so a stream that ends after nothing but
      // such lines still ends cleanly.
      if (!any_header) return std::optional<std::string>();
      return fail("unexpected EOF while reading headers");
    }
    if ((*line)->empty()) break;
    const std::string& text = **line;
    const auto colon = text.find(':');
    if (colon == std::string::npos) continue;
    any_header = true;
    const std::string_view name = trim_white_space(std::string_view(text).substr(0, colon));
    // The name matches in any letter case and a repeated header replaces the earlier value. The
    // value is copied because the line it points into dies with this iteration.
    if (ascii_lowercase(name) == "content-length")
      content_length = std::string(trim_white_space(std::string_view(text).substr(colon + 1)));
  }
  if (!content_length) return fail("missing content-length");
  auto length = parse_content_length(*content_length);
  if (!length) return fail(Error("invalid content-length", length.error()));
  // Compared before the body is allocated; a length equal to the limit still passes.
  if (*length > kMaxContentLength) {
    return fail(Error("invalid content-length",
                      Error("content-length " + std::to_string(*length) + " exceeds the limit of " +
                            std::to_string(kMaxContentLength) + " bytes")));
  }
  std::string body(*length, '\0');
  // Header reading may have buffered part of the body. With 30 bytes buffered and a length of 100,
  // 30 are copied and 70 come straight from the source; with more than 100 buffered, the surplus
  // stays for the next frame.
  std::size_t filled = std::min(*length, end_ - begin_);
  std::memcpy(body.data(), buffer_.data() + begin_, filled);
  begin_ += filled;
  while (filled < body.size()) {
    auto got = source_.read_some(body.data() + filled, body.size() - filled);
    if (!got) return fail(Error("failed to read body", got.error()));
    if (*got == 0) return fail(Error("failed to read body", Error("early eof")));
    filled += *got;
  }
  return std::optional<std::string>(std::move(body));
}

Result<std::optional<JsonRpcMessage>> FrameReader::read_frame() {
  auto body = read_body();
  if (!body) return fail(body.error());
  if (!*body) return std::optional<JsonRpcMessage>();
  // The body is already consumed here, so after a decoding failure the next call starts at the
  // following frame.
  auto message = parse_jsonrpc_message(**body);
  if (!message) return fail(Error("invalid jsonrpc body", message.error()));
  return std::optional<JsonRpcMessage>(std::move(*message));
}

// ---- writing frames ----

namespace {
constexpr std::size_t kWriteBuffer = 8192;
}

FrameWriter::FrameWriter(ByteSink& sink) : sink_(sink) {
  buffer_.reserve(kWriteBuffer);
}

Status FrameWriter::write(std::string_view bytes) {
  // Buffered bytes leave first to keep the order. A 24-byte header and a body of 8168 bytes fill
  // the buffer exactly and go out together; with 8180 bytes the header is written on its own.
  if (buffer_.size() + bytes.size() > kWriteBuffer) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  // The buffer is empty at this point, since anything in it plus this many bytes would have
  // exceeded the limit above. Writing directly therefore cannot overtake earlier bytes.
  if (bytes.size() >= kWriteBuffer) return sink_.write_all(bytes.data(), bytes.size());
  buffer_.append(bytes);
  return ok();
}

Status FrameWriter::flush() {
  if (buffer_.empty()) return ok();
  auto written = sink_.write_all(buffer_.data(), buffer_.size());
  // Cleared even when the write failed, so a later frame does not send the same bytes again.
  buffer_.clear();
  return written;
}

Status FrameWriter::write_frame(const Json& value) {
  std::string body;
  body.reserve(128);
  body = json::dump_compact(value);
  // The body is serialised before the header because the length is its size in bytes, not in
  // characters.
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (auto status = write(header); !status) return status;
  if (auto status = write(body); !status) return status;
  return flush();
}

}  // namespace vy::lsp
