/*
 * Tests the path from the bytes of a server-sent event stream to a finished chat answer: splitting
 * into events, picking out text, merging pieces of tool calls, parsing their arguments and
 * assembling the whole. Callers pass one buffer through successive calls, and it carries an
 * unfinished event from chunk to chunk. Many tests therefore replay the same stream with different
 * cuts and demand the same result. The readers of parsed values, tested on their own first, later
 * supply the expected results for the byte reader and for the full assembly.
 */
#include "core/llm/streaming.h"

#include <gtest/gtest.h>

#include "core/llm/direct_stream.h"
#include "core/support/json.h"

namespace vy::llm {
namespace {

using nlohmann::ordered_json;

// An empty result means no events, because even the shortest JSON value writes at least one
// character.
std::string dump_all(const std::vector<ordered_json>& values) {
  std::string text;
  for (const auto& value : values) {
    if (!text.empty()) text += " ";
    text += json::dump_compact(value);
  }
  return text;
}

// An event ends at two adjacent line feeds, and its first data line gives the value: `data: 1`
// followed by `data: 2` yields 1. The prefix is case-sensitive and needs no space after the colon.
// A payload that is not JSON is dropped without a fault, except the exact marker [DONE], which
// comes out as a string.
TEST(DrainSseEvents, ChunkSequencesGiveTheirEventsAndRemainder) {
  const struct {
    std::vector<std::string> chunks;
    // Per call: the events it returned, written compactly and joined by spaces.
    std::vector<std::string> events;
    // What the buffer holds after the last chunk, which is the text behind the last complete
    // event. The row with CRLF line ends keeps all its bytes, since `\r\n\r\n` has no two line
    // feeds side by side.
    std::string remainder;
  } cases[] = {
      {{"data: {\"a\":1}\n\n"}, {R"({"a":1})"}, ""},
      {{"data: {\"a\"", ":1}\n\n"}, {"", R"({"a":1})"}, ""},
      {{"event: delta\ndata: 5\n\n"}, {"5"}, ""},
      {{"data: 1\ndata: 2\n\n"}, {"1"}, ""},
      {{"data: [DONE]\n\n"}, {R"("[DONE]")"}, ""},
      {{"data:\n\n", "data: not json\n\n"}, {"", ""}, ""},
      {{"data: 1\r\n\r\n"}, {""}, "data: 1\r\n\r\n"},
      {{"   data: 7   \n\n", "DATA: 7\n\n"}, {"7", ""}, ""},
      {{"data:x\n\n"}, {""}, ""},
      {{"data:\"x\"\n\n"}, {R"("x")"}, ""},
      {{": comment\nid: 3\nretry: 10\ndata: {\"b\":[1]}\n\n"}, {R"({"b":[1]})"}, ""},
      {{"data: 1\n\ndata: 2\n\ndata: 3"}, {"1 2"}, "data: 3"},
      {{"data: 1\n", "\n", "data: 2\n\n\n\ndata: 3\n\n"}, {"", "1", "2 3"}, ""},
      {{"data: [DONE] \n\n", "data: [done]\n\n"}, {R"("[DONE]")", ""}, ""},
      // A CR before the line feeds stays part of the line and is trimmed away.
      {{"data: 4\r\n\n"}, {"4"}, ""},
      {{"data: {\"k\":\"a\",\"k\":\"b\"}\n\n"}, {R"({"k":"b"})"}, ""},
  };
  for (const auto& c : cases) {
    // Fresh for each row but shared by the row's chunks, so an event begun in one chunk can end in
    // the next.
    std::string buffer;
    // The loop indexes events by chunk number, so a row with too few entries must stop the test
    // before it reads past the end.
    ASSERT_EQ(c.chunks.size(), c.events.size());
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      EXPECT_EQ(dump_all(drain_sse_events(buffer, c.chunks[i])), c.events[i])
          << "chunk " << i << " of " << testing::PrintToString(c.chunks);
    }
    EXPECT_EQ(buffer, c.remainder) << testing::PrintToString(c.chunks);
  }
}

TEST(DrainSseEvents, SameEventsWhateverTheCuts) {
  // Holds a two-byte and a four-byte UTF-8 character, so some cuts fall inside a character. It
  // also has an event with only a comment, the marker and an unfinished tail.
  const std::string stream =
      "event: x\ndata: {\"t\":\"\xD0\x9F\xF0\x9F\x98\x80\"}\n\n: c\n\ndata: [DONE]\n\ndata: 9";
  std::string whole_buffer;
  const std::string whole = dump_all(drain_sse_events(whole_buffer, stream));
  // Cuts at 0 and at the full size make one of the two chunks empty, which must change nothing.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    std::string buffer;
    auto first = drain_sse_events(buffer, std::string_view(stream).substr(0, cut));
    auto second = drain_sse_events(buffer, std::string_view(stream).substr(cut));
    // Joined in call order, so an event that moves from the first call to the second as the cut
    // moves still lands in the same place.
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(dump_all(first), whole) << cut;
    EXPECT_EQ(buffer, "data: 9") << cut;
  }
}

