// The workspace index over real corpora (the npm packages and the machine's Python standard library
// that bench/index_corpus.corpus.sh prepares), against a bare tree-sitter parse of the same files
// with the same number of workers and against universal-ctags over the same list. Goals, printed
// as ratio lines:
//   build <= 1.3 x the raw parse, and < 0.8 x ctags, at 4 workers (three rounds, each measuring
//   the three back to back, with the CPU time of each beside its wall time);
//   x4 the corpus (copies in sub-folders) <= 4.4 x the x1 time, each phase linear;
//   peak RSS <= 2.5 MB per MB of source;
//   re-indexing one saved file, for an edit inside a function and for an added declaration,
//   <= 2 x reading and parsing the saved file for TypeScript, <= 1.5 x for Python (medians);
//   500 files created at once settle within 2 x a build of those 500 files, equal to a fresh
//   build.
//
// Every measurement runs in a child process of its own, so wall time and peak RSS are its alone.
// The files are mirrored (hard links) into a tree whose ignored folder names ("dist", "build", …)
// are renamed, so that the index walk finds exactly the listed files.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "core/support/file_replace.h"
#include "core/support/file_text.h"
#include "core/support/unique_fd.h"
#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"
#include "corpus_runs.h"
#include "saved_edits.h"

namespace fs = std::filesystem;
using namespace vy::bench::corpus;

