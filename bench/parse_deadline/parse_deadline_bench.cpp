// Text no real file holds, parsed as every tree-sitter language with the indexer's deadline: 100 KB
// and 512 KiB (the index's size limit) of unclosed "{", "(" and "[", against a balanced file of the
// same size. Goal: each hostile parse ends within its deadline's time (at most 1.1x it, for the
// tree's release), as a parse or as a file skipped at the deadline; the architecture check over a
// workspace holding such a file ends within the same bound.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_smoke.h"
#include "core/architecture/architecture_check.h"
#include "core/parsing/registry.h"

namespace fs = std::filesystem;

namespace {

double g_worst_ratio = 0;  // the slowest hostile parse or check against its deadline's time

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Language {
  const char* name;
  vy::LanguageId id;
  const char* path;
  const char* balanced_line;  // a small, well-formed piece of the language
};

constexpr Language kLanguages[] = {
    {"rust", vy::LanguageId::Rust, "a.rs", "fn f() { g(); }\n"},
    {"typescript", vy::LanguageId::TypeScript, "a.ts", "function f() { g(); }\n"},
    {"tsx", vy::LanguageId::Tsx, "a.tsx", "function f() { g(); }\n"},
    {"javascript", vy::LanguageId::JavaScript, "a.js", "function f() { g(); }\n"},
    {"html", vy::LanguageId::Html, "a.html", "<div><p>x</p></div>\n"},
    {"css", vy::LanguageId::Css, "a.css", ".a { color: red; }\n"},
};

std::string repeated(std::string_view piece, size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  text.resize(bytes);
  return text;
}

void note_ratio(benchmark::State& state, double ms, size_t bytes) {
  const double budget_ms = static_cast<double>(vy::ParseBudget{}.for_size(bytes).count());
  const double ratio = ms / budget_ms;
  g_worst_ratio = std::max(g_worst_ratio, ratio);
  state.counters["of_deadline"] = ratio;
}

void parse_once(benchmark::State& state, const Language& language, const std::string& text,
                bool hostile) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto parsed = vy::parse_with_language(language.id, text, language.path,
                                          vy::ParseBudget{}.deadline_for(text.size()));
    const double ms = elapsed_ms(start);
    benchmark::DoNotOptimize(parsed);
    state.counters["skipped"] = parsed ? 0 : 1;
    if (hostile) note_ratio(state, ms, text.size());
  }
}

fs::path bench_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "vy-bench-parse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// The architecture check over a small project with one file of unclosed brackets read as Rust.
void check_once(benchmark::State& state, size_t bytes) {
  const fs::path root = bench_folder() / ("check-" + std::to_string(bytes));
  fs::create_directories(root);
  std::ofstream(root / "vy-ide.toml")
      << "[architecture.rules.no_ui_to_db]\nfrom = [\"UiComponent\"]\n"
         "cannot_depend_on = [\"DbModel\"]\n";
  std::ofstream(root / "db.ts") << "@Entity()\nexport class User {}\n";
  std::ofstream(root / "card.tsx")
      << "import { User } from \"./db\";\nexport function Card() { return <div/>; }\n";
  std::ofstream(root / "brackets.rs") << std::string(bytes, '{');
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto checked = vy::check_architecture({root, "en-US", {}});
    const double ms = elapsed_ms(start);
    benchmark::DoNotOptimize(checked);
    note_ratio(state, ms, bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::vector<size_t> sizes =
      vy::bench::smoke_run() ? std::vector<size_t>{2'000} : std::vector<size_t>{100'000, 524'288};
  for (size_t size : sizes) {
    for (const Language& language : kLanguages) {
      for (char bracket : {'{', '(', '['}) {
        std::string name = std::string("BM_Unclosed/") + language.name + "/" + bracket + "/" +
                           std::to_string(size);
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&language, bracket, size](auto& state) {
                                       parse_once(state, language, std::string(size, bracket),
                                                  true);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
      std::string name = std::string("BM_Balanced/") + language.name + "/" + std::to_string(size);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&language, size](auto& state) {
                                     parse_once(state, language,
                                                repeated(language.balanced_line, size), false);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
    std::string name = "BM_ArchitectureCheck/" + std::to_string(size);
    benchmark::RegisterBenchmark(name.c_str(), [size](auto& state) { check_once(state, size); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  std::printf("slowest hostile parse / its deadline: %.2f (goal <= 1.1) %s\n", g_worst_ratio,
              g_worst_ratio <= 1.1 ? "ok" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
