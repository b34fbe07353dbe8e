// The scope rules over small snapshots: the two-hop file slice, safe mode, the layer filters and
// the 180-node cap.
#include <gtest/gtest.h>

#include <vector>

#include "app/components/arch_map/map_fixtures.h"
#include "app/components/arch_map/map_scope.h"

namespace vy::app {
namespace {

using testing::GraphBuilder;

// Checks how a graph is narrowed to the nodes the map draws, on graphs small enough to follow by
// hand or generated just past a limit. A context copy is cut from the whole graph around a start
// file; compute_map_scope then applies the layer filter to the graph it is given, and its result
// goes from layer_match_ids through shown_ids to visible_ids, the set after the cap. Some tests
// call one step alone, others the whole chain. Ids serve as indexes into the snapshot's nodes,
// which holds because GraphBuilder counts from 0.
ScopedGraph scoped(const GraphSnapshot& s) {
  return {s.nodes, s.edges};
}

// Files A (the start) … with the edges of the slice cases.
struct SliceGraph {
  GraphBuilder g;
  std::uint32_t a, b, c, d, f, h, fa, fb, fc, fd, ff, h1, h2;
  SliceGraph() {
    a = g.file("src/a.ts");
    fa = g.function("fa", "src/a.ts");
    b = g.file("src/b.ts");
    fb = g.function("fb", "src/b.ts");
    c = g.file("src/c.ts");
    fc = g.function("fc", "src/c.ts");
    d = g.file("src/d.ts");
    fd = g.function("fd", "src/d.ts");
    f = g.file("src/f.ts");
    ff = g.function("ff", "src/f.ts");
    h = g.file("src/h.ts");
    // h has two functions so that it can have an edge between different nodes that never leaves
    // the file.
    h1 = g.function("h1", "src/h.ts");
    h2 = g.function("h2", "src/h.ts");
    g.edge(fa, fb);                      // a - b
    g.edge(fb, fc);                      // b - c: two hops from a
    g.edge(fc, fd);                      // c - d: three hops
    g.edge(ff, a, EdgeKind::Imports);    // f's code imports a: direction does not matter
    g.edge(h1, h2);                      // inside h only
    g.edge(fa, fa, EdgeKind::Contains);  // inside a only
  }
};

TEST(ContextFileSlice, HoldsTheFilesWithinTwoFileLevelHopsEitherWay) {
  SliceGraph s;
  // The slice holds File ids only, although most edges join functions: each end counts as the file
  // it belongs to, so fa -> fb is one hop from a to b.
  NodeIdSet slice = context_file_slice(s.g.snapshot.nodes, s.g.snapshot.edges, s.a);
  EXPECT_EQ(slice, (NodeIdSet{s.a, s.b, s.c, s.f}));
}

TEST(ContextFileSlice, AnEdgeInsideOneFileNeverWidensIt) {
  SliceGraph s;
  // Both ends of h1 -> h2 belong to h, so the edge leads to no other file and the start stays
  // alone.
  EXPECT_EQ(context_file_slice(s.g.snapshot.nodes, s.g.snapshot.edges, s.h), (NodeIdSet{s.h}));
}

TEST(BuildContextCopy, HoldsEveryNodeOfTheSliceFilesAndTheEdgesAmongThem) {
  SliceGraph s;
  ContextCopy copy = build_context_copy(s.g.snapshot.nodes, s.g.snapshot.edges, s.a);
  std::vector<std::uint32_t> ids;
  for (const GraphNode& n : copy.nodes) ids.push_back(n.id);
  // Nodes keep snapshot order, not order of distance: c comes before f, though c is two hops from
  // a and f only one.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{s.a, s.fa, s.b, s.fb, s.c, s.fc, s.f, s.ff}));
  // fc -> fd is dropped because d lies outside the slice, and h1 -> h2 because both its ends do.
  // The loop on fa stays, as both its ends are inside.
  EXPECT_EQ(copy.edges, (std::vector<GraphEdge>{{s.fa, s.fb, EdgeKind::References},
                                                {s.fb, s.fc, EdgeKind::References},
                                                {s.ff, s.a, EdgeKind::Imports},
                                                {s.fa, s.fa, EdgeKind::Contains}}));
  EXPECT_TRUE(
      build_context_copy(s.g.snapshot.nodes, s.g.snapshot.edges, std::nullopt).nodes.empty());
}

TEST(FileNodeOf, ResolvesEachKindThroughThePathIndex) {
  GraphBuilder g;
  std::uint32_t app = g.file("web/src/App.tsx");
  std::uint32_t util = g.file("lib\\util.ts");
  std::uint32_t fn = g.function("render", "web\\src\\App.tsx");
  std::uint32_t imp_in_app = g.import("lib/util.ts", "web/src/App.tsx");
  // Its own path matches no File node, so only the import's target can place it.
  std::uint32_t imp_orphan = g.import("lib/util.ts", "missing/file.ts");
  std::uint32_t loose = g.function("loose", std::nullopt);
  FilePathIndex index;
  // Must run before any lookup: file_node_of gets just the node and this index, not the node list.
  index_file_nodes(index, g.snapshot.nodes);
  auto of = [&](std::uint32_t id) { return file_node_of(g.snapshot.nodes[id], index); };
  EXPECT_EQ(of(app), app);
  EXPECT_EQ(of(util), util);
  EXPECT_EQ(of(fn), app);           // backslashes against slashes
  EXPECT_EQ(of(imp_in_app), app);   // an import belongs to the file that holds it
  EXPECT_EQ(of(imp_orphan), util);  // ... and falls back to its target
  EXPECT_EQ(of(loose), std::nullopt);
}

TEST(SafeMode, StartsAboveTwelveHundredNodesOrTwentyFourHundredEdges) {
  struct Case {
    std::size_t nodes, edges;
    bool safe;
  };
  // Each count may reach its limit, and one more of either is enough by itself: 1201 nodes with
  // 2400 edges, or 1200 nodes with 2401.
  for (Case c : {Case{1200, 2400, false}, Case{1201, 2400, true}, Case{1200, 2401, true},
                 Case{0, 0, false}}) {
    // Only the counts matter here, so default-built records will do.
    std::vector<GraphNode> nodes(c.nodes);
    std::vector<GraphEdge> edges(c.edges);
    EXPECT_EQ(is_safe_mode({nodes, edges}), c.safe) << c.nodes << " / " << c.edges;
  }
  // Safe mode turns All into Files; a layer the user picked, such as Data, is kept.
  EXPECT_EQ(effective_filter_of(ArchLayerFilter::All, true), ArchLayerFilter::Files);
  EXPECT_EQ(effective_filter_of(ArchLayerFilter::Data, true), ArchLayerFilter::Data);
  EXPECT_EQ(effective_filter_of(ArchLayerFilter::All, false), ArchLayerFilter::All);
}

// 1,201 nodes: 301 files, each with up to three functions; one table and its user in file 0.
struct LargeGraph {
  GraphBuilder g;
  std::uint32_t table, user, first_file;
  LargeGraph() {
    first_file = g.file("f0.ts");
    user = g.function("user", "f0.ts");
    // No File node exists for schema.sql, so the edge from user is the table's only link to the
    // rest.
    table = g.symbol(NodeKindTag::DbModel, "users", "schema.sql");
    g.edge(user, table);
    // Both loops test the size, so the total stops at exactly 1201, one over the limit. After the
    // first 3 nodes, 299 files of 4 nodes make 1199; f300.ts and a single function fill the last
    // two places.
    for (int i = 1; g.snapshot.nodes.size() < 1201; ++i) {
      std::string path = "f" + std::to_string(i) + ".ts";
      g.file(path);
      for (int k = 0; k < 3 && g.snapshot.nodes.size() < 1201; ++k) {
        g.function("fn" + std::to_string(k), path);
      }
    }
  }
};

TEST(ComputeMapScope, SafeModeShowsFilesUnderAllAndDataWithItsNeighboursUnderData) {
  LargeGraph l;
  std::optional<std::uint32_t> selected;
  MapScope all = compute_map_scope(scoped(l.g.snapshot), ArchMapMode::FullMap, ArchLayerFilter::All,
                                   std::nullopt, selected);
  EXPECT_TRUE(all.safe_mode);
  EXPECT_EQ(all.effective_filter, ArchLayerFilter::Files);
  for (std::uint32_t id : all.shown_ids) {
    EXPECT_EQ(l.g.snapshot.nodes[id].kind.tag, NodeKindTag::File);
  }
  // There are 301 File nodes, so the cap has to cut here.
  EXPECT_EQ(all.visible_ids.size(), MAX_VISIBLE_NODES);

  MapScope data = compute_map_scope(scoped(l.g.snapshot), ArchMapMode::FullMap,
                                    ArchLayerFilter::Data, std::nullopt, selected);
  // The table is the only match. Its user is a function, shown because an edge joins it to the
  // match, and two nodes are far below the cap.
  EXPECT_EQ(data.layer_match_ids, (NodeIdSet{l.table}));
  EXPECT_EQ(data.shown_ids, (NodeIdSet{l.table, l.user}));
  EXPECT_EQ(data.visible_ids, data.shown_ids);
}

// As a real project's graph is: files join only through their imports and symbols, never File to
// File. 400 files in a chain, each importing the one before, each with three functions: 2,000
// nodes, safe mode. From the active file in the middle the cap grows through the files' own
// joins to 180 File cards; a file joined to none is a slice of its own card.
TEST(ComputeMapScope, SafeModeGrowsTheFilesOfTheFocusThroughTheEdgesLiftedToTheirFiles) {
  GraphBuilder g;
  // Functions and imports take ids too, so a file's number is not its id; this list maps one to
  // the other.
  std::vector<std::uint32_t> files;
  for (int i = 0; i < 400; ++i) {
    const std::string path = "src/m" + std::to_string(i) + ".ts";
    files.push_back(g.file(path));
    std::uint32_t first = g.function("f" + std::to_string(i) + "a", path);
    g.edge(files.back(), first, EdgeKind::Contains);
    g.function("f" + std::to_string(i) + "b", path);
    g.function("f" + std::to_string(i) + "c", path);
    if (i > 0) {
      std::uint32_t imp = g.import("src/m" + std::to_string(i - 1) + ".ts", path);
      // This edge does not reach the neighbour: it ends at the import node, which belongs to this
      // same file. The chain therefore holds only if the import's target counts as a join.
      g.edge(files.back(), imp, EdgeKind::Contains);
    }
  }
  // The 2,000th node, after 400 files, 1,200 functions and 399 imports (m0 has none).
  std::uint32_t lone = g.file("src/lone.ts");
  for (const bool from_lone : {false, true}) {
    // Declared afresh in each pass, because compute_map_scope takes the selection by reference and
    // can clear it.
    std::optional<std::uint32_t> selected;
    const std::uint32_t active = from_lone ? lone : files[200];
    MapScope scope = compute_map_scope(scoped(g.snapshot), ArchMapMode::FullMap,
                                       ArchLayerFilter::All, active, selected);
    ASSERT_TRUE(scope.safe_mode);
    if (from_lone) {
      // The free places under the cap are not filled with files that have no join to the focus.
      EXPECT_EQ(scope.visible_ids, (NodeIdSet{lone}));
      continue;
    }
    EXPECT_EQ(scope.visible_ids.size(), MAX_VISIBLE_NODES);
    // The loop below checks 179 files: the active one and 89 on either side. The last of the 180
    // places goes to file 110 or 290, depending on which neighbour is visited first, so neither is
    // checked.
    EXPECT_TRUE(scope.visible_ids.contains(active));
    // Breadth-first: the 90 files on either side of the active one.
    for (int i = 111; i <= 289; ++i) EXPECT_TRUE(scope.visible_ids.contains(files[i])) << i;
  }
}

TEST(ComputeMapScope, ALaneWithoutNodesShowsNothingOnTheWholeGraphAndTheActiveFileOnTheSlice) {
  SliceGraph s;
  std::optional<std::uint32_t> selected;
  MapScope whole = compute_map_scope(scoped(s.g.snapshot), ArchMapMode::FullMap,
                                     ArchLayerFilter::Api, s.a, selected);
  // The active file was passed in here too, but over the whole graph it is not added to an empty
  // match.
  EXPECT_TRUE(whole.shown_ids.empty());
  EXPECT_TRUE(whole.visible_ids.empty());

  ContextCopy copy = build_context_copy(s.g.snapshot.nodes, s.g.snapshot.edges, s.a);
  MapScope slice = compute_map_scope({copy.nodes, copy.edges}, ArchMapMode::Context,
                                     ArchLayerFilter::Api, s.a, selected);
  // The match is just as empty on the slice, yet Context keeps the active file shown, so the board
  // is not left blank.
  EXPECT_TRUE(slice.layer_match_ids.empty());
  EXPECT_EQ(slice.shown_ids, (NodeIdSet{s.a}));
}

TEST(ComputeMapScope, SlicePathFiltersWithinTheSliceAndKeepsTheActiveFile) {
  SliceGraph s;
  ContextCopy copy = build_context_copy(s.g.snapshot.nodes, s.g.snapshot.edges, s.a);
  std::optional<std::uint32_t> selected;
  MapScope files = compute_map_scope({copy.nodes, copy.edges}, ArchMapMode::Context,
                                     ArchLayerFilter::Files, s.a, selected);
  EXPECT_EQ(files.shown_ids, (NodeIdSet{s.a, s.b, s.c, s.f}));
  MapScope code = compute_map_scope({copy.nodes, copy.edges}, ArchMapMode::Context,
                                    ArchLayerFilter::Code, s.a, selected);
  // File nodes do not match Code. Only a is added to the shown set, as the active file; b, c and f
  // stay out though their functions are in.
  EXPECT_EQ(code.layer_match_ids, (NodeIdSet{s.fa, s.fb, s.fc, s.ff}));
  EXPECT_EQ(code.shown_ids, (NodeIdSet{s.a, s.fa, s.fb, s.fc, s.ff}));
}

// `count` functions in one file; the first `connected` of them form a chain from the first.
GraphSnapshot functions(int count, int connected) {
  GraphBuilder g;
  // The builder is fresh, so function i gets id i and the next loop can use its counter as a node
  // id. A connected of 0 or 1 adds no edge.
  for (int i = 0; i < count; ++i) g.function("f" + std::to_string(i), "one.ts");
  for (int i = 1; i < connected; ++i) g.edge(i - 1, i);
  return g.snapshot;
}

TEST(CapVisibleNodes, CutsToOneHundredEightyAndGrowsFromTheFocus) {
  struct Case {
    int count, connected;
    std::optional<std::uint32_t> focus;
    std::size_t visible;
  };
  // With a focus, only nodes reachable from it are kept: one without edges leaves 1, a chain of 20
  // leaves 20, and a chain of 300 stops at 180. The id 999 is not among the 200 nodes, so it acts
  // as no focus and the first 180 are taken.
  for (Case c :
       {Case{180, 0, std::nullopt, 180}, Case{181, 0, std::nullopt, 180}, Case{181, 0, 0u, 1},
        Case{200, 20, 0u, 20}, Case{400, 300, 0u, 180}, Case{200, 20, 999u, 180}}) {
    GraphSnapshot s = functions(c.count, c.connected);
    NodeIdSet shown;
    // Every node is put in the shown set, so what is missing afterwards was removed by the cap.
    for (const GraphNode& n : s.nodes) shown.insert(n.id);
    NodeIdSet visible = cap_visible_nodes(shown, scoped(s), c.focus);
    EXPECT_EQ(visible.size(), c.visible) << c.count << " " << c.connected;
    if (!c.focus || *c.focus == 999u) {
      // Without a shown focus: the first ids in scoped-node order.
      for (std::uint32_t id = 0; id < c.visible; ++id) EXPECT_TRUE(visible.contains(id)) << id;
    }
  }
}

TEST(ComputeMapScope, ASelectionOutsideTheScopeIsClearedAndTheCapGrowsFromTheActiveFile) {
  GraphBuilder g;
  std::uint32_t active = g.file("one.ts");
  std::uint32_t previous = 0;
  for (int i = 0; i < 199; ++i) {
    std::uint32_t fn = g.function("f" + std::to_string(i), "one.ts");
    // The first function hangs off the active file and the next 19 off the one before, a chain of
    // 20; the other 179 have no edge.
    if (i < 20) g.edge(i == 0 ? active : previous, fn);
    previous = fn;
  }
  // No node has this id. The selection is passed by reference and comes back empty, and the focus
  // for the cap falls to the active file.
  std::optional<std::uint32_t> selected = 5000;
  MapScope scope = compute_map_scope(scoped(g.snapshot), ArchMapMode::Context, ArchLayerFilter::All,
                                     active, selected);
  EXPECT_EQ(selected, std::nullopt);
  EXPECT_EQ(scope.shown_ids.size(), 200u);
  EXPECT_EQ(scope.visible_ids.size(), 21u);  // the active file and its chain of 20
  EXPECT_TRUE(scope.visible_ids.contains(active));
}

TEST(EdgeHelpers, LayerTouchAndVisibleKinds) {
  NodeIdSet layer{1};
  // Under All the set plays no part, so an empty one still gives true; under a layer an empty set
  // matches no edge.
  EXPECT_TRUE(edge_touches_layer_set({5, 6, EdgeKind::Contains}, ArchLayerFilter::All, {}));
  EXPECT_FALSE(edge_touches_layer_set({1, 6, EdgeKind::Contains}, ArchLayerFilter::Ui, {}));
  // One end in the set is enough, and here it is the target.
  EXPECT_TRUE(edge_touches_layer_set({6, 1, EdgeKind::Contains}, ArchLayerFilter::Ui, layer));
  EXPECT_FALSE(edge_touches_layer_set({5, 6, EdgeKind::Contains}, ArchLayerFilter::Ui, layer));

  std::vector<GraphEdge> edges = {{1, 2, EdgeKind::Imports},
                                  {1, 2, EdgeKind::References},
                                  {2, 1, EdgeKind::Contains},
                                  {1, 3, EdgeKind::Imports}};
  // Pairs have a direction, so 1 -> 2 and 2 -> 1 are separate entries. 1 -> 3 is left out because
  // 3 is not visible, and four edges give two entries.
  EdgeKindMap kinds = collect_visible_edge_kinds(edges, {1, 2});
  EXPECT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds.at(edge_pair_key(1, 2)), EdgeKind::References);  // the later edge of the pair
  EXPECT_EQ(kinds.at(edge_pair_key(2, 1)), EdgeKind::Contains);
}

}  // namespace
}  // namespace vy::app
