// The providers' stream decode path (incremental UTF-8 decoding, event cutting, text and tool-call
// deltas, raw events kept) over a 32 MB recorded DeepSeek-style stream, fed in 16 KiB and in
// 7-byte chunks, against a bare line split of the same chunks (cut at LF into std::string lines).
// Goals: decode / line split <= 20 for the 16 KiB feed, and the 7-byte
// feed at most 3 times the 16 KiB one. Reading each event dominates both.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_smoke.h"
#include "core/llm/direct_stream.h"
#include "core/support/unicode.h"

namespace {

const std::size_t kStreamBytes = vy::bench::sized<std::size_t>(32u * 1024 * 1024, 64 * 1024);

std::string chunk_event(std::string_view delta) {
  return R"(data: {"id":"4f1c2a9e-7b3d","object":"chat.completion.chunk","created":1718000000,)"
         R"("model":"deepseek-reasoner","system_fingerprint":"fp_7e0991cad4","choices":[{"index":0,)"
         R"("delta":)" +
         std::string(delta) + R"(,"logprobs":null,"finish_reason":null}]})" + "\n\n";
}

// Text, reasoning and tool-call deltas in the proportions of a real answer, with Cyrillic and
// emoji, ending with the usage chunk and "[DONE]".
const std::string& recorded_stream() {
  static const std::string stream = [] {
    const std::vector<std::string> texts = {"Сначала", " прочитаю",   " файл",    " src/main.rs",
                                            ", затем", " 🚀 исправлю", " ошибку",  " in the",
                                            " parser", " — 👍",        "\\n",      " Let",
                                            " me",     " check",      " «тесты»", " 😀"};
    const std::vector<std::string> reasoning = {"Нужно",  " понять", " why",  " the",
                                                " build", " fails",  " 🤔", " сначала"};
    const std::vector<std::string> arguments = {"{\\\"pa", "th\\\":\\\"src/", "lib.rs\\\",",
                                                "\\\"line\\\":", "42}"};
    std::string out = ": keep-alive\n\n";
    out += chunk_event(R"({"role":"assistant","content":""})");
    std::size_t step = 0;
    std::uint64_t tool_index = 0;
    while (out.size() < kStreamBytes) {
      const std::size_t kind = step % 10;
      if (kind < 6) {
        out += chunk_event(R"({"content":")" + texts[step % texts.size()] + "\"}");
      } else if (kind < 9) {
        out +=
            chunk_event(R"({"reasoning_content":")" + reasoning[step % reasoning.size()] + "\"}");
      } else {
        const std::size_t piece = (step / 10) % (arguments.size() + 1);
        if (piece == 0) {
          ++tool_index;
          out += chunk_event(
              R"({"tool_calls":[{"index":)" + std::to_string(tool_index) + R"(,"id":"call_)" +
              std::to_string(tool_index) +
              R"(","type":"function","function":{"name":"read_file","arguments":""}}]})");
        } else {
          out += chunk_event(R"({"tool_calls":[{"index":)" + std::to_string(tool_index) +
                             R"(,"function":{"arguments":")" + arguments[piece - 1] + "\"}}]}");
        }
      }
      ++step;
    }
    out += R"(data: {"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":20}})"
           "\n\ndata: [DONE]\n\n";
    return out;
  }();
  return stream;
}

std::vector<std::string_view> chunks_of(std::size_t size) {
  const std::string& stream = recorded_stream();
  std::vector<std::string_view> chunks;
  chunks.reserve(stream.size() / size + 1);
  for (std::size_t at = 0; at < stream.size(); at += size) {
    chunks.push_back(std::string_view(stream).substr(at, size));
  }
  return chunks;
}

double g_decode_16k = 0;
double g_decode_7 = 0;
double g_split_16k = 0;

// The ratios compare the work of the two sides, so each run is timed by its thread's CPU clock
// (the kernel's page handling for the thread included): on a machine shared with builds the wall
// clock stretches a long run far more than a short one.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void record_min(double& slot, double value) {
  slot = slot == 0 ? value : std::min(slot, value);
}

// What a feed decoded, so the ratio is known to compare the same work: the answer text, the
// pieces handed out, the assembled calls and the number of raw events.
struct Decoded {
  std::string content;
  std::size_t piece_bytes = 0;
  std::string tool_calls;
  std::size_t events = 0;

  bool operator==(const Decoded&) const = default;
};

