// The JavaScript and TypeScript parsers over the index corpus (the npm packages that
// bench/index_corpus.corpus.sh installs: every .js/.mjs/.cjs/.ts file of at most 512 KiB), against
// a bare tree-sitter parse of the same files on one thread. Goal: our parse at most 1.5x the raw
// parse, that is the query and the walkers cost at most half a parse. VY_INDEX_CORPUS overrides the
// corpus folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_smoke.h"
#include "core/parsing/typescript/parser.h"
#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

namespace fs = std::filesystem;

namespace {

// Stays 0 when its benchmark is filtered out or skipped, which main takes as a missing result.
double g_raw_ms = 0;  // per iteration over the whole corpus
double g_our_ms = 0;

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// One file held in memory, so that the timed loops touch no disk. The flag picks the grammar or
// parser; the path is passed only to our parser, since the raw parse needs just the text.
struct SourceFile {
  std::string path;
  std::string text;
  bool typescript = false;
};

fs::path corpus_root() {
  if (const char* env = std::getenv("VY_INDEX_CORPUS")) return env;
  // Two levels up from the executable: /b/bench/ts_parse_bench leads to /b/corpus/index_corpus.
  // The link is read so that the result does not depend on the working folder.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "corpus" / "index_corpus";
}

// The smoke run's input: one small file of each language.
std::vector<SourceFile> smoke_corpus() {
  return {
      {"smoke.js", "import { a } from './a';\nexport function f(x) { return a(x) + 1; }\n", false},
      {"smoke.ts",
       "export interface P { id: number }\nexport class C implements P { id = 1; m(): P { "
       "return this; } }\n",
       true}};
}

// Loaded once, on the first call, and then shared, so both benchmarks parse the same files in the
// same order. Each calls this before it starts its clock, which keeps the loading out of both
// figures.
const std::vector<SourceFile>& corpus() {
  static const std::vector<SourceFile> files = [] {
    if (vy::bench::smoke_run()) return smoke_corpus();
    std::vector<SourceFile> out;
    fs::path modules = corpus_root() / "npm" / "node_modules";
    std::error_code ec;
    std::vector<fs::path> paths;
    // With an error code the walk does not throw: a missing folder yields no files, and the
    // benchmarks then skip with a message. An error while advancing ends the walk with the files
    // found so far.
    for (fs::recursive_directory_iterator it(modules, ec), end; it != end && !ec;
         it.increment(ec)) {
      // is_regular_file follows links, so the second test is what keeps linked files out.
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      std::string ext = it->path().extension().string();
      // extension() returns only the part from the last dot, so "x.d.ts" counts as ".ts" while
      // ".tsx" and ".jsx" are left out.
      if (ext != ".js" && ext != ".mjs" && ext != ".cjs" && ext != ".ts") continue;
      // On failure file_size returns the largest possible value, so a file whose size cannot be
      // read is dropped here too.
      if (it->file_size(ec) > 524288) continue;
      paths.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives each run over the same corpus the same
    // sequence.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      out.push_back(
          {fs::relative(p, modules).generic_string(), buffer.str(), p.extension() == ".ts"});
    }
    return out;
  }();
  return files;
}

void BM_RawTreeSitterParse(benchmark::State& state) {
  const auto& files = corpus();
  if (files.empty()) {
    state.SkipWithError("no corpus (run bench/index_corpus.corpus.sh)");
    return;
  }
  size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const SourceFile& file : files) {
      // A new parser for each file, so its setup and the release of the tree are part of the raw
      // figure.
      vy::ts::Parser parser;
      parser.set_language(file.typescript ? tree_sitter_typescript() : tree_sitter_javascript());
      vy::ts::Tree tree = parser.parse(file.text);
      benchmark::DoNotOptimize(tree.get());
      bytes += file.text.size();
    }
  }
  // The clock spans all iterations, so three passes taking 900 ms in total give 300 ms per pass
  // over the corpus.
  g_raw_ms = elapsed_ms(start) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(files.size());
}

void BM_OurParse(benchmark::State& state) {
  const auto& files = corpus();
  if (files.empty()) {
    state.SkipWithError("no corpus (run bench/index_corpus.corpus.sh)");
    return;
  }
  size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const SourceFile& file : files) {
      // The result is destroyed inside the loop, so freeing it counts towards our time, as freeing
      // the tree does in the raw parse.
      auto parsed = file.typescript ? vy::typescript::parse_typescript(file.text, file.path, false)
                                    : vy::typescript::parse_javascript(file.text, file.path);
      benchmark::DoNotOptimize(parsed);
      bytes += file.text.size();
    }
  }
  g_our_ms = elapsed_ms(start) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_RawTreeSitterParse)->Unit(benchmark::kMillisecond)->Apply(vy::bench::iterations<3>);
BENCHMARK(BM_OurParse)->Unit(benchmark::kMillisecond)->Apply(vy::bench::iterations<3>);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_raw_ms > 0 && g_our_ms > 0) {
    const double ratio = g_our_ms / g_raw_ms;
    std::printf("our parse / raw tree-sitter parse: %.2f (goal <= 1.5) %s\n", ratio,
                ratio <= 1.5 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  // Fails when either side has no time, for example with an empty corpus or a filter that selects
  // one benchmark. A missed goal still exits with 0.
  return g_raw_ms > 0 && g_our_ms > 0 ? 0 : 1;
}
