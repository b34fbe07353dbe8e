/*
 * Ties the JSON keys of the account calls to the members they fill, one overload per record. Each
 * hands its key list to Record, whose Status is returned unchanged, and the models list has a
 * separate overload for its entries.
 */
#include "app/services/auth/account_records.h"

namespace vy::app {

using json::Node;
using json::Reader;
using json::Record;

Status read_json(const Node& node, AuthResponse& out, const Reader& reader) {
  return Record("AuthResponse").field("token", out.token).read(node, reader);
}

Status read_json(const Node& node, AuthUser& out, const Reader& reader) {
  return Record("AuthUser")
      .field("user_id", out.user_id)
      .field("email", out.email)
      .field("role", out.role)
      .read(node, reader);
}

Status read_json(const Node& node, AllowedModelDto& out, const Reader& reader) {
  return Record("AllowedModelDto")
      .field("provider", out.provider)
      .field("model", out.model)
      .read(node, reader);
}

Status read_json(const Node& node, AllowedModelsResponse& out, const Reader& reader) {
  return Record("AllowedModelsResponse").field("models", out.models).read(node, reader);
}

// Both members are optional, so an object with neither key still reads successfully and leaves
// both empty; callers must handle that.
Status read_json(const Node& node, ErrorEnvelope& out, const Reader& reader) {
  return Record("ErrorEnvelope")
      .field("error", out.error)
      .field("message", out.message)
      .read(node, reader);
}

}  // namespace vy::app
