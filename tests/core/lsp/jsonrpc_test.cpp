/*
 * Checks JSON-RPC message decoding and the Content-Length framing around it, using in-memory
 * sources and sinks instead of a process. A table of byte streams runs through FrameReader and
 * sorts each into a message, a clean end or a named failure. Further tests call
 * parse_jsonrpc_message directly to pin which record a body becomes, since the variants are tried
 * in order and a body refused by one may still fit the next. The writer tests compare exact bytes,
 * and the last feeds written output back through the reader.
 */
#include "core/lsp/jsonrpc.h"

#include <gtest/gtest.h>

#include "core/lsp/memory_source.h"

namespace vy::lsp {
namespace {

using testing::frame;
using testing::MemorySink;
using testing::MemorySource;

// A response of 38 bytes, which the framing table uses as its ordinary valid body.
const std::string kShutdownReply = R"({"jsonrpc":"2.0","id":1,"result":null})";

// One input stream with its expected result. The three outcomes share one string, so the test must
// check for empty and "none" before treating the text as an error message.
struct FramingCase {
  const char* name;
  std::string stream;
  // Empty: the frame reads and decodes; "none": a clean end; else the failure's outer text.
  std::string outcome;
};

std::vector<FramingCase> framing_cases() {
  const std::string body = kShutdownReply;
  // Taken from the body, so the valid rows stay right if the reply text changes; at present it is
  // "38", and the signed rows send "+38" and "-38".
  const std::string length = std::to_string(body.size());
  // The limit is inclusive: 67108864 bytes (64 x 1024 x 1024) is accepted as a length and fails
  // only because the body is short, while one more byte is refused at the header. An empty line
  // ends the headers, so a leading one leaves no length to use. A stream that stops before any
  // byte is a clean end, but one that stops after a header line is an error. Whitespace after the
  // JSON value is allowed; a comma is not.
  return {
      {"capitals", "CONTENT-LENGTH: " + length + "\r\n\r\n" + body, ""},
      {"no blank after colon", "content-length:" + length + "\r\n\r\n" + body, ""},
      {"blanks around value", "Content-Length:   " + length + "  \r\n\r\n" + body, ""},
      {"plus sign", "Content-Length: +" + length + "\r\n\r\n" + body, ""},
      {"minus sign", "Content-Length: -" + length + "\r\n\r\n" + body, "invalid content-length"},
      {"letter among digits", "Content-Length: 3x\r\n\r\n" + body, "invalid content-length"},
      {"nothing after colon", "Content-Length:\r\n\r\n" + body, "invalid content-length"},
      {"above machine word", "Content-Length: 99999999999999999999999\r\n\r\n",
       "invalid content-length"},
      {"64 MiB and one byte", "Content-Length: 67108865\r\n\r\n", "invalid content-length"},
      {"64 MiB is read", "Content-Length: 67108864\r\n\r\n{}", "failed to read body"},
      {"bare line feeds", "Content-Length: " + length + "\n\n" + body, ""},
      {"content type", "Content-Length: " + length + "\r\nContent-Type: x\r\n\r\n" + body, ""},
      {"line without colon", "garbage\r\nContent-Length: " + length + "\r\n\r\n" + body, ""},
      {"empty line first", "\r\nContent-Length: " + length + "\r\n\r\n" + body,
       "missing content-length"},
      {"clean end", "", "none"},
      {"end before empty line", "Content-Length: " + length + "\r\n",
       "unexpected EOF while reading headers"},
      {"end inside body", "Content-Length: " + length + "\r\n\r\n" + body.substr(0, 5),
       "failed to read body"},
      {"empty object body", frame("{}"), "invalid jsonrpc body"},
      {"empty body", frame(""), "invalid jsonrpc body"},
      {"null id response",
       frame(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"x"}})"),
       "invalid jsonrpc body"},
      {"line feed after value", frame(body + "\n"), ""},
      {"comma after value", frame(body + ","), "invalid jsonrpc body"},
  };
}

TEST(FrameReaderTest, FramingEdgeCasesInWholeAndByteSizedReads) {
  // Each row runs twice, the second time with one byte per read, so that header lines, the CR LF
  // pairs and the body are all split across reads. The outcome must not depend on how the bytes
  // arrive.
  for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{1}}) {
    for (const auto& c : framing_cases()) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      MemorySource source(c.stream, chunk);
      FrameReader reader(source, 16);
      auto got = reader.read_frame();
      if (c.outcome.empty()) {
        ASSERT_TRUE(got) << got.error().chain_text();
        // There are two layers to check: got says whether reading failed, and *got whether a
        // message came or the stream had ended.
        ASSERT_TRUE(*got);
        EXPECT_TRUE(std::holds_alternative<JsonRpcResponse>(**got));
      } else if (c.outcome == "none") {
        ASSERT_TRUE(got);
        EXPECT_FALSE(*got);
      } else {
        ASSERT_FALSE(got);
        // Compares only the outermost text; the causes below it are covered by
        // FailureCausesAreKept.
        EXPECT_EQ(got.error().message(), c.outcome) << got.error().chain_text();
      }
    }
  }
}

