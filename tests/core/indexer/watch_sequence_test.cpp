// Random sequences of file operations on a watched workspace of TypeScript, Python, Rust, OpenAPI
// and SQL files that import, call, mount and reference each other (cycles included): after the
// events of each stretch settle, the watched graph equals a fresh build of the same files.
// VY_WATCH_SEQUENCE_SEED runs one given seed instead of the fixed ones.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/indexer/watch_test_support.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

// The empty entry is the workspace root. The others nest, so moving or deleting lib/deep takes
// several files at once while those in lib stay.
const char* const kFolders[] = {"", "lib", "lib/deep"};

// Generates file names and contents whose numbered names come from small ranges, so that
// independently written files often refer to each other. Every choice draws from the one engine,
// so an added, dropped or reordered draw changes all that follows for a given seed.
class SequenceWriter {
 public:
  explicit SequenceWriter(uint32_t seed) : random_(seed) {}

  // Uniform over 0 to n - 1. n must be at least 1, since n - 1 wraps around for zero; callers that
  // pick from a file list check first that it isn't empty.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  // pick(100) gives 0 to 99, so 0 never holds and 100 always does.
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

  std::string folder() { return kFolders[pick(std::size(kFolders))]; }
  static std::string in(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
  }
  // A relative specifier towards module `name` from some folder: right for some places, wrong for
  // others, so resolution changes as files move.
  std::string specifier(const std::string& name) {
    // From lib, "./deep/m2" means lib/deep/m2; from the root it means deep/m2, a folder that
    // exists only after a folder move.
    const char* forms[] = {"./", "../", "./lib/", "./deep/", "../../"};
    return std::string(forms[pick(std::size(forms))]) + name;
  }

  // Module `self` exports f<self> and, as default, a router with one route. Mounted under /api by
  // another module, its /items3 becomes /api/items3, the form that the fetch calls here and the
  // Python, Rust and OpenAPI texts use.
  std::string typescript(size_t self) {
    std::string text = "import { Router } from 'express';\n";
    std::vector<size_t> calls;
    for (int i = 0; i < 3; ++i) {
      size_t other = pick(8);
      // Skipping a self import leaves fewer than three. The same module may still be drawn twice,
      // perhaps through two different specifiers.
      if (other == self) continue;
      text += "import { f" + std::to_string(other) + " } from '" +
              specifier("m" + std::to_string(other)) + "';\n";
      calls.push_back(other);
    }
    size_t mounted = pick(8);
    if (mounted != self && chance(50)) {
      text += "import r" + std::to_string(mounted) + " from '" +
              specifier("m" + std::to_string(mounted)) + "';\n";
      text += "const app = Router();\napp.use('/api', r" + std::to_string(mounted) + ");\n";
    }
    text += "const router = Router();\n";
    text += "export function f" + std::to_string(self) + "() {\n";
    for (size_t other : calls) text += "  f" + std::to_string(other) + "();\n";
    text += "}\n";
    text += "router.get('/items" + std::to_string(pick(6)) + "', f" + std::to_string(self) + ");\n";
    if (chance(60)) {
      text += "export async function load" + std::to_string(self) +
              "() {\n  await fetch('/api/items" + std::to_string(pick(6)) + "');\n}\n";
    }
    text += "export default router;\n";
    return text;
  }

  // The function calls a random g, imported or not and possibly itself, so some calls have no
  // import to lead them to their target.
  std::string python(size_t self) {
    std::string text;
    for (int i = 0; i < 2; ++i) {
      size_t other = pick(5);
      if (other == self) continue;
      text += chance(50)
                  ? "from .p" + std::to_string(other) + " import g" + std::to_string(other) + "\n"
                  : "import lib.p" + std::to_string(other) + "\n";
    }
    text += "\n\ndef g" + std::to_string(self) + "():\n    g" + std::to_string(pick(5)) + "()\n";
    if (chance(50)) {
      text += "\n\n@router.get(\"/api/items" + std::to_string(pick(6)) + "\")\ndef h" +
              std::to_string(self) + "():\n    pass\n";
    }
    return text;
  }

  // The table in the query is one of t0 to t3, the same range that sql() creates, so a query may
  // name a table that no file currently declares.
  std::string rust(size_t self) {
    std::string text;
    for (int i = 0; i < 2; ++i) {
      size_t other = pick(5);
      if (other == self) continue;
      text += std::string(chance(50) ? "use crate::" : "use self::") + "r" + std::to_string(other) +
              "::rf" + std::to_string(other) + ";\n";
    }
    text += "\n#[get(\"/api/items" + std::to_string(pick(6)) + "\")]\nasync fn rh" +
            std::to_string(self) + "() {\n    rf" + std::to_string(pick(5)) + "();\n}\n";
    text += "\npub fn rf" + std::to_string(self) + "() {\n    sqlx::query(\"SELECT id FROM t" +
            std::to_string(pick(4)) + "\");\n}\n";
    return text;
  }

  // Each path is kept or left out on its own, so rewriting the file adds and drops endpoints that
  // code elsewhere may still call.
  std::string openapi() {
    std::string text = "openapi: 3.0.3\ninfo:\n  title: Items\n  version: \"1\"\npaths:\n";
    for (size_t i = 0; i < 6; ++i) {
      if (!chance(60)) continue;
      text += "  /api/items" + std::to_string(i) + ":\n    get:\n      operationId: item" +
              std::to_string(i) + "\n";
    }
    return text;
  }

