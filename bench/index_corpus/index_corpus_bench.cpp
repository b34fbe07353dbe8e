// The workspace index build over real corpora (the npm packages and the machine's Python standard
// library that bench/index_corpus.corpus.sh prepares), measured against a bare tree-sitter parse of
// the same files with the same number of workers and against universal-ctags over the same list.
// Goals: our build at most 1.5x the raw parse, faster than ctags on 4 cores; re-indexing one saved
// file at most 2x parsing that file alone.
//
// Every measurement runs in a child process of its own, so wall time and peak RSS are its alone.
// The files are mirrored (hard links) into a tree whose ignored folder names ("dist", "build", …)
// are renamed, so that the index walk finds exactly the listed files.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_smoke.h"
#include "core/fs_context/path_filters.h"
#include "core/indexer/build.h"
#include "core/indexer/parse_file.h"
#include "core/indexer/watch.h"
#include "core/parsing/registry.h"
#include "core/runtime/runtime.h"
#include "core/support/file_text.h"
#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Corpus {
  std::string name;
  fs::path mirror;
  std::vector<fs::path> files;  // inside the mirror
  uint64_t bytes = 0;
};

struct Measure {
  double wall_ms = -1;
  long peak_rss_kb = 0;
  std::string note;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `body` in a child; the child writes its own figure (ms) and a note through a pipe.
template <class Body>
Measure in_child(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out = body();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Measure m;
  m.peak_rss_kb = usage.ru_maxrss;
  size_t space = text.find(' ');
  if (!text.empty()) m.wall_ms = std::atof(text.substr(0, space).c_str());
  if (space != std::string::npos) m.note = text.substr(space + 1);
  return m;
}

fs::path corpus_root() {
  if (const char* env = std::getenv("VY_INDEX_CORPUS")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "corpus" / "index_corpus";
}

std::string run_capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Mirrors the chosen files under `mirror`, renaming ignored folder names below it.
Corpus make_corpus(const std::string& name, const fs::path& source, const fs::path& mirror,
                   const std::vector<std::string>& extensions,
                   const std::vector<std::string>& skip_folders) {
  Corpus corpus{name, mirror, {}, 0};
  std::vector<fs::path> chosen;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           source, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink(ec)) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) {
      if (std::find(skip_folders.begin(), skip_folders.end(), it->path().filename()) !=
          skip_folders.end()) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
    if (it->file_size(ec) > vy::kMaxIndexedFileBytes) continue;
    chosen.push_back(it->path());
  }
  std::sort(chosen.begin(), chosen.end());
  fs::remove_all(mirror, ec);
  for (const fs::path& file : chosen) {
    fs::path rel;
    for (const auto& part : file.lexically_relative(source)) {
      rel /= vy::is_ignored_name(part.native()) ? part.native() + "_" : part.native();
    }
    fs::path target = mirror / rel;
    fs::create_directories(target.parent_path(), ec);
    fs::create_hard_link(file, target, ec);
    if (ec) fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
    if (ec) continue;
    corpus.bytes += fs::file_size(target, ec);
    corpus.files.push_back(target);
  }
  return corpus;
}

const TSLanguage* grammar_of(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext == ".ts") return tree_sitter_typescript();
  if (ext == ".tsx") return tree_sitter_tsx();
  if (ext == ".js" || ext == ".mjs" || ext == ".cjs" || ext == ".jsx")
    return tree_sitter_javascript();
  return nullptr;
}

Measure raw_tree_sitter(const Corpus& corpus, size_t workers) {
  return in_child([&] {
    std::atomic<size_t> next{0};
    std::atomic<size_t> nodes{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        vy::ts::Parser parser;
        for (size_t i = next++; i < corpus.files.size(); i = next++) {
          const TSLanguage* language = grammar_of(corpus.files[i]);
          auto text = vy::read_regular_file(corpus.files[i]);
          if (!language || !text) continue;
          parser.set_language(language);
          vy::ts::Tree tree = parser.parse(*text);
          benchmark::DoNotOptimize(tree);
          nodes += 1;
        }
      });
    }
    for (auto& t : threads) t.join();
    return std::to_string(ms_since(start)) + " parsed " + std::to_string(nodes.load());
  });
}