TEST(FrameReaderTest, FailureCausesAreKept) {
  // Ten bytes are promised and two are present, so the body read hits the end early.
  MemorySource early("Content-Length: 10\r\n\r\n{}");
  EXPECT_EQ(FrameReader(early).read_frame().error().chain_text(), "failed to read body: early eof");
  MemorySource minus("Content-Length: -1\r\n\r\n");
  EXPECT_EQ(FrameReader(minus).read_frame().error().chain_text(),
            "invalid content-length: invalid digit found in string");
  MemorySource huge("Content-Length: 67108865\r\n\r\n");
  EXPECT_EQ(FrameReader(huge).read_frame().error().chain_text(),
            "invalid content-length: content-length 67108865 exceeds the limit of 67108864 bytes");
}

TEST(FrameReaderTest, ReadsNothingBeyondTheFrame) {
  const std::string second = R"({"jsonrpc":"2.0","method":"exit"})";
  MemorySource source(frame(kShutdownReply) + frame(second));
  FrameReader reader(source);
  // Both frames sit back to back in one source. If the first call consumed bytes past its body and
  // lost them, the second would not find "exit". The third call then sees a clean end.
  ASSERT_TRUE(reader.read_frame().value());
  auto next = reader.read_frame();
  ASSERT_TRUE(next && *next);
  EXPECT_EQ(std::get<JsonRpcNotification>(**next).method, "exit");
  EXPECT_FALSE(reader.read_frame().value());
}

// Builds a message nested exactly this deep: 127 gives the object plus 126 arrays. levels must be
// at least 1, because 0 would turn levels - 1 into a huge unsigned count.
std::string nested(int levels) {
  // The message object is the first level; "params" holds the rest as arrays.
  std::string open = R"({"jsonrpc":"2.0","method":"m","params":)";
  std::string body = open + std::string(static_cast<std::size_t>(levels - 1), '[') +
                     std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
  return body;
}

TEST(ParseJsonRpcMessageTest, DecodesTheCasesInOrder) {
  auto request = parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":7,"method":"m","params":{"a":1}})");
  ASSERT_TRUE(request);
  const auto& r = std::get<JsonRpcRequest>(*request);
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.method, "m");
  EXPECT_EQ(r.params->dump(), R"({"a":1})");

  // A string id does not fit a request, so the body falls through to a notification, which ignores
  // the id. The caller gets no sign that an id was present.
  auto string_id = parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":"7","method":"m"})");
  ASSERT_TRUE(string_id);
  EXPECT_EQ(std::get<JsonRpcNotification>(*string_id).method, "m");

  // The version text is stored but not checked. A null result reads back as absent, so a decoded
  // response cannot tell "result":null from no result at all.
  auto other_version = parse_jsonrpc_message(R"({"jsonrpc":"1.0","id":3,"result":null})");
  ASSERT_TRUE(other_version);
  const auto& response = std::get<JsonRpcResponse>(*other_version);
  EXPECT_EQ(response.jsonrpc, "1.0");
  EXPECT_FALSE(response.result);
  EXPECT_FALSE(response.error);

  auto with_error = parse_jsonrpc_message(
      R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"no","data":[1]}})");
  ASSERT_TRUE(with_error);
  EXPECT_EQ(std::get<JsonRpcResponse>(*with_error).error->code, -32601);
  EXPECT_EQ(std::get<JsonRpcResponse>(*with_error).error->data->dump(), "[1]");
}

TEST(ParseJsonRpcMessageTest, IdIsOnlyASigned64BitInteger) {
  // 9223372036854775808 is one above the largest signed 64-bit value, and "1.0" and "1e2" are
  // refused for their form even though they are whole numbers. These bodies have no method, so
  // they cannot fall back to a notification and the parse fails.
  for (const char* id : {"1.0", "1e2", "9223372036854775808", "null", "\"1\""}) {
    SCOPED_TRACE(id);
    auto response =
        parse_jsonrpc_message(std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"result":1})");
    EXPECT_FALSE(response);
  }
  auto most = parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":-9223372036854775808,"result":1})");
  ASSERT_TRUE(most);
  EXPECT_EQ(std::get<JsonRpcResponse>(*most).id, INT64_MIN);
}