// Small chunks are looked at a word at a time for line feeds: every chunk size up to past the
// look's limit, at every alignment of the events, gives the payloads of the whole stream.
TEST(ForEachSsePayload, EveryChunkSizeGivesThePayloadsOfTheWholeStream) {
  const std::string stream =
      ": keep-alive\n\ndata: {\"a\":1}\n\ndata: 22\n\n\n\nevent: x\ndata: \"\xD0\x9F\"\n\n"
      "data: [DONE]\n\ndata: {\"long\":\"a payload longer than a small chunk\"}\n\ndata: 3\n\n"
      "data: 4\n\ndata: tail";
  // Cuts the stream into pieces of the given size and returns the payloads, with the leftover
  // buffer as the last element. One comparison thus covers both the events and the remainder.
  const auto payloads_of = [&](size_t size) {
    std::string buffer;
    std::vector<std::string> payloads;
    for (size_t at = 0; at < stream.size(); at += size) {
      for_each_sse_payload(buffer, std::string_view(stream).substr(at, size),
                           [&](std::string_view payload) {
                             // Copies the bytes, because a string_view does not own them and the
                             // list outlives the call.
                             payloads.emplace_back(payload);
                             return true;
                           });
    }
    payloads.push_back(buffer);
    return payloads;
  };
  const std::vector<std::string> whole = payloads_of(stream.size());
  // Seven payloads and the tail. The keep-alive comment and the empty event made by four line
  // feeds in a row add none. The marker counts as a payload here, and reading goes on after it.
  ASSERT_EQ(whole.size(), 8U);
  EXPECT_EQ(whole.back(), "data: tail");
  for (size_t size = 1; size <= 40; ++size) EXPECT_EQ(payloads_of(size), whole) << size;
}

TEST(ForEachSseEvent, ARefusedEventEndsTheReadingWhereverTheChunksAreCut) {
  const std::string stream = "data: 1\n\ndata: 2\n\ndata: 3\n\ndata: 4";
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    std::string buffer;
    std::string seen;
    // Records the value before judging it, so the refused 2 shows up in `seen`. Returning false is
    // what ends the reading.
    const auto sink = [&](ordered_json& value) {
      seen += json::dump_compact(value);
      return value != 2;
    };
    const bool first = for_each_sse_event(buffer, std::string_view(stream).substr(0, cut), sink);
    // The second half is handed over only if the first was not refused, as a caller is expected to
    // do once reading has ended.
    const bool second =
        first && for_each_sse_event(buffer, std::string_view(stream).substr(cut), sink);
    EXPECT_EQ(seen, "12") << cut;
    // Just one of the calls meets the 2: the first if the cut lies behind that event, otherwise
    // the second.
    EXPECT_FALSE(first && second) << cut;
    // A refusal also empties the buffer: neither the complete event 3 nor the unfinished 4 is left
    // to be read later.
    EXPECT_EQ(buffer, "") << cut;
  }
}