  std::string sql() {
    std::string text;
    for (size_t i = 0; i < 4; ++i) {
      if (chance(60)) text += "CREATE TABLE t" + std::to_string(i) + " (\n  id INT\n);\n";
    }
    return text;
  }

  // A random file name and its fresh content.
  std::pair<std::string, std::string> file() {
    // Two of the five values give TypeScript, one Python, one Rust, and the last is split between
    // OpenAPI and SQL.
    switch (pick(5)) {
      case 0:
      case 1: {
        size_t self = pick(8);
        // Both extensions share the module number, so m3.ts and m3.tsx can lie in one folder and
        // compete for the same import.
        return {"m" + std::to_string(self) + (chance(20) ? ".tsx" : ".ts"), typescript(self)};
      }
      case 2: {
        size_t self = pick(5);
        return {"p" + std::to_string(self) + ".py", python(self)};
      }
      case 3: {
        size_t self = pick(5);
        return {"r" + std::to_string(self) + ".rs", rust(self)};
      }
      default:
        return chance(50) ? std::pair{std::string("openapi.yaml"), openapi()}
                          : std::pair{std::string("schema.sql"), sql()};
    }
  }

 private:
  std::mt19937 random_;
};

// Sorted because directory iteration has no specified order: without it the same seed could pick a
// different file at the same index.
std::vector<fs::path> existing_files(const fs::path& root) {
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs six stretches of ten operations and compares only at the end of each. The seed fixes the
// choices, not how the watch's events interleave with them. A failed ASSERT leaves this function
// only, so the caller's remaining seeds still run.
void run_sequence(uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  test::WatchedWorkspace workspace("vy-watch-sequence");
  test::TempWorkspace& ws = workspace.files();
  SequenceWriter writer(seed);
  for (int i = 0; i < 12; ++i) {
    // Names may repeat, in which case a later text overwrites an earlier one and fewer than twelve
    // files remain.
    auto [name, text] = writer.file();
    ws.write_file(SequenceWriter::in(writer.folder(), name), text);
  }
  workspace.start();
  ASSERT_TRUE(workspace.settles_on_fresh_build());

  const fs::path root = ws.root();
  for (int stretch = 0; stretch < 6; ++stretch) {
    for (int step = 0; step < 10; ++step) {
      // Read again at every step, as the step before may have moved or deleted files.
      std::vector<fs::path> files = existing_files(root);
      switch (writer.pick(10)) {
        case 0:
        case 1:
        case 2: {  // create or overwrite
          auto [name, text] = writer.file();
          ws.write_file(SequenceWriter::in(writer.folder(), name), text);
          break;
        }
        case 3:
        case 4: {  // edit an existing file in place
          if (files.empty()) break;
          const fs::path& file = files[writer.pick(files.size())];
          auto [name, text] = writer.file();
          // Only the new text is used, not its name, so a .py file may end up holding SQL or
          // TypeScript.
          ws.write_file(file.lexically_relative(root).generic_string(), text);
          break;
        }
        case 5:
        case 6: {  // rename or move a file
          if (files.empty()) break;
          const fs::path& from = files[writer.pick(files.size())];
          auto [name, text] = writer.file();
          fs::path to = root / SequenceWriter::in(writer.folder(), from.filename().string());
          // Half of the moves also take a generated name, which can change the extension: m3.ts
          // may become r1.rs with its TypeScript text unchanged.
          if (writer.chance(50)) to = to.parent_path() / name;
          fs::create_directories(to.parent_path());
          std::error_code ec;
          // The target may already exist, and then its file is replaced. With the error code a
          // rename that fails doesn't throw; the step just changes nothing.
          fs::rename(from, to, ec);
          break;
        }
        case 7: {  // delete a file
          if (files.empty()) break;
          fs::remove(files[writer.pick(files.size())]);
          break;
        }
        case 8: {  // move a folder away, elsewhere inside, or back
          std::error_code ec;
          // lib/deep goes first whenever it exists, and later writes can create it anew while deep
          // or lib/deeper still holds the moved files. A rename onto such a non-empty folder
          // fails, and the error code lets the sequence go on.
          if (fs::exists(root / "lib/deep")) {
            fs::rename(root / "lib/deep", root / (writer.chance(50) ? "deep" : "lib/deeper"), ec);
          } else if (fs::exists(root / "deep")) {
            fs::rename(root / "deep", root / "lib/deep", ec);
          } else if (fs::exists(root / "lib/deeper")) {
            fs::rename(root / "lib/deeper", root / "lib/deep", ec);
          }
          break;
        }
        default: {  // delete a folder
          if (writer.chance(30)) fs::remove_all(root / "lib/deep");
          break;
        }
      }
      // Let some steps race the loop and others wait for it.
      if (writer.chance(50))
        std::this_thread::sleep_for(std::chrono::milliseconds(writer.pick(40)));
    }
    // Fatal, because a further stretch would start from a graph that is already wrong.
    ASSERT_TRUE(workspace.settles_on_fresh_build()) << "after stretch " << stretch;
    EXPECT_TRUE(workspace.deltas_tell_every_change()) << "after stretch " << stretch;
  }
}

TEST(WatchSequence, RandomOperationsSettleOnAFreshBuild) {
  // Text that isn't a number parses as 0, which still runs as a seed.
  if (const char* seed = std::getenv("VY_WATCH_SEQUENCE_SEED")) {
    run_sequence(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)));
    return;
  }
  for (uint32_t seed : {1u, 2u, 3u}) run_sequence(seed);
}

}  // namespace
}  // namespace vy
