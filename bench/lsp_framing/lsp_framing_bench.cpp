// Reading frames shaped like real language-server traffic (short replies, 2 KB hovers, a 200 KB
// publishDiagnostics) with read_frame (buffered header reading, body read, one-pass decoding)
// against copying the same bodies out of the stream and parsing them with nlohmann::json::parse.
// Both run in the same benchmark, so the ratio comes from one run. Goal: ratio <= 1.5.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_smoke.h"
#include "core/lsp/jsonrpc.h"

namespace {

using Clock = std::chrono::steady_clock;
using vy::lsp::Json;

// Serves an in-memory stream through the ByteSource interface, so that read_frame is timed without
// a real pipe or process. Once the cursor reaches the end, reads give 0 bytes.
class MemorySource final : public vy::lsp::ByteSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  vy::Result<std::size_t> read_some(char* data, std::size_t size) override {
    // A pipe hands out at most 64 KiB per read.
    const std::size_t take = std::min({size, std::size_t{65536}, bytes_.size() - at_});
    std::memcpy(data, bytes_.data() + at_, take);
    // With the 64 KiB cap, a 200 KB body takes at least four reads, so the reader has to join
    // pieces.
    at_ += take;
    return take;
  }

 private:
  // Held by reference, not copied: the string must outlive the source.
  const std::string& bytes_;
  std::size_t at_ = 0;
};

std::string frame(const std::string& body) {
  // The length counts bytes, not characters, so é adds two. The null reply with id 1 is 38 bytes
  // and gets "Content-Length: 38".
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string short_replies() {
  std::string stream;
  for (int id = 1; id <= vy::bench::sized(2000, 20); ++id) {
    stream += frame(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":null})");
    stream += frame(
        R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
        R"(,"result":{"uri":"file:///srv/app/src/a.ts","range":{"start":{"line":1,"character":2},"end":{"line":1,"character":7}}}})");
  }
  return stream;
}

std::string hovers() {
  // Whole sentences are appended until 2048 bytes are reached, so the value may run slightly over
  // but no multi-byte character is cut. Its quotes and line breaks become escapes in dump(), which
  // both sides must decode.
  std::string value = "\n```typescript\nfunction greet(name: string): string\n```\n";
  while (value.size() < 2048) value += "Greets someone by name, with a \"quoted\" word and é ü ✓. ";
  Json body = {{"jsonrpc", "2.0"},
               {"id", 7},
               {"result", {{"contents", {{"kind", "markdown"}, {"value", value}}}}}};
  std::string stream;
  for (int i = 0; i < vy::bench::sized(500, 5); ++i) stream += frame(body.dump());
  return stream;
}

std::string diagnostics() {
  Json list = Json::array();
  const std::size_t body_bytes = vy::bench::sized<std::size_t>(200 * 1024, 4 * 1024);
  // The size is measured on the serialized list alone, so the finished body is a little larger
  // than the target.
  for (int i = 0; list.dump().size() < body_bytes; ++i) {
    list.push_back(
        {{"range",
          {{"start", {{"line", i}, {"character", 4}}}, {"end", {{"line", i}, {"character", 12}}}}},
         {"severity", 1 + i % 3},
         {"code", 2322},
         {"source", "ts"},
         {"message", "Type 'string' is not assignable to type 'number'."}});
  }
  Json body = {{"jsonrpc", "2.0"},
               {"method", "textDocument/publishDiagnostics"},
               {"params", {{"uri", "file:///srv/app/src/b.ts"}, {"diagnostics", list}}}};
  std::string stream;
  for (int i = 0; i < vy::bench::sized(10, 1); ++i) stream += frame(body.dump());
  return stream;
}

struct Outcome {
  double ours_ms = 0;
  double baseline_ms = 0;
  double megabytes = 0;
};
// Filled by compare and printed by main after the runs. A benchmark called again under the same
// name replaces its earlier entry.
std::map<std::string, Outcome> outcomes;

void compare(benchmark::State& state, const std::string& name, const std::string& stream) {
  double ours = 0;
  double baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      // A new source and reader in each iteration start again at the first byte with nothing
      // buffered; their construction is part of the measured time.
      MemorySource source(stream);
      vy::lsp::FrameReader reader(source);
      std::size_t frames = 0;
      for (;;) {
        auto message = reader.read_frame();
        // A failed result and an empty one both end the loop.
        if (!message || !*message) break;
        ++frames;
        benchmark::DoNotOptimize(*message);
      }
      benchmark::DoNotOptimize(frames);
    }
    auto middle = Clock::now();
    {
      // The bodies copied out of the stream and parsed, nothing else.
      std::size_t at = 0;
      // Walks the stream by offsets, relying on Content-Length being the sole header. For a first
      // frame of 38 bytes the colon is at 14, stoul skips the space and stops at the carriage
      // return, the body starts at 22 and the next frame at 60.
      while (at < stream.size()) {
        const std::size_t colon = stream.find(':', at);
        const std::size_t length = std::stoul(stream.substr(colon + 1, 20));
        const std::size_t body = stream.find("\r\n\r\n", colon) + 4;
        std::string copy(stream, body, length);
        auto value = nlohmann::json::parse(copy);
        benchmark::DoNotOptimize(value);
        at = body + length;
      }
    }
    auto end = Clock::now();
    ours += std::chrono::duration<double, std::milli>(middle - start).count();
    baseline += std::chrono::duration<double, std::milli>(end - middle).count();
  }
  const double n = static_cast<double>(state.iterations());
  const double megabytes = static_cast<double>(stream.size()) / 1e6;
  state.counters["ours_ms"] = ours / n;
  state.counters["baseline_ms"] = baseline / n;
  // Both sums cover the same iterations, so their quotient equals the ratio of the means.
  state.counters["ratio"] = ours / baseline;
  outcomes[name] = Outcome{ours / n, baseline / n, megabytes};
}

void BM_ShortReplies(benchmark::State& state) {
  // Built on the first call, before compare starts timing, and kept for later calls by the
  // framework.
  static const std::string stream = short_replies();
  compare(state, "short replies", stream);
}
void BM_Hovers2K(benchmark::State& state) {
  static const std::string stream = hovers();
  compare(state, "2 KB hovers", stream);
}
void BM_Diagnostics200K(benchmark::State& state) {
  static const std::string stream = diagnostics();
  compare(state, "200 KB publishDiagnostics", stream);
}

BENCHMARK(BM_ShortReplies)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<1>);
BENCHMARK(BM_Hovers2K)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<1>);
BENCHMARK(BM_Diagnostics200K)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<1>);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Benchmarks that did not run have no entry and print no line. Megabytes are divided by seconds:
  // 1 MB in 4 ms gives 250 MB/s. A missed goal does not change the exit code.
  for (const auto& [name, o] : outcomes) {
    std::printf(
        "ratio %s: %.2fx (read_frame %.1f MB/s, copy + nlohmann::json::parse %.1f MB/s; goal <= "
        "1.5x)\n",
        name.c_str(), o.ours_ms / o.baseline_ms, o.megabytes / (o.ours_ms / 1000.0),
        o.megabytes / (o.baseline_ms / 1000.0));
  }
  return 0;
}