Measure our_parsers_only(const Corpus& corpus, size_t workers) {
  return in_child([&] {
    std::atomic<size_t> next{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        for (size_t i = next++; i < corpus.files.size(); i = next++) {
          auto outcome = vy::parse_file_task(corpus.mirror, corpus.files[i]);
          benchmark::DoNotOptimize(outcome);
        }
      });
    }
    for (auto& t : threads) t.join();
    return std::to_string(ms_since(start));
  });
}

// The build, then re-indexing one saved file against parsing it alone.
Measure our_build(const Corpus& corpus, const fs::path& probe, std::string* reindex_note) {
  Measure m = in_child([&] {
    vy::Runtime runtime;
    vy::GraphIndex index = vy::new_graph_index(corpus.mirror);
    auto start = Clock::now();
    vy::Status built = vy::build_index(runtime, index);
    double build_ms = ms_since(start);
    size_t nodes = index.graph->read()->node_count();
    std::string note = std::string(built ? "ok" : built.error().chain_text()) + ", " +
                       std::to_string(nodes) + " nodes";
    // What the watch loop does for one saved file (less the inotify hop and its 25 ms pause),
    // against our parser alone and the bare tree-sitter parse of the same text.
    auto text = vy::read_regular_file(probe);
    auto language = vy::detect_language(probe);
    double reindex_ms = 1e9, parse_ms = 1e9, raw_ms = 1e9;
    for (int round = 0; round < 7; ++round) {
      auto t0 = Clock::now();
      benchmark::DoNotOptimize(vy::reindex_changed_file(index, probe));
      reindex_ms = std::min(reindex_ms, ms_since(t0));
      if (language && text) {
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(vy::parse_with_language(*language, *text, "probe"));
        parse_ms = std::min(parse_ms, ms_since(t1));
      }
      if (const TSLanguage* grammar = grammar_of(probe); grammar && text) {
        vy::ts::Parser parser;
        parser.set_language(grammar);
        auto t2 = Clock::now();
        vy::ts::Tree tree = parser.parse(*text);
        benchmark::DoNotOptimize(tree);
        raw_ms = std::min(raw_ms, ms_since(t2));
      }
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s | re-index %s (%zu bytes): %.2f ms; our parse alone %.2f ms; raw tree-sitter "
                  "%.2f ms; ratio to our parse %.2f",
                  note.c_str(), probe.filename().c_str(), text ? text->size() : 0, reindex_ms,
                  parse_ms, raw_ms < 1e9 ? raw_ms : -1.0, reindex_ms / parse_ms);
    return std::to_string(build_ms) + " " + line;
  });
  size_t bar = m.note.find(" | ");
  if (bar != std::string::npos) {
    *reindex_note = m.note.substr(bar + 3);
    m.note.resize(bar);
  }
  return m;
}

Measure ctags(const Corpus& corpus) {
  fs::path list = corpus.mirror.string() + ".list";
  {
    std::ofstream out(list);
    for (const fs::path& file : corpus.files) out << file.string() << '\n';
  }
  if (run_capture("command -v ctags").empty()) return {-1, 0, "ctags not installed"};
  return in_child([&] {
    auto start = Clock::now();
    std::string command = "ctags -f /dev/null -L '" + list.string() + "' 2>/dev/null";
    int status = std::system(command.c_str());
    return std::to_string(ms_since(start)) + " exit " + std::to_string(status);
  });
}

