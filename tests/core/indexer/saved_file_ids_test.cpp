// Saving one file re-indexes it in place: every declaration that is still there with the same
// weight keeps its node id (its span follows it), the declarations of the other files keep theirs,
// the graph ends equal to a fresh build and the delta of each save tells every change.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/indexer/build.h"
#include "core/indexer/graph_dump.h"
#include "core/indexer/watch.h"
#include "core/runtime/runtime.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

// A declaration as a reader names it: its file, kind and title (an endpoint's names its method,
// path and handler).
using Declaration = std::tuple<std::string, NodeKindTag, std::string>;

// A node without a file path gets an empty one, so such nodes are told apart by kind and title
// alone.
Declaration declaration_of(const GraphNode& node) {
  return {node.meta.file_path.value_or(""), node.kind.tag, node.meta.title};
}

// Ids of the declarations (no File or Import nodes) that occur once.
std::map<Declaration, NodeIndex> declaration_ids(const GraphSnapshot& snapshot) {
  // Repeated keys are collected first and erased after the loop. Erasing one on its second
  // occurrence would let a third one back in as if it were unique.
  std::map<Declaration, NodeIndex> ids;
  std::set<Declaration> repeated;
  for (const GraphNode& node : snapshot.nodes) {
    if (node.kind.tag == NodeKindTag::File || node.kind.tag == NodeKindTag::Import) continue;
    Declaration key = declaration_of(node);
    if (!ids.emplace(key, node.id).second) repeated.insert(key);
  }
  for (const Declaration& key : repeated) ids.erase(key);
  return ids;
}

// The titles of the file's symbols in the order its Contains edges are walked (parse order).
std::vector<std::string> contained_titles(const GraphIndex& index, const std::string& key) {
  // The read access is held for the whole walk. The file needs a File node, since the lookup is
  // used unchecked.
  auto graph = index.graph->read();
  std::vector<std::string> titles;
  graph->for_each_outgoing(*graph->file_node(key), [&](EdgeIndex, const EdgeEnds& ends) {
    if (ends.kind == EdgeKind::Contains)
      titles.push_back(graph->build_graph_node(ends.to).meta.title);
  });
  return titles;
}

// A graph as deltas describe it: nodes by id and the set of edges.
struct Mirror {
  // Edges form a set, so two edges with the same ends and kind count as one here; the sorted
  // dumps, which keep repeats, compare their number.
  std::map<NodeIndex, GraphNode> nodes;
  std::set<std::tuple<NodeIndex, NodeIndex, EdgeKind>> edges;

  explicit Mirror(const GraphSnapshot& snapshot) {
    for (const GraphNode& node : snapshot.nodes) nodes.emplace(node.id, node);
    for (const GraphEdge& edge : snapshot.edges) edges.emplace(edge.from, edge.to, edge.kind);
  }
  // Removals go before additions, so an id or edge that a delta lists in both ends up present. An
  // upserted node replaces the whole stored record, since the id may already be there with an old
  // span.
  void apply(const GraphDelta& delta) {
    for (NodeIndex id : delta.removed_node_ids) nodes.erase(id);
    for (const GraphNode& node : delta.upserted_nodes) nodes.insert_or_assign(node.id, node);
    for (const GraphEdge& edge : delta.removed_edges) edges.erase({edge.from, edge.to, edge.kind});
    for (const GraphEdge& edge : delta.added_edges) edges.emplace(edge.from, edge.to, edge.kind);
  }
  friend bool operator==(const Mirror&, const Mirror&) = default;
};

// A declaration belongs in moved only if it exists, once and under the same title, both before and
// after the save. New, renamed and removed ones are not compared by id, so leaving them out is
// right.
struct Save {
  std::string text;                // the saved file's new content
  std::vector<std::string> moved;  // its declarations whose span changes (and so are upserted)
};

// The saves run in order on one index, each replacing the whole text of the saved file, and each
// is judged against the state the previous one left. The saved path has to be one of files.
struct IdCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::string saved;
  std::vector<Save> saves;
};

