/*
 * Drives get_file_tree, read_file_excerpt, search_in_files and write_file through call_tool,
 * passing raw JSON argument text and a context rooted at a temporary workspace. The tests put real
 * files, symlinks and fifos on disk, then compare the text a tool prints with its structured data,
 * or compare the exact error message of a refusal. For writes the disk is read back as well, and
 * so is the task journal saved under the same root. Steps within a test build on each other, so
 * their order matters.
 */
#include "core/mcp/tools/file_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mcp/tools/task_journal.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace vy::test;

// Keeps the tool's own order, which the prefix and folder-first checks rely on. A missing
// "entries" key or a non-string entry throws and so fails the test instead of looking like an
// empty listing. Call it after asserting success.
std::vector<std::string> entries_of(const ToolResult& result) {
  std::vector<std::string> entries;
  for (const auto& entry : result.data->at("entries")) entries.push_back(entry.get<std::string>());
  return entries;
}

TEST(GetFileTree, ListsEverythingToTheDepthWithoutTheRoot) {
  TempWorkspace ws;
  ws.write_file("a/b/c/d.txt", "");
  // Five levels down, one more than d.txt. The expected list has the folder a/b/c/d but not e.txt,
  // which pins the default depth at four.
  ws.write_file("a/b/c/d/e.txt", "");
  ws.write_file(".git/HEAD", "ref: refs/heads/main\n");
  ws.write_file("node_modules/pkg/index.js", "");
  TempWorkspace outside;
  outside.write_file("secret.txt", "");
  // A link to a folder is listed as the entry "out" but not entered, so out/secret.txt must not
  // show up below.
  fs::create_symlink(outside.root(), ws.path("out"));

  const auto result = call_tool(tool_context(ws.root()), "get_file_tree", "{}");
  ASSERT_TRUE(result) << result.error().message();
  std::vector<std::string> entries = entries_of(*result);
  std::string listing;
  for (const auto& entry : entries) listing += entry + "\n";
  EXPECT_EQ(result->stdout, listing);
  EXPECT_EQ(result->data->at("root"), ws.root().string());
  // Sorted because the order among siblings is not part of the contract. The order checks further
  // down take a fresh, unsorted copy from the result.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{".git", ".git/HEAD", "a", "a/b", "a/b/c", "a/b/c/d",
                                               "a/b/c/d.txt", "node_modules", "node_modules/pkg",
                                               "node_modules/pkg/index.js", "out"}));
  // Folders come before what they hold.
  const std::vector<std::string> walked = entries_of(*result);
  // Gives the position in the walk. A name that is absent would give the list's size, but the
  // comparison above has already proved both names present.
  const auto at = [&](const char* entry) {
    return std::ranges::find(walked, entry) - walked.begin();
  };
  EXPECT_LT(at("a/b"), at("a/b/c/d.txt"));

  // A limit of zero is taken literally: the call succeeds with nothing listed, rather than falling
  // back to the default or being refused.
  for (const char* args : {R"({"max_entries":0})", R"({"max_depth":0})"}) {
    const auto empty = call_tool(tool_context(ws.root()), "get_file_tree", args);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stdout, "") << args;
    EXPECT_EQ(empty->data->at("entries"), ordered_json::array()) << args;
  }
  const auto three = call_tool(tool_context(ws.root()), "get_file_tree", R"({"max_entries":3})");
  ASSERT_TRUE(three);
  // The entry limit cuts the same walk short, so three entries are the first three of the full
  // listing. This needs two calls over an unchanged folder to walk in the same order.
  EXPECT_EQ(entries_of(*three), std::vector<std::string>(walked.begin(), walked.begin() + 3));
  EXPECT_EQ(error_of(call_tool(tool_context(ws.path("missing")), "get_file_tree", "{}")),
            "No such file or directory (os error 2)");
}

class ReadFileExcerpt : public ::testing::Test {
 protected:
  // Returns the structured data on success and the error message as a JSON string on failure, so
  // one EXPECT_EQ can check either outcome. Each successful call also has its printed text checked
  // against the excerpt.
  ordered_json data(const char* args) {
    const auto result = call_tool(tool_context(ws_.root()), "read_file_excerpt", args);
    if (!result) return result.error().message();
    EXPECT_EQ(result->stdout, result->data->at("excerpt"));
    return *result->data;
  }
  TempWorkspace ws_;
};

