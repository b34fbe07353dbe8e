#pragma once
// The map's vocabulary: its two modes, the five lanes a node kind belongs to, the six layer
// filters, and the sets of node ids the scope rules work with.

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "core/code_model/graph_model.h"

namespace vy::app {

enum class ArchMapMode : std::uint8_t { Context = 0, FullMap = 1 };

enum class ArchLane : std::uint8_t { Database = 1, Api = 2, Ui = 3, Code = 4, Files = 5 };

// 1 to 5 choose the lane with the same code; All chooses none.
enum class ArchLayerFilter : std::uint8_t {
  All = 0,
  Data = 1,
  Api = 2,
  Ui = 3,
  Code = 4,
  Files = 5
};

inline constexpr std::size_t SAFE_MODE_MAX_NODES = 1200;
inline constexpr std::size_t SAFE_MODE_MAX_EDGES = 2400;
inline constexpr std::size_t MAX_VISIBLE_NODES = 180;
inline constexpr int SLICE_PASSES = 2;

using NodeIdSet = std::unordered_set<std::uint32_t>;

// The lane code of a node kind.
std::uint8_t lane_of_kind(NodeKindTag kind);

}  // namespace vy::app
