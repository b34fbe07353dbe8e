// The workspace index over real corpora (the npm packages and the machine's Python standard library
// that bench/index_corpus.corpus.sh prepares), against a bare tree-sitter parse of the same files
// with the same number of workers and against universal-ctags over the same list. Goals, printed
// as ratio lines:
//   build <= 1.5 x the raw parse, and faster than ctags, at 4 workers;
//   x4 the corpus (copies in sub-folders) <= 4.4 x the x1 time, each phase linear;
//   peak RSS <= 3 MB per MB of source;
//   re-indexing one saved file <= 2 x parsing that file (a TypeScript and a Python file);
//   500 files created at once settle within 2 x a build of those 500 files, equal to a fresh
//   build.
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
#include <mutex>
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
  std::vector<double> figures;  // what the child reported after its wall time
  std::string note;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ms(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// A measurement as a fresh process of this program runs it ("--child <mode> <mirror> <list> <probe>
// <workers>"), so that its wall time and peak RSS are its alone (a forked child would count the
// parent's pages too). The child prints "<figures…> | <note>", the first figure its wall time.
struct Job {
  std::string mode;
  fs::path mirror;
  fs::path list;  // one file of the corpus per line
  fs::path probe;
  size_t workers = 4;
};

Measure measure(const Job& job) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(stdout);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string workers = std::to_string(job.workers);
  const std::string probe = job.probe.empty() ? "-" : job.probe.string();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(self.c_str(), self.c_str(), "--child", job.mode.c_str(), job.mirror.c_str(),
            job.list.c_str(), probe.c_str(), workers.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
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
  size_t bar = text.find(" | ");
  std::string numbers = text.substr(0, bar);
  if (bar != std::string::npos) m.note = text.substr(bar + 3);
  char* at = numbers.data();
  char* end = nullptr;
  for (double value = std::strtod(at, &end); end != at; value = std::strtod(at, &end)) {
    m.figures.push_back(value);
    at = end;
  }
  if (!m.figures.empty()) m.wall_ms = m.figures.front();
  return m;
}

fs::path write_list(const fs::path& list, const std::vector<fs::path>& files) {
  std::ofstream out(list);
  for (const fs::path& file : files) out << file.string() << '\n';
  return list;
}

std::vector<fs::path> read_list(const fs::path& list) {
  std::vector<fs::path> files;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) files.emplace_back(line);
  return files;
}

std::string figures(std::initializer_list<double> values, const std::string& note = "") {
  std::string out;
  for (double value : values) out += std::to_string(value) + " ";
  return out + "| " + note;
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

std::vector<fs::path> choose_files(const fs::path& source,
                                   const std::vector<std::string>& extensions,
                                   const std::vector<std::string>& skip_folders) {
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
  return chosen;
}

// Mirrors the chosen files `copies` times under `mirror` (copy0/, copy1/, … when more than one),
// renaming ignored folder names below it.
Corpus make_corpus(const std::string& name, const fs::path& source,
                   const std::vector<fs::path>& chosen, const fs::path& mirror, int copies = 1) {
  Corpus corpus{name, mirror, {}, 0};
  std::error_code ec;
  fs::remove_all(mirror, ec);
  for (int copy = 0; copy < copies; ++copy) {
    fs::path base = copies == 1 ? mirror : mirror / ("copy" + std::to_string(copy));
    for (const fs::path& file : chosen) {
      fs::path rel;
      for (const auto& part : file.lexically_relative(source)) {
        rel /= vy::is_ignored_name(part.native()) ? part.native() + "_" : part.native();
      }
      fs::path target = base / rel;
      fs::create_directories(target.parent_path(), ec);
      fs::create_hard_link(file, target, ec);
      if (ec) fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
      if (ec) continue;
      corpus.bytes += fs::file_size(target, ec);
      corpus.files.push_back(target);
    }
  }
  return corpus;
}

void warm(const Corpus& corpus) {
  for (const fs::path& file : corpus.files) benchmark::DoNotOptimize(vy::read_regular_file(file));
}

const TSLanguage* grammar_of(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext == ".ts") return tree_sitter_typescript();
  if (ext == ".tsx") return tree_sitter_tsx();
  if (ext == ".js" || ext == ".mjs" || ext == ".cjs" || ext == ".jsx")
    return tree_sitter_javascript();
  return nullptr;
}

// Reading and parsing every file with a bare tree-sitter parser per thread: the floor.
std::string raw_tree_sitter(const Corpus& corpus, size_t workers) {
  {
    std::atomic<size_t> next{0};
    std::atomic<size_t> parsed{0};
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
          parsed += 1;
        }
      });
    }
    for (auto& t : threads) t.join();
    return figures({ms_since(start)}, "parsed " + std::to_string(parsed.load()));
  }
}