TEST_F(ReadFileExcerpt, RangesAndNumbering) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "line " + std::to_string(i) + "\n";
  ws_.write_file("ten.txt", ten);
  ws_.write_file("empty.txt", "");
  ws_.write_file("crlf.txt", "one\r\ntwo\r\nlast");
  std::string many;
  for (int i = 1; i <= 12345; ++i) many += "x\n";
  ws_.write_file("many.txt", many);

  // A start past the end is pulled back to line_count + 1, here 11, and end_line is one less, 10.
  // An empty range thus always reads as end = start - 1, and the empty file below follows the same
  // rule with 1 and 0.
  const auto past = data(R"({"path":"ten.txt","start_line":50})");
  EXPECT_EQ(
      past,
      ordered_json::parse(
          R"({"path":"ten.txt","start_line":11,"end_line":10,"line_count":10,"excerpt":""})"));
  EXPECT_EQ(data(R"({"path":"empty.txt"})"),
            ordered_json::parse(
                R"({"path":"empty.txt","start_line":1,"end_line":0,"line_count":0,"excerpt":""})"));
  EXPECT_EQ(data(R"({"path":"  ten.txt ","start_line":0,"max_lines":2})")["excerpt"],
            "   1 line 1\n   2 line 2");
  // A max_lines of zero still yields one line, unlike the zero limits of get_file_tree.
  EXPECT_EQ(data(R"({"path":"ten.txt","start_line":7,"max_lines":0})")["excerpt"], "   7 line 7");
  // The carriage returns are dropped, and a last line without a newline still counts as a line.
  EXPECT_EQ(data(R"({"path":"crlf.txt"})")["excerpt"], "   1 one\n   2 two\n   3 last");
  EXPECT_EQ(data(R"({"path":"many.txt","max_lines":1000})")["end_line"], 400);
  // Five digits outgrow the four-column number field, which widens instead of cutting the number.
  EXPECT_EQ(data(R"({"path":"many.txt","start_line":12345})")["excerpt"], "12345 x");
  EXPECT_EQ(data(R"({"path":"many.txt","start_line":12345})")["line_count"], 12345);
}

TEST_F(ReadFileExcerpt, RefusalsAndReadErrors) {
  // The first line is valid text, yet the bad bytes on the second make the whole read fail; no
  // partial excerpt comes back.
  ws_.write_file("bad.txt", "ok\n\xff\xfe\n");
  ws_.write_file("src/real.txt", "inside\n");
  fs::create_symlink("real.txt", ws_.path("src/alias.txt"));
  fs::create_symlink("/etc/hostname", ws_.path("hostname"));
  // Opening a fifo for reading normally waits for a writer. There is none here, so a tool that
  // opened it that way would hang the test instead of reporting an error.
  ASSERT_EQ(::mkfifo(ws_.path("pipe").c_str(), 0600), 0);

  EXPECT_EQ(data(R"({"path":"bad.txt"})"), "stream did not contain valid UTF-8");
  EXPECT_EQ(data(R"({"path":"missing.txt"})"), "No such file or directory (os error 2)");
  EXPECT_EQ(data(R"({"path":"src"})"), "Is a directory (os error 21)");
  // A blank path trims to nothing and then means the workspace root, which is a directory.
  EXPECT_EQ(data(R"({"path":"   "})"), "Is a directory (os error 21)");
  EXPECT_EQ(data(R"({"path":7})"), "path must be a string");
  EXPECT_EQ(data(R"({"path":"hostname"})"), "path resolves outside the workspace");
  EXPECT_EQ(data(R"({"path":"pipe"})"), "not a regular file");
  // Links are judged by where they lead: this one stays inside the workspace and is followed,
  // while "hostname" above leaves it and is refused.
  EXPECT_EQ(data(R"({"path":"src/alias.txt"})")["excerpt"], "   1 inside");
  // The JSON escape decodes to a single backslash, which is accepted as a separator to find
  // src/real.txt. The reported path keeps the caller's spelling.
  EXPECT_EQ(data(R"({"path":"src\\real.txt"})")["path"], "src\\real.txt");
}