TEST(ParseJsonRpcMessageTest, RepeatedMembersFailTheRecordsThatKnowThem) {
  // "id" twice: no Request, but a Notification ignores "id".
  auto twice_id = parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":1,"id":2,"method":"m"})");
  ASSERT_TRUE(twice_id);
  EXPECT_TRUE(std::holds_alternative<JsonRpcNotification>(*twice_id));
  EXPECT_FALSE(parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":1,"result":1,"result":2})"));
  EXPECT_FALSE(parse_jsonrpc_message(
      R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"code":2,"message":"x"}})"));
  // Unknown members may repeat.
  EXPECT_TRUE(parse_jsonrpc_message(R"({"jsonrpc":"2.0","id":1,"x":1,"x":2,"result":1})"));
  auto none = parse_jsonrpc_message("{}");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "data did not match any variant of untagged enum JsonRpcMessage");
}

TEST(ParseJsonRpcMessageTest, NestingBudgetAccepts127Levels) {
  // The last accepted depth and the first refused one. Through the reader, the refusal appears as
  // the ordinary invalid body error.
  EXPECT_TRUE(parse_jsonrpc_message(nested(127)));
  auto deeper = parse_jsonrpc_message(nested(128));
  ASSERT_FALSE(deeper);
  MemorySource source(frame(nested(128)));
  EXPECT_EQ(FrameReader(source).read_frame().error().message(), "invalid jsonrpc body");
}

TEST(FrameWriterTest, ExactWrittenForms) {
  MemorySink sink;
  FrameWriter writer(sink);
  JsonRpcRequest shutdown;
  shutdown.id = 1;
  shutdown.method = "shutdown";
  ASSERT_TRUE(writer.write_frame(to_json(shutdown)));
  JsonRpcNotification exit;
  exit.method = "exit";
  ASSERT_TRUE(writer.write_frame(to_json(exit)));
  JsonRpcResponse error;
  error.id = 9;
  error.error = JsonRpcErrorObject{-32601, "unsupported", std::nullopt};
  ASSERT_TRUE(writer.write_frame(to_json(error)));
  JsonRpcResponse null_result;
  null_result.id = 2;
  // An optional that holds JSON null is still a result and is written as "result":null, whereas an
  // empty optional is left out. Leaving result unset here would send a reply with neither member.
  null_result.result = Json(nullptr);
  ASSERT_TRUE(writer.write_frame(to_json(null_result)));

  // Header and body have to leave together: four frames, four writes.
  ASSERT_EQ(sink.writes.size(), 4U);  // one write per small frame
  EXPECT_EQ(sink.writes[0], frame(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})"));
  EXPECT_EQ(sink.writes[1], frame(R"({"jsonrpc":"2.0","method":"exit"})"));
  EXPECT_EQ(sink.writes[2],
            frame(R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"unsupported"}})"));
  EXPECT_EQ(sink.writes[3], frame(R"({"jsonrpc":"2.0","id":2,"result":null})"));
}

TEST(FrameWriterTest, LengthCountsBytes) {
  MemorySink sink;
  FrameWriter writer(sink);
  JsonRpcNotification note;
  note.method = "é";  // two UTF-8 bytes, one character
  ASSERT_TRUE(writer.write_frame(to_json(note)));
  const std::string body = R"({"jsonrpc":"2.0","method":"é"})";
  // The expected length is 31, one more than the 30 bytes of the same body with a plain "e".
  // Counting characters would announce 30, and the reader would stop before the closing brace.
  EXPECT_EQ(sink.all(), "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(body.size(), std::string_view(R"({"jsonrpc":"2.0","method":"e"})").size() + 1);
}

TEST(FrameWriterTest, LargeFrameGoesOutWhole) {
  MemorySink sink;
  FrameWriter writer(sink);
  JsonRpcNotification note;
  note.method = "m";
  // Only the joined output is checked, not the number of writes, so the writer is free to split a
  // large frame. Reading it back proves that the announced length matches the body.
  note.params = Json(std::string(20000, 'x'));
  ASSERT_TRUE(writer.write_frame(to_json(note)));
  MemorySource source(sink.all());
  auto read = FrameReader(source).read_frame();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(std::get<JsonRpcNotification>(**read).params->get<std::string>().size(), 20000U);
}

}  // namespace
}  // namespace vy::lsp