namespace {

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

// What the watch loop does for one saved file (less the inotify hop and its pause), with the
// loop's record of the texts it indexed, against parsing the same saved text on the same path, the
// indexer's read and parse task: each round puts the graph back on `original` (untimed), saves
// `edited` and times both sides, the side that goes first swapping every round. Figures: the
// median of each side's rounds.
std::pair<double, double> reindex_and_parse(vy::Runtime& runtime, const vy::GraphIndex& index,
                                            const fs::path& probe, const std::string& original,
                                            const std::string& edited) {
  // The mirror's files are links to the corpus's own (the machine's Python library among them):
  // each save renames a file of its own over the probe, so none writes through to the corpus.
  const vy::UniqueFd folder(
      ::open(probe.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto save = [&](const std::string& text) {
    auto saved = vy::replace_file_at(folder.get(), probe.filename().string(), text,
                                     vy::OtherNames::Detached);
    if (!saved) {
      std::fprintf(stderr, "cannot save %s: %s\n", probe.c_str(),
                   saved.error().chain_text().c_str());
      std::exit(1);
    }
  };
  vy::IndexedTexts texts;
  std::vector<double> reindex_ms, parse_ms;
  auto reindex_once = [&] {
    auto start = Clock::now();
    benchmark::DoNotOptimize(vy::apply_path_changes(runtime, index, {probe}, {}, &texts));
    reindex_ms.push_back(ms_since(start));
  };
  auto parse_once = [&] {
    auto start = Clock::now();
    benchmark::DoNotOptimize(vy::parse_file_task(index.root, probe));
    parse_ms.push_back(ms_since(start));
  };
  for (int round = 0; round < 101; ++round) {
    save(original);
    vy::apply_path_changes(runtime, index, {probe}, {}, &texts);
    save(edited);
    if (round % 2 == 0) {
      reindex_once();
      parse_once();
    } else {
      parse_once();
      reindex_once();
    }
  }
  save(original);
  vy::apply_path_changes(runtime, index, {probe});
  return {median(reindex_ms), median(parse_ms)};
}

size_t symbol_count(const std::string& text, const fs::path& probe, const std::string& key) {
  auto parsed = vy::parse_with_language(*vy::detect_language(probe), text, key);
  return parsed ? parsed->symbols.size() : 0;
}

// The build; then, with `probe`, the two saved edits of it re-indexed against their parse.
// Figures: build, walk, parse and apply, link, then re-index and parse of an edit inside a function
// and of an added declaration.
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
    std::string note = std::string(built ? "ok" : built.error().chain_text()) + ", " +
                       std::to_string(nodes) + " nodes, " + std::to_string(edges) + " edges";
    std::pair<double, double> inside{-1, -1}, declared{-1, -1};
    auto text = vy::read_regular_file(probe);
    auto edits = text ? saved_edits(*text, probe.extension() == ".py") : std::nullopt;
    if (!probe.empty() && edits) {
      const std::string key = probe.lexically_relative(corpus.mirror).generic_string();
      inside = reindex_and_parse(runtime, index, probe, *text, edits->inside_function);
      declared = reindex_and_parse(runtime, index, probe, *text, edits->added_declaration);
      note += "; symbols " + std::to_string(symbol_count(*text, probe, key)) + ", " +
              std::to_string(symbol_count(edits->inside_function, probe, key)) +
              " with the edit inside a function, " +
              std::to_string(symbol_count(edits->added_declaration, probe, key)) +
              " with the added declaration";
    }
    return figures({build_ms, ms(phases.walk), ms(phases.parse_and_apply), ms(phases.link),
                    inside.first, inside.second, declared.first, declared.second},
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

// A mid-sized file of the corpus with the extension and a function to edit: the file a user would
// save.
fs::path probe_file(const Corpus& corpus, const std::string& extension) {
  std::vector<std::pair<uintmax_t, fs::path>> sized;
  for (const fs::path& file : corpus.files) {
    if (file.extension() != extension) continue;
    auto text = vy::read_regular_file(file);
    if (text && saved_edits(*text, extension == ".py")) sized.emplace_back(text->size(), file);
  }
  if (sized.empty()) return {};
  std::sort(sized.begin(), sized.end());
  return sized[sized.size() * 3 / 4].second;
}

Measure absent(const std::string& why) {
  Measure m;
  m.note = why;
  return m;
}

void row(const char* what, const Measure& m, double source_mb) {
  if (m.wall_ms < 0) {
    std::printf("   %-32s n/a %s\n", what, m.note.c_str());
    return;
  }
  std::printf("   %-32s %9.1f ms  CPU %8.1f ms  peak RSS %6.1f MB (%.2f MB/MB)  %s\n", what,
              m.wall_ms, m.cpu_ms, m.peak_rss_kb / 1024.0, m.peak_rss_kb / 1024.0 / source_mb,
              m.note.c_str());
}

// One round: our build, the raw parse and ctags back to back, so that the three see the same load
// of the machine; the ratios are of wall time, the CPU times (all threads) stand beside them.
void round_of(const Corpus& corpus, const fs::path& probe, const std::string& probe_extension,
              int round) {
  const double mb = corpus.bytes / 1e6;
  std::printf("   round %d, load %s\n", round, load().c_str());
  Measure build = measure(job("build", corpus, probe));
  Measure raw = measure(job("raw", corpus));
  const bool has_ctags = has_universal_ctags();
  Measure tags = has_ctags ? measure(job("ctags", corpus)) : absent("not installed");
  row("our build (build_index)", build, mb);
  const bool has_grammar = raw.note != "parsed 0";
  row("raw tree-sitter parse", has_grammar ? raw : absent("(no grammar)"), mb);
  row("universal-ctags (1 process)", tags, mb);
  if (build.figures.size() >= 6) {
    std::printf("   phases: walk %.1f ms, parse and apply %.1f ms, link %.1f ms\n",
                build.figures[1], build.figures[2], build.figures[3]);
  }
  if (has_grammar && raw.wall_ms > 0) {
    std::printf("   build / raw parse = %.2f (goal <= 1.3; CPU %.2f)\n",
                build.wall_ms / raw.wall_ms, build.cpu_ms / raw.cpu_ms);
  }
  if (tags.wall_ms > 0) {
    std::printf("   build / ctags     = %.2f (goal < 0.8; CPU %.2f)\n",
                build.wall_ms / tags.wall_ms, build.cpu_ms / tags.cpu_ms);
    // Under 0.8 x ctags' wall time with four workers takes about 3.2 x its CPU time at most; the
    // raw parse's CPU time is the floor of ours.
    std::printf("   CPU budget for that goal %.1f ms (3.2 x ctags); ours %.1f ms",
                3.2 * tags.cpu_ms, build.cpu_ms);
    if (has_grammar) std::printf(", raw parse %.1f ms", raw.cpu_ms);
    std::printf("\n");
  } else if (!has_ctags) {
    std::printf("   build / ctags     skipped: universal-ctags is not installed\n");
  }
  std::printf("   peak RSS / source = %.2f MB per MB (goal <= 2.5; raw parse %.2f, ctags %.2f)\n",
              build.peak_rss_kb / 1024.0 / mb, raw.peak_rss_kb / 1024.0 / mb,
              tags.peak_rss_kb / 1024.0 / mb);
  if (build.figures.size() >= 8 && build.figures[4] >= 0) {
    const double goal = probe_extension == ".py" ? 1.5 : 2.0;
    std::printf("   saved %s (%ju bytes)\n", probe.filename().c_str(),
                static_cast<uintmax_t>(fs::file_size(probe)));
    const char* edits[] = {"an edit inside a function", "an added declaration"};
    for (size_t pair = 0; pair < 2; ++pair) {
      const double reindex = build.figures[4 + 2 * pair], parse = build.figures[5 + 2 * pair];
      std::printf("   re-index, %s: %.3f ms / its parse %.3f ms = %.2f (goal <= %.1f; medians)\n",
                  edits[pair], reindex, parse, reindex / parse, goal);
    }
  }
}

void report(const Corpus& corpus, const std::string& probe_extension, int rounds) {
  const size_t workers = vy::index_parallelism(std::thread::hardware_concurrency());
  std::printf("\n-- %s: %zu files, %.1f MB, %zu workers, %u logical processors\n",
              corpus.name.c_str(), corpus.files.size(), corpus.bytes / 1e6, workers,
              std::thread::hardware_concurrency());
  if (corpus.files.empty()) {
    std::printf("   (empty corpus: run bench/index_corpus.corpus.sh)\n");
    return;
  }
  warm(corpus);
  const fs::path probe = probe_file(corpus, probe_extension);
  Measure parsers = measure(job("parsers", corpus));
  row("our parsers only (read+parse)", parsers, corpus.bytes / 1e6);
  for (int round = 1; round <= rounds; ++round) round_of(corpus, probe, probe_extension, round);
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
// waits until the graph holds them all and no change came for a second. Figures: the time from the
// first write to the last change, the callbacks, the time the writing itself took.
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
  const double write_ms = ms_since(start);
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
  return figures({settle_ms, static_cast<double>(calls), write_ms},
                 std::to_string(calls) + " callbacks; " + std::to_string(nodes) + "/" +
                     std::to_string(edges) + " nodes/edges, fresh build " +
                     std::to_string(fresh_nodes) + "/" + std::to_string(fresh_edges) +
                     (nodes == fresh_nodes && edges == fresh_edges ? " (equal)" : " (DIFFERENT)"));
}

// 500 files created at once in a watched workspace: the time until the graph settles, against a
// build of those 500 files alone, in `rounds` rounds that each measure the two back to back.
void burst(const Corpus& base, size_t count, int rounds) {
  std::vector<fs::path> picked;
  const size_t step = std::max<size_t>(1, base.files.size() / count);
  for (size_t i = 0; i < base.files.size() && picked.size() < count; i += step) {
    picked.push_back(base.files[i]);
  }
  std::printf("\n-- burst: %zu files created at once in the watched %s workspace\n", picked.size(),
              base.name.c_str());
  Corpus alone{"burst files alone", base.mirror.parent_path() / "mirror-burst", {}, 0};
  fs::remove_all(alone.mirror);
  for (const fs::path& file : picked) {
    fs::path target = alone.mirror / file.lexically_relative(base.mirror);
    fs::create_directories(target.parent_path());
    fs::create_hard_link(file, target);
    alone.files.push_back(target);
  }
  const fs::path list = write_list(base.mirror.string() + ".burst.list", picked);
  std::vector<double> ratios;
  for (int round = 1; round <= rounds; ++round) {
    std::printf("   round %d, load %s\n", round, load().c_str());
    Measure watched = measure(Job{"burst", base.mirror, list, {}, 4});
    Measure build = measure(job("build", alone));
    std::printf("   settled after %.1f ms (%s)\n", watched.wall_ms, watched.note.c_str());
    if (watched.figures.size() >= 3) {
      std::printf("   writing the files took %.1f ms of it\n", watched.figures[2]);
    }
    std::printf("   build of those files alone %.1f ms\n", build.wall_ms);
    std::printf("   burst / build = %.2f (goal <= 2.0)\n", watched.wall_ms / build.wall_ms);
    ratios.push_back(watched.wall_ms / build.wall_ms);
  }
  fs::remove_all(alone.mirror);
  std::sort(ratios.begin(), ratios.end());
  std::printf("   burst / build min %.2f, median %.2f, max %.2f (goal <= 2.0)\n", ratios.front(),
              ratios[ratios.size() / 2], ratios.back());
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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return run_child(argc, argv);
  if (vy::bench::smoke_run()) {
    const fs::path root = smoke_corpus_root();
    const fs::path npm = root / "npm" / "node_modules";
    const Corpus smoke = make_corpus(
        "smoke corpus", npm, choose_files(npm, {".js", ".mjs", ".ts"}, {}), root / "mirror-npm");
    report(smoke, ".ts", 1);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
  }
  // Arguments name the sections to run (npm, python, scaling, burst); none runs them all.
  const std::vector<std::string> sections(argv + 1, argv + argc);
  auto runs = [&](const char* section) {
    return sections.empty() ||
           std::find(sections.begin(), sections.end(), section) != sections.end();
  };
  const fs::path root = corpus_root();
  const fs::path npm = root / "npm" / "node_modules";
  const std::vector<fs::path> npm_files = choose_files(npm, {".js", ".mjs", ".cjs", ".ts"}, {});
  Corpus npm_corpus = make_corpus("npm packages", npm, npm_files, root / "mirror-npm");
  if (runs("npm")) report(npm_corpus, ".ts", 3);
  const std::string stdlib =
      run_capture("python3 -c \"import sysconfig; print(sysconfig.get_paths()['stdlib'])\"");
  if (!stdlib.empty() && runs("python")) {
    std::vector<fs::path> py = choose_files(stdlib, {".py"}, {"site-packages", "dist-packages"});
    report(make_corpus("python standard library", stdlib, py, root / "mirror-python"), ".py", 3);
  }
  if (!npm_files.empty()) {
    if (runs("scaling")) scaling("npm packages", npm, npm_files, root);
    if (runs("burst")) burst(npm_corpus, 500, 3);
  }
  return 0;
}