TEST(SearchInFiles, FindsLiteralTextInTextFilesBelowTheRoot) {
  TempWorkspace outer;
  // The workspace itself lies in a folder named like an ignored one.
  const fs::path root = outer.mkdir("build/app");
  // Writes below root, which is a subfolder of the temporary workspace, and uses binary mode so
  // the invalid byte in bin.dat lands unchanged.
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::FILE* file = std::fopen((root / rel).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  };
  write("src/a.rs", "fn Alpha() {}\n  let alpha = 1;  \nЖук ALPHA\n");
  write("src/b.rs", "жук\n");
  // Contains the query on a valid line, but the file is not UTF-8: it counts as scanned and gives
  // no match.
  write("bin.dat", "alpha\n\xff\n");
  write("target/debug/out.rs", "alpha\n");
  write("node_modules/x/i.js", "alpha\n");
  write(".git/config", "alpha\n");
  write(".ostrel/task_journal.json", "alpha\n");
  write(".ostrel-staging/tx-AAAAAA/__backup/src/a.rs", "alpha\n");
  // Neither the link nor the fifo is scanned. Following the link would report the hits of a.rs
  // twice and raise the count of scanned files to four.
  fs::create_symlink(root / "src/a.rs", root / "link.rs");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  const auto result = call_tool(tool_context(root), "search_in_files", R"({"query":"  alpha  "})");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->data->at("query"), "alpha");
  EXPECT_EQ(result->data->at("case_sensitive"), false);
  EXPECT_EQ(result->data->at("scanned_files"), 3);  // a.rs, b.rs, bin.dat
  EXPECT_EQ(result->data->at("matches"),
            ordered_json::parse(R"([{"path":"src/a.rs","line":1,"text":"fn Alpha() {}"},
                                    {"path":"src/a.rs","line":2,"text":"let alpha = 1;"},
                                    {"path":"src/a.rs","line":3,"text":"Жук ALPHA"}])"));
  EXPECT_EQ(result->stdout,
            "src/a.rs:1: fn Alpha() {}\nsrc/a.rs:2: let alpha = 1;\nsrc/a.rs:3: Жук ALPHA");

  // A failed call yields 99, a count none of the checks below expects, so a refusal cannot pass
  // for a result.
  auto count = [&](const char* args) {
    const auto found = call_tool(tool_context(root), "search_in_files", args);
    return found ? found->data->at("matches").size() : 99u;
  };
  EXPECT_EQ(count(R"({"query":"Alpha","case_sensitive":true})"), 1u);
  EXPECT_EQ(count(R"({"query":"жук"})"), 1u);  // only ASCII letters change case
  EXPECT_EQ(count(R"({"query":"alpha","max_matches":1})"), 1u);
  // A max_matches of zero is raised to one.
  EXPECT_EQ(count(R"({"query":"alpha","max_matches":0})"), 1u);
  for (const char* args : {R"({"query":"   "})", R"({"query":null})", "{}"}) {
    EXPECT_EQ(error_of(call_tool(tool_context(root), "search_in_files", args)),
              "query is required");
  }
  EXPECT_EQ(error_of(call_tool(tool_context(root), "search_in_files", R"({"query":3})")),
            "query must be a string");
}

