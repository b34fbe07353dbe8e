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

#include "core/parsing/typescript.h"
#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

namespace fs = std::filesystem;

namespace {

struct SourceFile {
  std::string path;
  std::string text;
  bool typescript = false;
};

fs::path corpus_root() {
  if (const char* env = std::getenv("VY_INDEX_CORPUS")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "corpus" / "index_corpus";
}

const std::vector<SourceFile>& corpus() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> out;
    fs::path modules = corpus_root() / "npm" / "node_modules";
    std::error_code ec;
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator it(modules, ec), end; it != end && !ec;
         it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      std::string ext = it->path().extension().string();
      if (ext != ".js" && ext != ".mjs" && ext != ".cjs" && ext != ".ts") continue;
      if (it->file_size(ec) > 524288) continue;
      paths.push_back(it->path());
    }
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
  for (auto _ : state) {
    for (const SourceFile& file : files) {
      vy::ts::Parser parser;
      parser.set_language(file.typescript ? tree_sitter_typescript() : tree_sitter_javascript());
      vy::ts::Tree tree = parser.parse(file.text);
      benchmark::DoNotOptimize(tree.get());
      bytes += file.text.size();
    }
  }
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
  for (auto _ : state) {
    for (const SourceFile& file : files) {
      auto parsed = file.typescript ? vy::parse_typescript(file.text, file.path, false)
                                    : vy::parse_javascript(file.text, file.path);
      benchmark::DoNotOptimize(parsed);
      bytes += file.text.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_RawTreeSitterParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OurParse)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
