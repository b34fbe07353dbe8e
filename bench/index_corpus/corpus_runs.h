#pragma once
// What the index benchmarks share: the corpora (the files chosen from a source folder, mirrored by
// hard links into a tree whose ignored folder names are renamed, so that a walk finds exactly the
// listed files) and measurements that each run in a fresh process of the benchmark itself, so that
// wall time and peak RSS are the measurement's alone.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/fs_context/path_filters.h"
#include "core/indexer/build.h"
#include "core/indexer/parse_file.h"
#include "core/support/file_text.h"

namespace vy::bench::corpus {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Corpus {
  std::string name;
  fs::path mirror;
  std::vector<fs::path> files;  // inside the mirror
  uint64_t bytes = 0;
};

struct Measure {
  double wall_ms = -1;
  long peak_rss_kb = 0;
  double cpu_ms = -1;           // user and system time of the whole child, all its threads
  std::vector<double> figures;  // what the child reported after its wall time
  std::string note;
};

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

inline double ms(std::chrono::nanoseconds duration) {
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

inline Measure measure(const Job& job) {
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
  auto ms_of = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  m.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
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

inline fs::path write_list(const fs::path& list, const std::vector<fs::path>& files) {
  std::ofstream out(list);
  for (const fs::path& file : files) out << file.string() << '\n';
  return list;
}

inline std::vector<fs::path> read_list(const fs::path& list) {
  std::vector<fs::path> files;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) files.emplace_back(line);
  return files;
}

inline std::string figures(std::initializer_list<double> values, const std::string& note = "") {
  std::string out;
  for (double value : values) out += std::to_string(value) + " ";
  return out + "| " + note;
}

inline fs::path corpus_root() {
  if (const char* env = std::getenv("VY_INDEX_CORPUS")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "corpus" / "index_corpus";
}

inline std::string run_capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::vector<fs::path> choose_files(const fs::path& source,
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
inline Corpus make_corpus(const std::string& name, const fs::path& source,
                          const std::vector<fs::path>& chosen, const fs::path& mirror,
                          int copies = 1) {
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

inline void warm(const Corpus& corpus) {
  for (const fs::path& file : corpus.files) benchmark::DoNotOptimize(vy::read_regular_file(file));
}

// "ctags -R" of the whole folder, as a user would tag it.
inline std::string ctags_recursive(const fs::path& folder) {
  auto start = Clock::now();
  std::string command = "ctags -R -f /dev/null '" + folder.string() + "' 2>/dev/null";
  int status = std::system(command.c_str());
  return figures({ms_since(start)}, "exit " + std::to_string(status));
}

inline std::string load() {
  return run_capture("cut -d' ' -f1-3 /proc/loadavg");
}

inline bool has_universal_ctags() {
  return run_capture("ctags --version 2>/dev/null").find("Universal Ctags") != std::string::npos;
}

inline Job job(const std::string& mode, const Corpus& corpus, const fs::path& probe = {}) {
  const size_t workers = vy::index_parallelism(std::thread::hardware_concurrency());
  return Job{mode, corpus.mirror, write_list(corpus.mirror.string() + ".list", corpus.files), probe,
             workers};
}

// The smoke run's corpus: a few small files written to a temporary folder.
inline fs::path smoke_corpus_root() {
  std::string pattern = (fs::temp_directory_path() / "vy-bench-index-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path package = fs::path(pattern) / "npm" / "node_modules" / "smoke";
  fs::create_directories(package);
  std::ofstream(package / "a.js")
      << "import { b } from './b';\nexport function a(x) { return b(x); }\n";
  std::ofstream(package / "b.ts") << "export function b(x: number): number {\n  return x + 1;\n}\n";
  std::ofstream(package / "c.mjs") << "export const c = () => 3;\n";
  return pattern;
}

}  // namespace vy::bench::corpus