std::string our_parsers_only(const Corpus& corpus, size_t workers) {
  {
    std::atomic<size_t> next{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        for (size_t i = next++; i < corpus.files.size(); i = next++) {
          benchmark::DoNotOptimize(vy::parse_file_task(corpus.mirror, corpus.files[i]));
        }
      });
    }
    for (auto& t : threads) t.join();
    return figures({ms_since(start)});
  }
}

// The build; then, with `probe`, what the watch loop does for that one saved file (less the
// inotify hop and its 25 ms pause) against parsing its text alone. Figures: build, walk, parse and
// apply, link, re-index, parse.
std::string our_build(const Corpus& corpus, const fs::path& probe) {
  {
    vy::Runtime runtime;
    vy::GraphIndex index = vy::new_graph_index(corpus.mirror);
    vy::BuildPhaseTimes phases;
    auto start = Clock::now();
    vy::Status built = vy::build_index(runtime, index, {}, {}, {}, &phases);
    double build_ms = ms_since(start);
    size_t nodes = 0, edges = 0;
    {
      auto graph = index.graph->read();
      nodes = graph->node_count();
      edges = graph->edge_count();
    }
    double reindex_ms = -1, parse_ms = -1;
    auto text = vy::read_regular_file(probe);
    auto language = vy::detect_language(probe);
    if (!probe.empty() && text && language) {
      reindex_ms = parse_ms = 1e9;
      const std::string key = probe.lexically_relative(corpus.mirror).generic_string();
      for (int round = 0; round < 9; ++round) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(vy::apply_path_changes(runtime, index, {probe}));
        reindex_ms = std::min(reindex_ms, ms_since(t0));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(vy::parse_with_language(*language, *text, key));
        parse_ms = std::min(parse_ms, ms_since(t1));
      }
    }
    std::string note = std::string(built ? "ok" : built.error().chain_text()) + ", " +
                       std::to_string(nodes) + " nodes, " + std::to_string(edges) + " edges";
    return figures({build_ms, ms(phases.walk), ms(phases.parse_and_apply), ms(phases.link),
                    reindex_ms, parse_ms},
                   note);
  }
}

// ctags runs as a child of the measured process, which only waits: the peak RSS is ctags' own.
std::string ctags(const fs::path& list) {
  auto start = Clock::now();
  std::string command = "ctags -f /dev/null -L '" + list.string() + "' 2>/dev/null";
  int status = std::system(command.c_str());
  return figures({ms_since(start)}, "exit " + std::to_string(status));
}

// A mid-sized file of the corpus with the extension: the file a user would save.
fs::path probe_file(const Corpus& corpus, const std::string& extension) {
  std::vector<std::pair<uintmax_t, fs::path>> sized;
  for (const fs::path& file : corpus.files) {
    if (file.extension() == extension) sized.emplace_back(fs::file_size(file), file);
  }
  if (sized.empty()) return {};
  std::sort(sized.begin(), sized.end());
  return sized[sized.size() * 3 / 4].second;
}

void row(const char* what, const Measure& m, double source_mb) {
  if (m.wall_ms < 0) {
    std::printf("   %-32s n/a %s\n", what, m.note.c_str());
    return;
  }
  std::printf("   %-32s %9.1f ms  peak RSS %6.1f MB (%.2f MB/MB)  %s\n", what, m.wall_ms,
              m.peak_rss_kb / 1024.0, m.peak_rss_kb / 1024.0 / source_mb, m.note.c_str());
}

std::string load() {
  return run_capture("cut -d' ' -f1-3 /proc/loadavg");
}

Job job(const std::string& mode, const Corpus& corpus, const fs::path& probe = {}) {
  const size_t workers = vy::index_parallelism(std::thread::hardware_concurrency());
  return Job{mode, corpus.mirror, write_list(corpus.mirror.string() + ".list", corpus.files), probe,
             workers};
}

