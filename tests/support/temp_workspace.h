#pragma once
// TempWorkspace: a fresh folder under the system temp directory for one test, removed with
// everything in it when the object goes away. Paths given to the helpers are relative to the
// folder; parent folders are created as needed. Failures are reported to GoogleTest (ADD_FAILURE)
// rather than thrown.
//
//   vy::test::TempWorkspace ws;
//   ws.write_file("src/main.rs", "fn main() {}\n");
//   EXPECT_EQ(ws.read_file("src/main.rs"), "fn main() {}\n");
//   run_something(ws.root());

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vy::test {

class TempWorkspace {
 public:
  // `prefix` names the folder ("<prefix>-XXXXXX") to make leftovers recognisable.
  explicit TempWorkspace(std::string_view prefix = "vy-test");
  ~TempWorkspace();
  TempWorkspace(const TempWorkspace&) = delete;
  TempWorkspace& operator=(const TempWorkspace&) = delete;

  // The canonical absolute path of the folder (symbolic links in the temp path resolved).
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(std::string_view rel) const;

  // Writes `text` exactly (binary), replacing any file there; creates missing parent folders.
  std::filesystem::path write_file(std::string_view rel, std::string_view text) const;
  // The file's bytes; an empty text (and a test failure) when it cannot be read.
  std::string read_file(std::string_view rel) const;
  std::filesystem::path mkdir(std::string_view rel) const;
  bool exists(std::string_view rel) const;
  void remove(std::string_view rel) const;

 private:
  std::filesystem::path root_;
};

// The names of the entries of a folder, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// Every regular file below `root` (relative path with "/") with its bytes; folders named in
// `skipped` (".git") are not entered.
std::map<std::string, std::string> tree_of(const std::filesystem::path& root,
                                           std::initializer_list<std::string_view> skipped);

}  // namespace vy::test
