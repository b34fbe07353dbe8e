#pragma once
// The language table the indexer hands the graph: detection, traits, parsing and import resolution
// of the parsing module's registry.

#include "core/graph/graph_languages.h"

namespace vy {

const GraphLanguages& default_graph_languages();

}  // namespace vy
