#pragma once
// Stand-ins for records owned by subsystems that are not built yet. Each carries the name (and,
// where the application state already relies on them, the fields) its owner will give it; the
// owning module replaces the stand-in with its own definition and this header then includes that
// one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/physics/physics_graph.h"  // PhysicsGraph, owned by the architecture map
#include "app/state/auth_user.h"
#include "app/state/desktop_update_manifest.h"
#include "app/state/diagnostics/problem.h"
#include "app/state/lsp_records.h"
#include "app/state/tasks/workspace_task.h"

namespace vy::app {}  // namespace vy::app