// An empty string is still content and differs from nullopt, which stands for a null, a number, a
// missing key or a wrong shape anywhere on the way. Later choices are ignored, so contents "a" and
// "b" give "a".
TEST(SseDeltaContent, ReadsOnlyAStringContentOfTheFirstChoice) {
  const struct {
    const char* event;
    std::optional<std::string> content;
  } cases[] = {
      {R"({"choices":[{"delta":{"content":"Hi"}}]})", "Hi"},
      {R"({"choices":[{"delta":{"content":""}}]})", ""},
      {R"({"choices":[{"delta":{"content":null}}]})", std::nullopt},
      {R"({"choices":[{"delta":{"content":5}}]})", std::nullopt},
      {R"({"choices":[{"delta":{}}]})", std::nullopt},
      {R"({"choices":[{"delta":"x"}]})", std::nullopt},
      {R"({"choices":[{}]})", std::nullopt},
      {R"({"choices":[]})", std::nullopt},
      {R"({"choices":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"("[DONE]")", std::nullopt},
      {R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", "a"},
      {R"({"choices":[{"delta":{"reasoning_content":"r"}}]})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sse_delta_content(ordered_json::parse(c.event)), c.content) << c.event;
  }
}

// Writes each finished call as its name, a space and its compact args, for example `read_file
// {"path":"a"}`, so expected results can be given as plain strings.
std::vector<std::string> finished(ToolCallDeltas entries) {
  std::vector<std::string> out;
  for (const ToolCall& call : finish_tool_call_deltas(std::move(entries))) {
    out.push_back(call.name + " " + json::dump_compact(call.args));
  }
  return out;
}

// Feeds the events to one map in order, as a stream would deliver them.
ToolCallDeltas merged(const std::vector<const char*>& events) {
  ToolCallDeltas entries;
  for (const char* event : events) merge_tool_call_deltas(entries, ordered_json::parse(event));
  return entries;
}

// Names join as "read_" + "file", and the argument text as `{"pa` + `th":"a"}`. Neither half of
// the arguments is valid JSON, so parsing has to wait until all the pieces are in.
TEST(ToolCallDeltas, PiecesOfOneIndexJoin) {
  auto entries = merged({
      R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c1","type":"function",)"
      R"("function":{"name":"read_","arguments":"{\"pa"}}]}}]})",
      R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"name":"file",)"
      R"("arguments":"th\":\"a\"}"}}]}}]})",
  });
  EXPECT_EQ(entries.size(), 1U);
  EXPECT_EQ(finished(std::move(entries)), std::vector<std::string>{R"(read_file {"path":"a"})"});
}

TEST(ToolCallDeltas, IndexCountsOnlyAsANonNegativeInteger) {
  // Without a usable index the entry is the map's size at that moment, even when that index
  // already exists.
  const struct {
    std::vector<const char*> events;
    // The keys in ascending order. With -1, 1.5 and "2" the map holds 0, 1 and 2 entries in turn,
    // which gives those keys. After two pieces for index 7 it holds one entry, so a piece without
    // an index lands at 1. Entries that are not objects, such as 5 and "x", take a key as well.
    std::vector<std::uint64_t> indices;
  } cases[] = {
      {{R"({"choices":[{"delta":{"tool_calls":[{"function":{"name":"a"}}]}}]})"}, {0}},
      {{R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"name":"a"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"function":{"name":"b"}}]}}]})"},
       {1}},
      {{R"({"choices":[{"delta":{"tool_calls":[{"index":-1},{"index":1.5},{"index":"2"}]}}]})"},
       {0, 1, 2}},
      {{R"({"choices":[{"delta":{"tool_calls":[{"index":7},{"index":7},{}]}}]})"}, {1, 7}},
      {{R"({"choices":[{"delta":{"tool_calls":[5,"x"]}}]})"}, {0, 1}},
      {{R"({"choices":[{"delta":{"tool_calls":[]}}]})",
        R"({"choices":[{"delta":{"tool_calls":{}}}]})", R"({"choices":[]})", R"("[DONE]")",
        R"({"choices":[{"delta":"s"}]})"},
       {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint64_t> indices;
    // The range-for keeps the temporary map returned by merged() alive until the loop ends.
    for (const auto& [index, entry] : merged(c.events)) indices.push_back(index);
    EXPECT_EQ(indices, c.indices) << testing::PrintToString(c.events);
  }
  auto two = merged({
      R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"name":"a"}}]}}]})",
      R"({"choices":[{"delta":{"tool_calls":[{"function":{"name":"b","arguments":"1"}}]}}]})",
  });
  // The second piece has no index and the map holds one entry, so it goes to key 1, where "a"
  // already is. The names join to "ab" instead of making a second call.
  EXPECT_EQ(two.at(1), (PartialToolCall{"ab", "1"}));
}

