/*
 * Runs the JavaScript, TypeScript, Rust and Python import resolvers against real folders on disk.
 * A resolver takes the workspace root, the importing file, the specifier and a file probe, and
 * gives back a path relative to the root, or nothing. The fixture builds one tree for all
 * languages, and its resolve() also records each path the probe tests, so a test can check where a
 * resolver looked as well as what it found. The last test builds trees of its own to cover linked
 * folders and a root that is itself a link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/parsing/import_resolution.h"
#include "support/temp_workspace.h"

namespace {

namespace fs = std::filesystem;
using Resolver = std::optional<std::string> (*)(const fs::path&, const fs::path&, std::string_view,
                                                const vy::FileProbe&);

// The workspace is a sub-folder of a temp folder, so that "outside the workspace" exists and holds
// files that a resolver must never return.
class ImportResolutionTest : public testing::Test {
 protected:
  // The three files beside "ws" carry the names that the escaping specifiers ask for. A resolver
  // that climbed out would therefore find a real file and fail the test, instead of missing by
  // luck.
  void SetUp() override {
    outer_.write_file("secret.ts", "");
    outer_.write_file("outside.rs", "");
    outer_.write_file("outside.py", "");
    // Some entries exist to be refused: "thing.ts" is a folder with the name of a candidate file,
    // and "folder" holds no index file. The files are empty because the expectations depend on
    // paths alone.
    for (const char* file :
         {"src/app/page.ts", "src/app/util.tsx", "src/lib/index.ts", "src/app/styles.css",
          "src/app/data.json", "src/app/user.service.ts", "src/app/config.dev",
          "src/app/folder/readme.md", "src/app/thing.ts/inner.txt", "lib.ts",
          "src/app/user.entity.ts", "src/app/db.ts", "src/app/both.ts", "src/app/both.js",
          "src/app/view.tsx", "src/esm.mts", "src/plain.mjs", "src/dir/index.ts",
          // Rust
          "src/lib.rs", "src/parser.rs", "src/a/b.rs", "src/x.rs", "src/m/mod.rs", "graph.rs",
          // Python
          "app/models.py", "app/views.py", "app/sub/views.py", "app/sub/__init__.py",
          "pkg/__init__.py", "pkg/sub/mod.py"}) {
      outer_.write_file(std::string("ws/") + file, "");
    }
    // Two links that look alike from inside: "leak.ts" leads out of the workspace and must not
    // resolve, while "alias.ts" stays inside and resolves under its own name, not its target's.
    fs::create_symlink(outer_.path("secret.ts"), outer_.path("ws/src/app/leak.ts"));
    fs::create_symlink(outer_.path("ws/src/lib/index.ts"), outer_.path("ws/src/app/alias.ts"));
  }

  fs::path root() const { return outer_.path("ws"); }
  // The importing file need not exist; "src/app/page.js" and "main.py", for example, are never
  // created. Only its place in the tree matters to the expected results.
  fs::path file(std::string_view rel) const { return root() / rel; }
  // Resolves and checks that every path the resolver tested lies below the workspace root.
  std::optional<std::string> resolve(Resolver resolver, std::string_view from,
                                     std::string_view spec) const {
    std::vector<fs::path> probed;
    // The observer is a plain function with a context pointer, so the lambda captures nothing and
    // gets the vector through that pointer.
    vy::parsing_detail::set_probe_observer(
        [](const fs::path& path, void* context) {
          static_cast<std::vector<fs::path>*>(context)->push_back(path);
        },
        &probed);
    auto result = resolver(root(), file(from), spec, vy::DiskFileProbe(root()));
    // The observer must be cleared before this method returns, or the next probe would write into
    // a vector that no longer exists.
    vy::parsing_detail::set_probe_observer(nullptr, nullptr);
    last_probe_count_ = probed.size();
    const fs::path workspace = root();
    for (const fs::path& path : probed) {
      // Normalizing first folds away "..", so a path that leaves the root and comes back is judged
      // by where it ends. The comparison goes component by component, so a sibling such as "ws2"
      // does not pass as being below "ws". Reaching the end of the workspace path means that all
      // of it is a prefix of the tested path.
      fs::path normal = path.lexically_normal();
      auto [root_end, unused] =
          std::mismatch(workspace.begin(), workspace.end(), normal.begin(), normal.end());
      EXPECT_TRUE(root_end == workspace.end())
          << "probed outside the workspace: " << path << " for " << spec;
      EXPECT_EQ(std::count(normal.begin(), normal.end(), fs::path("..")), 0) << path;
    }
    return result;
  }

  vy::test::TempWorkspace outer_{"vy-imports"};
  // Number of paths tested by the latest resolve() call; mutable because resolve() is const.
  mutable size_t last_probe_count_ = 0;
};

TEST_F(ImportResolutionTest, JavaScriptAndTypeScript) {
  struct Case {
    Resolver resolver;
    const char* from;
    const char* specifier;
    std::optional<std::string> expected;
  };
  const auto js = vy::resolve_js_import;
  const auto ts = vy::resolve_ts_import;
  // Relative specifiers count from the importing file's folder. From "src/app", "../../../secret"
  // climbs past "src" and "ws" to the outer folder and is refused, while "../../../ws/lib" comes
  // back in and gives "lib.ts". The two resolvers differ on purpose in the table: a stylesheet or
  // a .mjs file is a result for a JavaScript importer but not for a TypeScript one, and neither
  // adds ".json" to "./data".
  const Case cases[] = {
      {ts, "src/app/page.ts", "./util", "src/app/util.tsx"},
      {ts, "src/app/page.ts", "./util/", "src/app/util.tsx"},
      {ts, "src/app/page.ts", "../lib", "src/lib/index.ts"},
      {ts, "src/app/page.ts", "./../app/./util", "src/app/util.tsx"},
      {ts, "src/app/page.ts", "./styles.css", std::nullopt},
      {js, "src/app/page.js", "./styles.css", "src/app/styles.css"},
      {js, "src/app/page.js", "./data.json", "src/app/data.json"},
      {js, "src/app/page.js", "./data", std::nullopt},
      {js, "src/app/page.js", "./folder", std::nullopt},
      {js, "src/app/page.js", "./thing", std::nullopt},
      {js, "src/app/page.js", "./config.dev", "src/app/config.dev"},
      // A dot inside the name need not start an extension.
      {ts, "src/app/page.ts", "./user.service", "src/app/user.service.ts"},
      // ".." names a folder: only its index files are candidates, never "app.ts" beside it.
      {js, "src/lib/x/y.js", "..", "src/lib/index.ts"},
      {js, "src/app/page.js", "..", std::nullopt},
      // The forms of NestJS, Angular and TypeScript's NodeNext: a dotted name, and a JavaScript
      // name standing for the TypeScript file beside it (TypeScript's file first when both are
      // there; a JavaScript importer takes the file as written first).
      {ts, "src/app/page.ts", "./user.entity", "src/app/user.entity.ts"},
      {ts, "src/app/page.ts", "./db.js", "src/app/db.ts"},
      {js, "src/app/page.js", "./db.js", "src/app/db.ts"},
      {ts, "src/app/page.ts", "./both.js", "src/app/both.ts"},
      {js, "src/app/page.js", "./both.js", "src/app/both.js"},
      {ts, "src/app/page.ts", "./view.js", "src/app/view.tsx"},
      {ts, "src/app/page.ts", "./view.jsx", "src/app/view.tsx"},
      {ts, "src/app/page.ts", "../esm.mjs", "src/esm.mts"},
      {ts, "src/app/page.ts", "../plain.mjs", std::nullopt},
      {js, "src/app/page.js", "../plain.mjs", "src/plain.mjs"},
      {ts, "src/app/page.ts", "../dir", "src/dir/index.ts"},
      {ts, "src/app/page.ts", "./db.css", std::nullopt},
      {ts, "src/app/page.ts", "react", std::nullopt},
      {ts, "src/app/page.ts", "/abs/x", std::nullopt},
      {ts, "src/app/page.ts", "@/components/x", std::nullopt},
      {ts, "src/app/page.ts", "https://x.test/a.js", std::nullopt},
      {ts, "src/app/page.ts", "", std::nullopt},
      {ts, "src/app/page.ts", " ./util", std::nullopt},
      // Outside the workspace: lexically, and through a link that points out.
      {ts, "src/app/page.ts", "../../../secret", std::nullopt},
      {ts, "src/app/page.ts", "../../../secret.ts", std::nullopt},
      {ts, "src/app/page.ts", "./../../../ws/../secret", std::nullopt},
      {ts, "src/app/page.ts", "./leak", std::nullopt},
      {ts, "src/app/page.ts", "./leak.ts", std::nullopt},
      {ts, "src/app/page.ts", "./alias", "src/app/alias.ts"},
      {ts, "src/app/page.ts", "../../../ws/lib", "lib.ts"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.resolver, c.from, c.specifier), c.expected) << c.from << " " << c.specifier;
  }
}

// The first case misses, so the search runs through every candidate and the count shows its full
// length. The other three must give 0: a path outside the root is refused before the disk is
// touched, not after a lookup.
TEST_F(ImportResolutionTest, CandidatesOutsideTheRootAreNeverTested) {
  EXPECT_EQ(resolve(vy::resolve_ts_import, "src/app/page.ts", "./missing"), std::nullopt);
  EXPECT_EQ(last_probe_count_, 15u);  // nine extensions and six index files
  EXPECT_EQ(resolve(vy::resolve_ts_import, "src/app/page.ts", "../../../secret"), std::nullopt);
  EXPECT_EQ(last_probe_count_, 0u);
  EXPECT_EQ(resolve(vy::resolve_rust_import, "src/a/b.rs", "use super::..::..::outside;"),
            std::nullopt);
  EXPECT_EQ(last_probe_count_, 0u);
  // One leading dot is the file's own folder and each further dot goes one up. From "app/views.py"
  // that makes two dots the root, so four dots lie two levels above it.
  EXPECT_EQ(resolve(vy::resolve_python_import, "app/views.py", "....outside"), std::nullopt);
  EXPECT_EQ(last_probe_count_, 0u);
}

TEST_F(ImportResolutionTest, TypeScriptIsTriedFirstAndTheSearchIsNotResumed) {
  // The fixture already has "util.tsx", so this file shows that ".ts" comes before ".tsx".
  outer_.write_file("ws/src/app/util.ts", "");
  EXPECT_EQ(resolve(vy::resolve_ts_import, "src/app/page.ts", "./util"), "src/app/util.ts");
  outer_.write_file("ws/src/app/helper.js", "");
  outer_.write_file("ws/src/app/helper/index.ts", "");
  // Both "helper.js" and "helper/index.ts" exist. The search stops at "helper.js", which a
  // TypeScript import does not accept, and it does not go on to the index file, so the answer is
  // nothing. The JavaScript resolver accepts that same first hit.
  EXPECT_EQ(resolve(vy::resolve_ts_import, "src/app/page.ts", "./helper"), std::nullopt);
  EXPECT_EQ(resolve(vy::resolve_js_import, "src/app/page.ts", "./helper"), "src/app/helper.js");
}

TEST_F(ImportResolutionTest, Rust) {
  struct Case {
    const char* from;
    const char* specifier;
    std::optional<std::string> expected;
  };
  // In this table "crate" counts from the workspace root and "self" from the importing file's
  // folder, so "crate::graph::Node" gives "graph.rs" while "crate::a::b::C" does not reach
  // "src/a/b.rs". Each "super" goes one folder up: from "src/a/b.rs" one leads to "src/x.rs", and
  // two lead to the root, which has no "x.rs". The last name may be an item inside the module, as
  // in "super::x::Thing". An alias or a brace list after the module is dropped, but a line that
  // starts with "pub" is not resolved.
  const Case cases[] = {
      {"src/lib.rs", "use self::parser::Token;", "src/parser.rs"},
      {"src/lib.rs", "  use self::parser::Token  ;; ", "src/parser.rs"},
      {"src/main.rs", "use crate::a::b::C;", std::nullopt},
      {"src/main.rs", "use crate::graph::Node;", "graph.rs"},
      {"src/a/b.rs", "use super::x;", "src/x.rs"},
      {"src/a/b.rs", "use super::x::Thing;", "src/x.rs"},
      {"src/a/b.rs", "use super::super::x;", std::nullopt},
      {"src/lib.rs", "use std::fmt;", std::nullopt},
      {"src/lib.rs", "use crate::x::*;", std::nullopt},
      {"src/lib.rs", "use crate::{a, b};", std::nullopt},
      {"src/lib.rs", "pub use self::m;", std::nullopt},
      {"src/lib.rs", "use self::m as alias;", "src/m/mod.rs"},
      {"src/lib.rs", "use self::m::{self, X};", "src/m/mod.rs"},
      {"src/lib.rs", "use self;", std::nullopt},
      {"src/a/b.rs", "use super::..::..::outside;", std::nullopt},
      {"src/a/b.rs", "use super::/etc/passwd;", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(vy::resolve_rust_import, c.from, c.specifier), c.expected)
        << c.from << " " << c.specifier;
  }
}

TEST_F(ImportResolutionTest, Python) {
  struct Case {
    const char* from;
    const char* specifier;
    std::optional<std::string> expected;
  };
  // Names without a leading dot count from the workspace root, and spaces around them are trimmed.
  // A package resolves to its "__init__.py". In "..sub.mod" from "pkg/sub/mod.py" the two dots
  // lead to "pkg", and the rest leads back to the importing file itself.
  const Case cases[] = {
      {"main.py", "app.models", "app/models.py"},
      {"main.py", " app.sub ", "app/sub/__init__.py"},
      {"app/views.py", ".models", "app/models.py"},
      {"app/sub/views.py", ".", "app/sub/__init__.py"},
      {"pkg/sub/mod.py", "..", "pkg/__init__.py"},
      {"pkg/sub/mod.py", "..sub.mod", "pkg/sub/mod.py"},
      {"main.py", "os.path", std::nullopt},
      {"main.py", "app..models", "app/models.py"},     // an empty piece names nothing
      {"main.py", "app/../../outside", std::nullopt},  // never a path out of the root
      {"main.py", "", std::nullopt},
      {"app/views.py", "....outside", std::nullopt},
      {"app/views.py", "...", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(vy::resolve_python_import, c.from, c.specifier), c.expected)
        << c.from << " " << c.specifier;
  }
}

}  // namespace

namespace {

// Linked folders below the root are followed only while they stay inside the workspace, and a root
// reached over a link is re-resolved when the link is pointed elsewhere between two resolutions.
TEST(ImportResolutionLinks, LinkedFoldersAndRepointedRoot) {
  vy::test::TempWorkspace outer{"vy-import-links"};
  outer.write_file("one/src/lib/a.ts", "");
  outer.write_file("one/src/page.ts", "");
  outer.write_file("two/src/page.ts", "");
  outer.write_file("elsewhere/b.ts", "");
  // "inside" and "outside" are both links below "one/src", but only the first has a target within
  // the tree.
  fs::create_directory_symlink(outer.path("one/src/lib"), outer.path("one/src/inside"));
  fs::create_directory_symlink(outer.path("elsewhere"), outer.path("one/src/outside"));

  // The root is a link too, so the boundary check has to cope with a root whose real location has
  // another name.
  const fs::path root = outer.path("ws");
  fs::create_directory_symlink(outer.path("one"), root);
  const fs::path page = root / "src/page.ts";
  // The result keeps the link's name, "src/inside/a.ts", although the file really lies in
  // "src/lib".
  EXPECT_EQ(vy::resolve_ts_import(root, page, "./inside/a", vy::DiskFileProbe(root)),
            "src/inside/a.ts");
  // "elsewhere/b.ts" exists, so the empty answer comes from the boundary and not from a missing
  // file.
  EXPECT_EQ(vy::resolve_ts_import(root, page, "./outside/b", vy::DiskFileProbe(root)),
            std::nullopt);
  EXPECT_EQ(vy::resolve_ts_import(root, page, "./lib/a", vy::DiskFileProbe(root)), "src/lib/a.ts");

  // "ws" now names the second tree, which has no lib folder: nothing of the first tree may leak in.
  fs::remove(root);
  // Removing the root deleted only the link, so "one/src/lib/a.ts" is still on disk and a
  // remembered location of the old root would find it. The page path is unchanged as text but now
  // names the file in "two".
  fs::create_directory_symlink(outer.path("two"), root);
  EXPECT_EQ(vy::resolve_ts_import(root, page, "./lib/a", vy::DiskFileProbe(root)), std::nullopt);
  // With the file added to the second tree the same specifier resolves, so the miss just before
  // must not be remembered either.
  outer.write_file("two/src/lib/a.ts", "");
  EXPECT_EQ(vy::resolve_ts_import(root, page, "./lib/a", vy::DiskFileProbe(root)), "src/lib/a.ts");
}

}  // namespace