void report(const Corpus& corpus, const std::string& probe_extension) {
  const size_t workers = vy::index_parallelism(std::thread::hardware_concurrency());
  const double mb = corpus.bytes / 1e6;
  std::printf("\n-- %s: %zu files, %.1f MB, %zu workers, %u logical processors, load %s\n",
              corpus.name.c_str(), corpus.files.size(), mb, workers,
              std::thread::hardware_concurrency(), load().c_str());
  if (corpus.files.empty()) {
    std::printf("   (empty corpus: run bench/index_corpus.corpus.sh)\n");
    return;
  }
  warm(corpus);
  const fs::path probe = probe_file(corpus, probe_extension);
  Measure build = measure(job("build", corpus, probe));
  Measure raw = measure(job("raw", corpus));
  Measure parsers = measure(job("parsers", corpus));
  Measure tags = run_capture("command -v ctags").empty() ? Measure{-1, 0, {}, "not installed"}
                                                         : measure(job("ctags", corpus));
  row("our build (build_index)", build, mb);
  row("our parsers only (read+parse)", parsers, mb);
  const bool has_grammar = raw.note != "parsed 0";
  row("raw tree-sitter parse", has_grammar ? raw : Measure{-1, 0, {}, "(no grammar)"}, mb);
  row("universal-ctags (1 process)", tags, mb);
  if (build.figures.size() >= 6) {
    std::printf("   phases: walk %.1f ms, parse and apply %.1f ms, link %.1f ms\n",
                build.figures[1], build.figures[2], build.figures[3]);
  }
  if (has_grammar && raw.wall_ms > 0) {
    std::printf("   build / raw parse = %.2f (goal <= 1.5)\n", build.wall_ms / raw.wall_ms);
  }
  if (tags.wall_ms > 0) {
    std::printf("   build / ctags     = %.2f (goal < 1.0)\n", build.wall_ms / tags.wall_ms);
  }
  std::printf("   peak RSS / source = %.2f MB per MB (goal <= 3.0)\n",
              build.peak_rss_kb / 1024.0 / mb);
  if (build.figures.size() >= 6 && build.figures[4] >= 0) {
    std::printf("   re-index %s (%ju bytes) %.2f ms / its parse %.2f ms = %.2f (goal <= 2.0)\n",
                probe.filename().c_str(), static_cast<uintmax_t>(fs::file_size(probe)),
                build.figures[4], build.figures[5], build.figures[4] / build.figures[5]);
  }
}

void scaling(const std::string& name, const fs::path& source, const std::vector<fs::path>& chosen,
             const fs::path& root) {
  std::printf("\n-- %s: x1, x2, x4 (copies in sub-folders), load %s\n", name.c_str(),
              load().c_str());
  std::vector<Measure> runs;
  for (int copies : {1, 2, 4}) {
    Corpus corpus =
        make_corpus(name, source, chosen, root / ("mirror-x" + std::to_string(copies)), copies);
    warm(corpus);
    Measure m = measure(job("build", corpus));
    fs::remove_all(corpus.mirror);
    if (m.figures.size() < 4) m.figures.resize(4, -1);
    std::printf(
        "   x%d: %6zu files  build %8.1f ms  walk %7.1f  parse and apply %8.1f  link %7.1f"
        "  RSS %6.1f MB\n",
        copies, corpus.files.size(), m.wall_ms, m.figures[1], m.figures[2], m.figures[3],
        m.peak_rss_kb / 1024.0);
    runs.push_back(m);
  }
  const char* names[] = {"build", "walk", "parse and apply", "link"};
  for (size_t phase = 0; phase < 4; ++phase) {
    std::printf("   %-16s x2/x1 = %.2f  x4/x1 = %.2f%s\n", names[phase],
                runs[1].figures[phase] / runs[0].figures[phase],
                runs[2].figures[phase] / runs[0].figures[phase],
                phase == 0 ? " (goal x4/x1 <= 4.4)" : "");
  }
}

fs::path burst_target(const fs::path& mirror, const fs::path& file) {
  return mirror / "burst" / file.lexically_relative(mirror);
}

// In the child: builds the workspace, watches it, copies the listed files into burst/ at once and
// waits until the graph holds them all and no change came for a second. Figures: the time to the
// last change, the callbacks.
std::string watched_burst(const fs::path& mirror, const std::vector<fs::path>& picked) {
  vy::Runtime runtime;
  vy::GraphIndex index = vy::new_graph_index(mirror);
  if (!vy::build_index(runtime, index)) return figures({-1}, "build failed");
  std::mutex mutex;
  Clock::time_point last = Clock::now();
  size_t callbacks = 0;
  auto callback =
      std::make_shared<vy::GraphChangeCallback>([&](fs::path, vy::FileChangeKind, vy::GraphDelta) {
        std::lock_guard lock(mutex);
        last = Clock::now();
        ++callbacks;
      });
  auto watch = vy::start_workspace_watch(runtime, index, callback);
  if (!watch) return figures({-1}, watch.error().chain_text());
  std::vector<std::string> keys;
  for (const fs::path& file : picked) {
    keys.push_back(burst_target(index.root, file).lexically_relative(index.root).generic_string());
  }
  auto start = Clock::now();
  for (const fs::path& file : picked) {
    fs::path target = burst_target(mirror, file);
    fs::create_directories(target.parent_path());
    fs::copy_file(file, target);
  }
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    size_t present = 0;
    {
      auto graph = index.graph->read();
      for (const std::string& key : keys) present += graph->file_node(key).has_value();
    }
    std::lock_guard lock(mutex);
    if (present == keys.size() && Clock::now() - last > std::chrono::milliseconds(1000)) break;
  }
  double settle_ms;
  size_t calls;
  {
    std::lock_guard lock(mutex);
    settle_ms = std::chrono::duration<double, std::milli>(last - start).count();
    calls = callbacks;
  }
  vy::TaskHandle loop = watch->loop();
  watch->stop();
  loop.join();
  vy::GraphIndex fresh = vy::new_graph_index(mirror);
  (void)vy::build_index(runtime, fresh);
  auto counts = [](const vy::GraphIndex& i) {
    auto graph = i.graph->read();
    return std::pair{graph->node_count(), graph->edge_count()};
  };
  auto [nodes, edges] = counts(index);
  auto [fresh_nodes, fresh_edges] = counts(fresh);
  fs::remove_all(mirror / "burst");
  return figures({settle_ms, static_cast<double>(calls)},
                 std::to_string(calls) + " callbacks; " + std::to_string(nodes) + "/" +
                     std::to_string(edges) + " nodes/edges, fresh build " +
                     std::to_string(fresh_nodes) + "/" + std::to_string(fresh_edges) +
                     (nodes == fresh_nodes && edges == fresh_edges ? " (equal)" : " (DIFFERENT)"));
}