TEST(ToolCallDeltas, FinishTrimsDropsBlankNamesAndParsesArguments) {
  ToolCallDeltas entries;
  // Filled out of order on purpose: the finished calls must come in index order, 0, 3, 4, 5 and 6.
  entries[5] = {" late ", "[1, 2]"};
  entries[0] = {"x", ""};
  // A name of nothing but whitespace drops the call together with its arguments.
  entries[2] = {" \t ", "{}"};
  entries[3] = {"y", "not json"};
  entries[4] = {"z", " {\"b\":1,\"a\":2} "};
  entries[6] = {"w", "{} x"};
  // Empty or unparsable arguments become a JSON string with the same text, so `{} x` is not cut
  // down to its valid start. Whitespace around names and around valid arguments goes away, and the
  // keys b and a keep their order.
  EXPECT_EQ(finished(std::move(entries)),
            (std::vector<std::string>{R"(x "")", R"(y "not json")", R"(z {"b":1,"a":2})",
                                      "late [1,2]", R"(w "{} x")"}));
}

// Lines in the messages count from 1, and an error at the end of the text gives its length as the
// column: the unclosed object is 18 bytes long and fails at column 18. In `1 2` the value ends
// after the 1 and the stray 2 stands at column 3. A leading byte order mark is refused, not
// skipped.
TEST(ToolCallFromArgumentsText, ValueOrTheTextAsAStringWithTheReadersMessage) {
  const struct {
    std::string text;
    ordered_json args;
    // Absent when the text parsed. This tells the argument `"text"`, a valid JSON string, from a
    // text that became a string because it could not be read.
    std::optional<std::string> error;
  } cases[] = {
      {"{\"a\":1}", ordered_json::parse("{\"a\":1}"), std::nullopt},
      {"\t null \r\n", ordered_json(nullptr), std::nullopt},
      {"\"text\"", ordered_json("text"), std::nullopt},
      {"", ordered_json(""), "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", ordered_json("\xEF\xBB\xBF{}"), "expected value at line 1 column 1"},
      {"1 2", ordered_json("1 2"), "trailing characters at line 1 column 3"},
      {"{\"path\":\"src/a.rs\"", ordered_json("{\"path\":\"src/a.rs\""),
       "EOF while parsing an object at line 1 column 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ToolCall call = tool_call_from_arguments_text("read_file_excerpt", c.text);
    EXPECT_EQ(call.name, "read_file_excerpt");
    EXPECT_EQ(call.args, c.args);
    EXPECT_EQ(call.args_error, c.error);
  }
}

// Reading a chunk from its bytes must give what reading its parsed value gives, and must decline
// every payload that is not JSON (the caller then drops it) and every one it cannot read exactly.
TEST(OpenAiChunkText, ReadsWhatTheParsedValueReads) {
  // Valid JSON nested 70 arrays deep, to show that the byte reader declines deep nesting even
  // under a key it has no use for.
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  // Declining is no fault but a handover. The byte reader declines a repeated content or choices
  // key, yet reads a repeated id, which has no effect on the result. It also declines an index of
  // 1.0 or one too large for a signed 64-bit integer, while -2 and "3" are read and must then
  // match the parsed value.
  const struct {
    std::string payload;
    bool read_from_text;  // false: declined, for the full parser to read
  } cases[] = {
      {R"({"id":"x","choices":[{"index":0,"delta":{"content":"Hi"},"finish_reason":null}]})", true},
      {R"({"choices":[{"delta":{"content":"a\"b\\c\/d\n\t\u00e9\ud83d\ude00"}}]})", true},
      {"{\"choices\":[{\"delta\":{\"content\":\"Привет 🚀 «x»\"}}]}", true},
      {R"({"choices":[{"\u0064elta":{"cont\u0065nt":"escaped keys"}}]})", true},
      {R"( { "choices" : [ { "delta" : { "content" : "s" } } ] } )", true},
      {R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"c","function":)"
       R"({"arguments":"{\"pa","name":"read_file"}}]}}]})",
       true},
      {R"({"choices":[{"delta":{"tool_calls":[5,{"index":-2},{"index":-0,"function":{"name":"a"}},)"
       R"({"index":"3","function":"f"},{"index":null,"function":{"name":7,"arguments":"x"}}]}}]})",
       true},
      {R"({"choices":[{"delta":{"content":null,"tool_calls":{}}}]})", true},
      {R"({"choices":[{"delta":{"content":5}},{"delta":{"content":"second"}}]})", true},
      {R"({"choices":["x",{"delta":{"content":"second"}}]})", true},
      {R"({"choices":[{"delta":"text"}],"usage":{"prompt_tokens":10}})", true},
      {R"({"id":1,"id":2,"choices":[{"delta":{"content":"repeated elsewhere"}}]})", true},
      {R"("[DONE]")", true},
      {R"("[done]")", true},
      {"5", true},
      {R"({"choices":[],"usage":{"cost":1.5}})", false},
      {R"({"choices":[{"delta":{"tool_calls":[{"index":1.0}]}}]})", false},
      {R"({"choices":[{"delta":{"tool_calls":[{"index":12345678901234567890}]}}]})", false},
      {R"({"choices":[{"delta":{"content":"a","content":"b"}}]})", false},
      {R"({"choices":[{"delta":{"content":"a"}}],"choices":[]})", false},
      {R"({"x":)" + deep + R"(,"choices":[{"delta":{"content":"deep"}}]})", false},
      // Not JSON at all.
      {R"({"choices":[{"delta":{"content":"x"}}]} x)", false},
      {R"({"choices":[{"delta":{"content":"x"}}])", false},
      {R"({"choices":[{"delta":{"content":"x"}},]})", false},
      {"{\"id\":\"\xC3\x28\",\"choices\":[{\"delta\":{\"content\":\"x\"}}]}", false},
      {R"({"id":"\ud800","choices":[{"delta":{"content":"x"}}]})", false},
      {"{\"choices\":[{\"delta\":{\"content\":\"a\x01\"}}]}", false},
      {"\xEF\xBB\xBF{\"choices\":[]}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The full parser is the reference: a discarded value means that the payload is not JSON.
    const ordered_json value = parse_sse_payload(c.payload);
    // New for each row, so nothing read from an earlier payload can hide a field this one failed
    // to set.
    OpenAiChunk from_text;
    EXPECT_EQ(read_openai_chunk_text(c.payload, from_text), c.read_from_text) << c.payload;
    if (value.is_discarded()) {
      // Reading such a payload would let broken text into an answer that the parsed path drops.
      EXPECT_FALSE(c.read_from_text) << "not JSON, yet read: " << c.payload;
      continue;
    }
    // There is nothing to compare for valid JSON that the byte reader declined.
    if (!c.read_from_text) continue;
    OpenAiChunk from_value;
    read_openai_chunk_value(value, from_value);
    EXPECT_EQ(from_text, from_value) << c.payload;
  }
}