Decoded decoded_of(const vy::llm::ChatResponse& response, std::size_t piece_bytes) {
  Decoded out{response.content, piece_bytes, {}, response.raw.value().size()};
  for (const vy::ToolCall& call : response.tool_calls)
    out.tool_calls += call.name + call.args.dump();
  return out;
}

std::optional<Decoded> g_decoded_16k;
std::optional<Decoded> g_decoded_7;

void BM_Decode(benchmark::State& state) {
  const auto chunks = chunks_of(static_cast<std::size_t>(state.range(0)));
  std::size_t pieces = 0;
  const vy::llm::DeltaCallback on_delta = [&](std::string piece) { pieces += piece.size(); };
  for (auto _ : state) {
    const double start = thread_seconds();
    vy::Utf8ChunkDecoder decoder;
    vy::llm::OpenAiStreamAssembly assembly;
    for (std::string_view chunk : chunks) {
      const std::string_view text = decoder.push_view(chunk);
      if (!text.empty() && !assembly.push(text, on_delta)) break;
    }
    if (const std::string rest = decoder.finish(); !rest.empty()) assembly.push(rest, on_delta);
    vy::llm::ChatResponse response = assembly.finish();
    benchmark::DoNotOptimize(response);
    // Dropping the answer (its raw events) is the caller's business later, not decoding.
    record_min(state.range(0) == 7 ? g_decode_7 : g_decode_16k, thread_seconds() - start);
    if (response.tool_calls.empty() || response.content.empty()) state.SkipWithError("no answer");
    std::optional<Decoded>& decoded = state.range(0) == 7 ? g_decoded_7 : g_decoded_16k;
    if (!decoded) {
      state.PauseTiming();
      decoded = decoded_of(response, pieces);
      state.ResumeTiming();
    }
    pieces = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recorded_stream().size()));
}

void BM_LineSplit(benchmark::State& state) {
  const auto chunks = chunks_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const double start = thread_seconds();
    std::string partial;
    std::size_t lines = 0;
    for (std::string_view chunk : chunks) {
      std::size_t from = 0;
      for (std::size_t lf; (lf = chunk.find('\n', from)) != std::string_view::npos; from = lf + 1) {
        partial.append(chunk.substr(from, lf - from));
        std::string line = std::move(partial);
        partial.clear();
        benchmark::DoNotOptimize(line);
        ++lines;
      }
      partial.append(chunk.substr(from));
    }
    benchmark::DoNotOptimize(lines);
    if (state.range(0) != 7) record_min(g_split_16k, thread_seconds() - start);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recorded_stream().size()));
}

// Three rounds of two decoding runs per feed and a second of line splits, interleaved, the best
// run of each counting: load on a shared machine drifts, and runs far apart in time would measure
// the drift. The first run of a process also pays the first touch of the heap that keeps the raw
// events, which on a busy machine takes longer than the decoding itself and says nothing about it.
void register_rounds() {
  for (int round = 0; round < 3; ++round) {
    for (const std::int64_t chunk : {std::int64_t{16 * 1024}, std::int64_t{7}}) {
      benchmark::RegisterBenchmark("BM_Decode", BM_Decode)
          ->Arg(chunk)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Apply(vy::bench::iterations<2>);
    }
    benchmark::RegisterBenchmark("BM_LineSplit", BM_LineSplit)
        ->Arg(16 * 1024)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Apply(vy::bench::run_for<1>);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_rounds();
  std::printf("stream: %.1f MB\n", static_cast<double>(recorded_stream().size()) / 1e6);
  benchmark::RunSpecifiedBenchmarks();
  if (g_decode_16k > 0 && g_split_16k > 0) {
    const double ratio = g_decode_16k / g_split_16k;
    std::printf(
        "sse decode / line split: %.2f (%.1f / %.2f ms, 16 KiB chunks, best runs, CPU time; goal "
        "<= 20) %s\n",
        ratio, g_decode_16k * 1e3, g_split_16k * 1e3, ratio <= 20 ? "ok" : "MISSED");
  }
  if (g_decode_16k > 0 && g_decode_7 > 0) {
    const double ratio = g_decode_7 / g_decode_16k;
    const bool same = g_decoded_7 == g_decoded_16k;
    std::printf("sse decode 7-byte / 16 KiB chunks: %.2f (%.1f / %.1f ms; goal <= 3; %s) %s\n",
                ratio, g_decode_7 * 1e3, g_decode_16k * 1e3,
                same ? "same answer" : "the answers DIFFER", ratio <= 3 && same ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}