TEST(WriteFile, WritesByRenameAndRecordsAJournalInProgress) {
  TempWorkspace ws;
  ws.write_file("kept.txt", "old");
  // Two names for one inode. Writing in place would change the text under both, so the second name
  // tells a rename from an overwrite.
  ASSERT_EQ(::link(ws.path("kept.txt").c_str(), ws.path("hard-link.txt").c_str()), 0);
  const ToolContext context = tool_context(ws.root());

  const auto replaced =
      call_tool(context, "write_file", R"({"path":" kept.txt ","content":"new"})");
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(replaced->stdout, "wrote kept.txt");
  EXPECT_EQ(*replaced->data, ordered_json::parse(R"({"path":"kept.txt","bytes":3})"));
  EXPECT_EQ(ws.read_file("kept.txt"), "new");
  EXPECT_EQ(ws.read_file("hard-link.txt"), "old");  // a new file was renamed into place

  const auto empty = call_tool(context, "write_file", R"({"path":"a/b/empty.txt","content":""})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->data->at("bytes"), 0);
  EXPECT_EQ(ws.read_file("a/b/empty.txt"), "");
  // The size is counted in UTF-8 bytes, not letters: three Cyrillic letters of two bytes each make
  // 6.
  EXPECT_EQ(
      call_tool(context, "write_file", R"({"path":"c.txt","content":"Жук"})")->data->at("bytes"),
      6);

  TaskJournal journal = new_task_journal("refactor", std::nullopt);
  ASSERT_TRUE(save_task_journal(journal, ws.root()));
  // The journal lists a path as the caller spelled it. Repeating a spelling adds nothing, but the
  // forward-slash form becomes a second entry although all three writes hit the same file.
  ASSERT_TRUE(call_tool(context, "write_file", R"({"path":"src\\lib.rs","content":"x"})"));
  ASSERT_TRUE(call_tool(context, "write_file", R"({"path":"src\\lib.rs","content":"y"})"));
  ASSERT_TRUE(call_tool(context, "write_file", R"({"path":"src/lib.rs","content":"z"})"));
  EXPECT_EQ(ws.read_file("src/lib.rs"), "z");
  EXPECT_EQ((*load_task_journal(ws.root()))->modified_files,
            (std::vector<std::string>{"src\\lib.rs", "src/lib.rs"}));
  // Reloaded before the status changes, because the copy in memory predates the writes and saving
  // it would wipe the recorded paths.
  journal = **load_task_journal(ws.root());
  journal.status = TaskStatus::Completed;
  ASSERT_TRUE(save_task_journal(journal, ws.root()));
  // The write itself succeeds, but a completed journal gains no further entries.
  ASSERT_TRUE(call_tool(context, "write_file", R"({"path":"later.rs","content":""})"));
  EXPECT_EQ((*load_task_journal(ws.root()))->modified_files, journal.modified_files);

  // Two of these calls lack content too, yet the error names the path: the path is checked first.
  for (const char* args : {R"({"path":"   "})", R"({"content":"x"})", R"({"path":null})"}) {
    EXPECT_EQ(error_of(call_tool(context, "write_file", args)), "path is required") << args;
  }
  EXPECT_EQ(error_of(call_tool(context, "write_file", R"({"path":1})")), "path must be a string");
}

// A call cut short or malformed is refused before anything is written: the file keeps its bytes,
// a new one is not made. The empty text is written only when sent.
TEST(WriteFile, RefusesACallWithoutItsContent) {
  struct Case {
    const char* args;
    const char* error;
  };
  // Absent and null content share one error, and any other type gets its own. Each is tried on a
  // file that exists and on one that does not.
  const std::vector<Case> cases = {
      {R"({"path":"a.py"})", "content is required"},
      {R"({"path":"a.py","content":null})", "content is required"},
      {R"({"path":"a.py","content":7})", "content must be a string"},
      {R"({"path":"a.py","content":["x"]})", "content must be a string"},
      {R"({"path":"new.py"})", "content is required"},
      {R"({"path":"new.py","content":false})", "content must be a string"},
  };
  const std::string kept = "def f():\n    return 1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A fresh workspace per case, so a file made by one case cannot affect the folder listing of
    // the next.
    TempWorkspace ws;
    ws.write_file("a.py", kept);
    EXPECT_EQ(error_of(call_tool(tool_context(ws.root()), "write_file", c.args)), c.error);
    EXPECT_EQ(ws.read_file("a.py"), kept);
    // The listing would also reveal a temporary file left behind, not just a new.py created by
    // mistake.
    EXPECT_EQ(folder_names(ws.root()), std::vector<std::string>{"a.py"});
  }
  TempWorkspace ws;
  ws.write_file("a.py", kept);
  const auto emptied =
      call_tool(tool_context(ws.root()), "write_file", R"({"path":"a.py","content":""})");
  ASSERT_TRUE(emptied) << emptied.error().message();
  EXPECT_EQ(emptied->stdout, "wrote a.py");
  EXPECT_EQ(ws.read_file("a.py"), "");
}

TEST(WriteFile, NeverLeavesTheWorkspaceNorBlocksOnAFifo) {
  TempWorkspace ws;
  TempWorkspace outside;
  fs::create_symlink(outside.root(), ws.path("out"));
  // The target does not exist, so a check that looks at existing files alone would miss it, and
  // writing through the link would create a file outside.
  fs::create_symlink(outside.path("new.txt"), ws.path("dangling.txt"));
  ASSERT_EQ(::mkfifo(ws.path("pipe").c_str(), 0600), 0);
  const ToolContext context = tool_context(ws.root());

  EXPECT_EQ(error_of(call_tool(context, "write_file", R"({"path":"out/a.txt","content":"x"})")),
            "path resolves outside the workspace");
  // With backslashes as separators this passes through the link into a folder that does not exist
  // yet. The emptiness check below proves that "deep" was not created before the refusal.
  EXPECT_EQ(
      error_of(call_tool(context, "write_file", R"({"path":"out\\deep\\a.txt","content":"x"})")),
      "path resolves outside the workspace");
  EXPECT_EQ(error_of(call_tool(context, "write_file", R"({"path":"dangling.txt","content":"x"})")),
            "path resolves outside the workspace");
  EXPECT_TRUE(fs::is_empty(outside.root()));
  EXPECT_EQ(error_of(call_tool(context, "write_file", R"({"path":"pipe","content":"x"})")),
            "not a regular file");
  EXPECT_EQ(error_of(call_tool(context, "write_file", R"({"path":"../x.txt","content":"x"})")),
            "parent traversal is not allowed");
}

}  // namespace
}  // namespace vy