// The streamed answer, wherever the stream is cut, is what the parsed events give: the text
// pieces, the assembled calls and the raw array of the events before the marker.
TEST(OpenAiStreamAssembly, AnswersAsTheParsedEventsWhereverTheStreamIsCut) {
  // Mixes events the byte reader takes with ones it declines, so both ways must work together in
  // one answer. The repeated content key gives "b". The index 0.0 is not an integer and the map
  // holds one entry by then, so that piece starts a second call at key 1, and the next piece
  // completes the path of the first.
  const std::string stream =
      ": keep-alive\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"\xD0\x9F\xD1\x80\\u0438\"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"a\",\"content\":\"b\"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":"
      "{\"name\":\"read_file\",\"arguments\":\"{\\\"path\\\":\"}}]}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0.0,\"function\":"
      "{\"name\":\"x\",\"arguments\":\"1\"}}]}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":"
      "{\"arguments\":\"\\\"a.txt\\\"}\"}}]}}],\"usage\":{\"t\":2.5}}\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\" \xF0\x9F\x98\x80\"}}]}\n\n"
      "data: [DONE]\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"after the marker\"}}]}\n\n";
  std::string buffer;
  std::string content;
  ToolCallDeltas entries;
  ordered_json raw = ordered_json::array();
  // Builds the expected answer from parsed values. Stopping at the marker before push_back keeps
  // both the marker and the event after it out of the raw array.
  for_each_sse_event(buffer, stream, [&](ordered_json& value) {
    if (value == "[DONE]") return false;
    if (auto piece = sse_delta_content(value)) content += *piece;
    merge_tool_call_deltas(entries, value);
    raw.push_back(value);
    return true;
  });
  const std::vector<ToolCall> calls = finish_tool_call_deltas(entries);
  ASSERT_EQ(calls.size(), 2U);
  // The stream is pushed in three parts. When both cuts are equal the middle part is empty. The
  // steps of 5 and 23 keep the number of pairs small while the cuts still move through all the
  // events.
  for (size_t first = 0; first <= stream.size(); first += 5) {
    for (size_t second = first; second <= stream.size(); second += 23) {
      OpenAiStreamAssembly assembly;
      std::string pieces;
      const DeltaCallback on_delta = [&](std::string piece) { pieces += piece; };
      const std::string_view view(stream);
      // A push that returns false has ended the stream, so the rest is not offered. With a late
      // cut the marker is met in the first or second part.
      if (assembly.push(view.substr(0, first), on_delta) &&
          assembly.push(view.substr(first, second - first), on_delta)) {
        assembly.push(view.substr(second), on_delta);
      }
      const std::string cut = std::to_string(first) + "/" + std::to_string(second);
      EXPECT_TRUE(assembly.ended()) << cut;
      EXPECT_FALSE(assembly.unreadable()) << cut;
      ChatResponse answer = assembly.finish();
      // The pieces handed to the callback and the content in the finished answer must agree, so
      // nothing is delivered twice or held back.
      EXPECT_EQ(pieces, content) << cut;
      EXPECT_EQ(answer.content, content) << cut;
      EXPECT_EQ(answer.tool_calls, calls) << cut;
      // Raw comes from the parsed events and not from the bytes sent, so the event with two
      // content keys shows just the last one.
      EXPECT_EQ(json::dump_compact(answer.raw.value()), json::dump_compact(raw)) << cut;
    }
  }
}