// Function g calls the imported f and k calls nothing, so when b.ts is saved this file has
// declarations with and without a link into it, and the ids of both have to stay.
const std::string kCaller =
    "import { f } from './b';\nexport function g() {\n  f();\n}\nexport function k() {}\n";

// To fill in moved, compare lines with the previous text. When f becomes f2, h stays on its line,
// so the list is empty. When f is removed, h goes up a line and is listed; adding f below it again
// moves nothing. Changing only the import from './b' to './c' moves nothing either. A name
// declared twice is left out of the id check, so the case with two f lists just h. An endpoint's
// title contains its handler, hence "GET /items -> listing".
std::vector<IdCase> id_cases() {
  return {
      {"a declaration renamed",
       {{"a.ts", kCaller}, {"b.ts", "export function f() {}\nexport function h() {}\n"}},
       "b.ts",
       {{"export function f2() {}\nexport function h() {}\n", {}}}},
      {"declarations moved",
       {{"a.ts", kCaller}, {"b.ts", "export function f() {}\nexport function h() {}\n"}},
       "b.ts",
       {{"\n\nexport function h() {}\n\nexport function f() {}\n", {"f", "h"}}}},
      {"a declaration removed and added again",
       {{"a.ts", kCaller}, {"b.ts", "export function f() {}\nexport function h() {}\n"}},
       "b.ts",
       {{"export function h() {}\n", {"h"}},
        {"export function h() {}\nexport function f() {}\n", {}}}},
      {"a declaration's kind changed",
       {{"a.ts", kCaller}, {"b.ts", "export function f() {}\nexport function h() {}\n"}},
       "b.ts",
       {{"export class f {}\nexport function h() {}\n", {}}}},
      {"a name declared twice in one file",
       {{"p.py", "def f():\n    pass\n\ndef h():\n    pass\n"}},
       "p.py",
       {{"def f():\n    pass\n\ndef f():\n    pass\n\ndef h():\n    pass\n", {"h"}},
        {"def h():\n    pass\n\ndef f():\n    pass\n", {"h"}}}},
      {"an imported name that appears only with the save",
       {{"a.ts", kCaller}, {"b.ts", "export function h() {}\n"}},
       "b.ts",
       {{"export function h() {}\nexport function f() {}\n", {}}}},
      {"declarations added between, before and after the others, and removed",
       {{"a.ts", kCaller}, {"b.ts", "export function f() {}\nexport function h() {}\n"}},
       "b.ts",
       {{"export function f() {}\nexport function x() {}\nexport function h() {}\n", {"h"}},
        {"export function w() {}\nexport function f() {}\nexport function x() {}\n"
         "export function h() {}\nexport function y() {}\n",
         {"f", "x", "h"}},
        {"export function f() {}\nexport function h() {}\nexport function y() {}\n",
         {"f", "h", "y"}}}},
      {"a declaration added with a call to it",
       {{"c.ts", "export function g() {}\nexport function k() {}\n"}},
       "c.ts",
       {{"export function g() {\n  x();\n}\nexport function x() {}\nexport function k() {}\n",
         {"g", "k"}}}},
      {"a same-file call added and removed",
       {{"c.ts", "export function g() {}\nexport function k() {}\n"}},
       "c.ts",
       {{"export function g() {\n  k();\n}\nexport function k() {}\n", {"g", "k"}},
        {"export function g() {}\nexport function k() {}\n", {"g", "k"}}}},
      {"the importer itself saved",
       {{"a.ts", kCaller}, {"b.ts", "export function f() {}\n"}},
       "a.ts",
       {{"import { f } from './b';\nexport function k() {}\nexport function g() {\n  f();\n}\n",
         {"g", "k"}},
        {"import { f } from './c';\nexport function k() {}\nexport function g() {\n  f();\n}\n",
         {}}}},
      {"an endpoint's handler renamed",
       {{"openapi.yaml",
         "openapi: 3.0.3\ninfo:\n  title: T\n  version: \"1\"\npaths:\n  /items:\n    get:\n"
         "      operationId: items\n"},
        {"api.py", "@router.get(\"/items\")\ndef items():\n    pass\n\ndef other():\n    pass\n"}},
       "api.py",
       {{"@router.get(\"/items\")\ndef listing():\n    pass\n\ndef other():\n    pass\n", {}},
        {"\n@router.get(\"/items\")\ndef listing():\n    pass\n\ndef other():\n    pass\n",
         {"listing", "GET /items -> listing", "other"}}}},
  };
}