// 500 files created at once in a watched workspace: the time until the graph settles, against a
// build of those 500 files alone.
void burst(const Corpus& base, size_t count) {
  std::vector<fs::path> picked;
  const size_t step = std::max<size_t>(1, base.files.size() / count);
  for (size_t i = 0; i < base.files.size() && picked.size() < count; i += step) {
    picked.push_back(base.files[i]);
  }
  std::printf("\n-- burst: %zu files created at once in the watched %s workspace, load %s\n",
              picked.size(), base.name.c_str(), load().c_str());
  Measure watched = measure(
      Job{"burst", base.mirror, write_list(base.mirror.string() + ".burst.list", picked), {}, 4});
  Corpus alone{"burst files alone", base.mirror.parent_path() / "mirror-burst", {}, 0};
  fs::remove_all(alone.mirror);
  for (const fs::path& file : picked) {
    fs::path target = alone.mirror / file.lexically_relative(base.mirror);
    fs::create_directories(target.parent_path());
    fs::create_hard_link(file, target);
    alone.files.push_back(target);
  }
  Measure build = measure(job("build", alone));
  fs::remove_all(alone.mirror);
  std::printf("   settled after %.1f ms (%s)\n", watched.wall_ms, watched.note.c_str());
  std::printf("   build of those files alone %.1f ms\n", build.wall_ms);
  std::printf("   burst / build = %.2f (goal <= 2.0)\n", watched.wall_ms / build.wall_ms);
}

// The measurement of one child process.
int run_child(int argc, char** argv) {
  if (argc < 7) return 2;
  const std::string mode = argv[2];
  Corpus corpus{mode, argv[3], read_list(argv[4]), 0};
  const fs::path probe = std::string(argv[5]) == "-" ? fs::path() : fs::path(argv[5]);
  const size_t workers = std::strtoul(argv[6], nullptr, 10);
  std::string out;
  if (mode == "build") out = our_build(corpus, probe);
  if (mode == "raw") out = raw_tree_sitter(corpus, workers);
  if (mode == "parsers") out = our_parsers_only(corpus, workers);
  if (mode == "ctags") out = ctags(argv[4]);
  if (mode == "burst") out = watched_burst(corpus.mirror, corpus.files);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // Whatever the measurement started ends with the process.
  std::_Exit(0);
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

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return run_child(argc, argv);
  if (vy::bench::smoke_run()) {
    const fs::path root = smoke_corpus_root();
    const fs::path npm = root / "npm" / "node_modules";
    report(make_corpus("smoke corpus", npm, choose_files(npm, {".js", ".mjs", ".ts"}, {}),
                       root / "mirror-npm"),
           ".ts");
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
  }
  const fs::path root = corpus_root();
  const fs::path npm = root / "npm" / "node_modules";
  const std::vector<fs::path> npm_files = choose_files(npm, {".js", ".mjs", ".cjs", ".ts"}, {});
  Corpus npm_corpus = make_corpus("npm packages", npm, npm_files, root / "mirror-npm");
  report(npm_corpus, ".ts");
  const std::string stdlib =
      run_capture("python3 -c \"import sysconfig; print(sysconfig.get_paths()['stdlib'])\"");
  if (!stdlib.empty()) {
    std::vector<fs::path> py = choose_files(stdlib, {".py"}, {"site-packages", "dist-packages"});
    report(make_corpus("python standard library", stdlib, py, root / "mirror-python"), ".py");
  }
  if (!npm_files.empty()) {
    scaling("npm packages", npm, npm_files, root);
    burst(npm_corpus, 500);
  }
  return 0;
}
