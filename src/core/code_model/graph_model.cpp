/*
 * Builds the endpoint matching key: GET with /users gives "GET /users".
 */
#include "core/code_model/graph_model.h"

namespace vy {

std::string endpoint_match_key(const NodeKind& kind) {
  if (kind.tag != NodeKindTag::ApiEndpoint) return {};
  if (kind.method()) return *kind.method() + " " + kind.text;
  return kind.text;
}

}  // namespace vy
