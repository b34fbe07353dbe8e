// The user road's fixture workspace: a TSX component whose function fetches a route of an
// Express-style router, a router file, the app that mounts it under a prefix, and a helper; and
// the graph the indexer builds over it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>

#include "core/graph/graph_index.h"
#include "core/indexer/build.h"
#include "core/runtime/runtime.h"

namespace vy::app::testing {

inline constexpr const char* kUserListPath = "web/UserList.tsx";

inline void write_road_workspace(const std::filesystem::path& root) {
  auto write = [&](const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((root / rel).parent_path());
    FILE* f = std::fopen((root / rel).c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  write("config.ts", "export const API_PREFIX = '/api';\n");
  write("routes/users.ts",
        "import { Router } from 'express';\n"
        "import { formatUser } from '../lib/format';\n"
        "const router = Router();\n"
        "router.get('/users', listUsers);\n"
        "export function listUsers(req, res) { res.json([formatUser({})]); }\n"
        "export default router;\n");
  write("app.ts",
        "import express from 'express';\n"
        "import usersRouter from './routes/users';\n"
        "import { API_PREFIX } from './config';\n"
        "const app = express();\n"
        "app.use(API_PREFIX, usersRouter);\n");
  write("lib/format.ts", "export function formatUser(user) { return user; }\n");
  write(kUserListPath,
        "import { formatUser } from '../lib/format';\n"
        "export function UserList() {\n"
        "  async function load() { const res = await fetch(\"/api/users\"); return res.json(); }\n"
        "  return <ul onClick={load} />;\n"
        "}\n");
}

// The snapshot with its nodes listed by file, place, kind and title: the indexer's parallel build
// lists them in the order its jobs finish, and the layout (so where each card lands once the cards
// are moved apart) follows that list.
inline GraphSnapshot in_stable_order(GraphSnapshot snapshot) {
  auto key = [](const GraphNode& n) {
    const GraphSourceSpan span = n.meta.source_span.value_or(GraphSourceSpan{});
    return std::tuple{n.meta.file_path ? n.meta.file_path->str() : std::string(), span.start_line,
                      span.start_character, static_cast<int>(n.kind.tag), n.meta.title.str()};
  };
  std::stable_sort(snapshot.nodes.begin(), snapshot.nodes.end(),
                   [&](const GraphNode& a, const GraphNode& b) { return key(a) < key(b); });
  return snapshot;
}

// The graph of the workspace as the indexer's full build leaves it.
inline GraphSnapshot index_workspace(const std::filesystem::path& root) {
  GraphIndex index = new_graph_index(root);
  Runtime runtime(2);
  if (!build_index(runtime, index)) return {};
  return snapshot_graph_index(index);
}

}  // namespace vy::app::testing