// Each step takes a snapshot, saves, applies the change and takes another, then asks three things:
// whether the graph equals a fresh build, whether the delta replayed on the first snapshot gives
// the second, and whether ids survived. The checks complement each other, as a full rebuild in
// place could pass the first two and still hand out new ids.
TEST(SavedFileIds, EachSaveKeepsUntouchedIdsAndEndsOnAFreshBuild) {
  Runtime runtime(2);
  for (const IdCase& c : id_cases()) {
    SCOPED_TRACE(c.name);
    test::TempWorkspace ws("vy-saved-ids");
    for (const auto& [path, text] : c.files) ws.write_file(path, text);
    GraphIndex index = new_graph_index(ws.root());
    ASSERT_TRUE(build_index(runtime, index));
    for (size_t step = 0; step < c.saves.size(); ++step) {
      SCOPED_TRACE("save " + std::to_string(step + 1));
      const Save& save = c.saves[step];
      // Has to be taken before the change is applied: it is the base for replaying the delta and
      // the source of the ids that must be kept.
      const GraphSnapshot before = snapshot_graph_index(index);
      ws.write_file(c.saved, save.text);
      // Called directly, with no watcher running, so the two snapshots enclose exactly this save
      // and the returned delta covers it alone.
      const GraphDelta delta = apply_path_changes(runtime, index, {ws.path(c.saved)});
      const GraphSnapshot after = snapshot_graph_index(index);

      GraphIndex fresh = new_graph_index(ws.root());
      ASSERT_TRUE(build_index(runtime, fresh));
      // Compared as dumps because the fresh index gives out its own node ids, which need not match
      // those of an index that has been through saves.
      EXPECT_EQ(test::dump_graph(after), test::dump_graph(fresh))
          << test::dump_difference(test::dump_graph(after), test::dump_graph(fresh));
      // The dumps are sorted and so cannot show a wrong order; the order of symbols within the
      // file is compared separately.
      EXPECT_EQ(contained_titles(index, c.saved), contained_titles(fresh, c.saved));

      // Replays the delta on the old state. Unlike the dumps this compares ids and whole node
      // records, so a changed node that the delta leaves out is noticed.
      Mirror told(before);
      told.apply(delta);
      EXPECT_TRUE(told == Mirror(after)) << "the delta does not tell every change";

      // Every declaration found before and after, in any file, has one id; one that did not move
      // is not in the delta.
      const std::map<Declaration, NodeIndex> after_ids = declaration_ids(after);
      std::set<NodeIndex> upserted;
      for (const GraphNode& node : delta.upserted_nodes) upserted.insert(node.id);
      size_t kept = 0;
      for (const auto& [declaration, id] : declaration_ids(before)) {
        auto now = after_ids.find(declaration);
        // Gone, renamed, changed in kind or no longer unique: there is no single counterpart whose
        // id could be compared.
        if (now == after_ids.end()) continue;
        EXPECT_EQ(now->second, id) << std::get<0>(declaration) << " " << std::get<2>(declaration);
        // The titles in moved count for the saved file only; a declaration of another file is
        // expected to stay out of the delta even if it shares such a title.
        const bool moved = std::get<0>(declaration) == c.saved &&
                           std::ranges::count(save.moved, std::get<2>(declaration)) > 0;
        // Works in both directions: a moved declaration missing from the delta fails, and so does
        // an unmoved one that is upserted needlessly.
        EXPECT_EQ(upserted.contains(id), moved) << std::get<2>(declaration);
        ++kept;
      }
      // Without a match the loop above would check nothing and pass, so at least one declaration
      // has to be found on both sides of each save.
      EXPECT_GT(kept, 0u);
    }
  }
}

}  // namespace
}  // namespace vy