// A mid-sized file of the corpus with a parser language: the file a user would save.
fs::path probe_file(const Corpus& corpus) {
  std::vector<std::pair<uintmax_t, fs::path>> sized;
  for (const fs::path& file : corpus.files) {
    if (vy::detect_language(file)) sized.emplace_back(fs::file_size(file), file);
  }
  if (sized.empty()) return {};
  std::sort(sized.begin(), sized.end());
  return sized[sized.size() * 3 / 4].second;
}

void report(const Corpus& corpus) {
  const size_t workers = vy::index_parallelism(std::thread::hardware_concurrency());
  std::printf("\n-- %s: %zu files, %.1f MB, %zu workers, %u logical processors\n",
              corpus.name.c_str(), corpus.files.size(), corpus.bytes / 1e6, workers,
              std::thread::hardware_concurrency());
  if (corpus.files.empty()) {
    std::printf("   (empty corpus: run bench/index_corpus.corpus.sh)\n");
    return;
  }
  // Warm the page cache so that no run pays for the first read.
  our_parsers_only(corpus, workers);
  std::string reindex;
  Measure build = our_build(corpus, probe_file(corpus), &reindex);
  Measure raw = raw_tree_sitter(corpus, workers);
  Measure parsers = our_parsers_only(corpus, workers);
  Measure tags = ctags(corpus);
  auto row = [](const char* what, const Measure& m) {
    if (m.wall_ms < 0) {
      std::printf("   %-34s n/a %s\n", what, m.note.c_str());
    } else {
      std::printf("   %-34s %9.1f ms  peak RSS %7.1f MB  %s\n", what, m.wall_ms,
                  m.peak_rss_kb / 1024.0, m.note.c_str());
    }
  };
  row("our build (build_index)", build);
  row("our parsers only (read+parse)", parsers);
  bool has_grammar = raw.note != "parsed 0";
  if (has_grammar) {
    row("raw tree-sitter parse", raw);
  } else {
    row("raw tree-sitter parse", Measure{-1, 0, "(no tree-sitter grammar for these files)"});
  }
  row("universal-ctags (1 process)", tags);
  if (has_grammar && raw.wall_ms > 0) {
    std::printf("   build / raw parse = %.2f (goal <= 1.5)\n", build.wall_ms / raw.wall_ms);
  }
  if (tags.wall_ms > 0) {
    std::printf("   build / ctags     = %.2f (goal < 1.0)\n", build.wall_ms / tags.wall_ms);
  }
  std::printf("   %s (goal <= 2.0)\n", reindex.c_str());
}

// The smoke run's corpus: a few small files written to a temporary folder.
fs::path smoke_corpus_root() {
  std::string pattern = (fs::temp_directory_path() / "vy-bench-index-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path package = fs::path(pattern) / "npm" / "node_modules" / "smoke";
  fs::create_directories(package);
  std::ofstream(package / "a.js")
      << "import { b } from './b';\nexport function a(x) { return b(x); }\n";
  std::ofstream(package / "b.ts") << "export function b(x: number): number { return x + 1; }\n";
  std::ofstream(package / "c.mjs") << "export const c = () => 3;\n";
  return pattern;
}

}  // namespace

int main() {
  if (vy::bench::smoke_run()) {
    const fs::path root = smoke_corpus_root();
    report(make_corpus("smoke corpus", root / "npm" / "node_modules", root / "mirror-npm",
                       {".js", ".mjs", ".ts"}, {}));
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
  }
  const fs::path root = corpus_root();
  const fs::path npm = root / "npm" / "node_modules";
  report(make_corpus("npm packages", npm, root / "mirror-npm", {".js", ".mjs", ".cjs", ".ts"}, {}));
  const std::string stdlib =
      run_capture("python3 -c \"import sysconfig; print(sysconfig.get_paths()['stdlib'])\"");
  if (!stdlib.empty()) {
    report(make_corpus("python standard library", stdlib, root / "mirror-python", {".py"},
                       {"site-packages", "dist-packages"}));
  }
  return 0;
}