// The answer is whole only once its end marker came: "[DONE]" or a choice's finish_reason. An
// event that cannot be read stops the stream there, told, never skipped.
TEST(OpenAiStreamAssembly, TellsAWholeAnswerFromACutOneAndStopsAtAnUnreadableEvent) {
  // One complete text event, put before each ending, so the rows differ in how the stream ends and
  // not in what was said.
  const std::string hello = "data: {\"choices\":[{\"delta\":{\"content\":\"Hello\"}}]}\n\n";
  struct Case {
    const char* name;
    std::string stream;
    // Set by the marker or by a finish_reason that is not null; a stream that merely runs out
    // leaves it false.
    bool ended;
    bool unreadable;
    std::string content;
    bool more = false;  // the assembly still reads (a finish reason may be followed by usage)
  };
  // The marker stops the reading, while a finish reason marks the answer as ended and lets reading
  // go on. In the last row a second Hello and a marker follow the broken event, yet the text stays
  // a single "Hello" and the answer does not count as ended.
  const std::vector<Case> cases = {
      {"the marker", hello + "data: [DONE]\n\n", true, false, "Hello"},
      {"a finish reason",
       hello + "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n", true, false,
       "Hello", true},
      {"a finish reason of null",
       hello + "data: {\"choices\":[{\"delta\":{},\"finish_reason\":null}]}\n\n", false, false,
       "Hello", true},
      {"no marker", hello, false, false, "Hello", true},
      {"an unreadable event", hello + "data: {\"choices\":[\n\n" + hello + "data: [DONE]\n\n",
       false, true, "Hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAiStreamAssembly assembly;
    std::string pieces;
    // The whole stream goes in as one push, so the result tells whether the assembly would take
    // more after the last event it handled.
    const bool more = assembly.push(c.stream, [&](std::string piece) { pieces += piece; });
    EXPECT_EQ(more, c.more);
    EXPECT_EQ(assembly.ended(), c.ended);
    EXPECT_EQ(assembly.unreadable(), c.unreadable);
    EXPECT_EQ(pieces, c.content);
    // finish() gives the text received so far even when the answer was cut or unreadable, so a
    // caller has to ask ended() and unreadable() to know whether it is whole.
    EXPECT_EQ(assembly.finish().content, c.content);
  }
}

}  // namespace
}  // namespace vy::llm
